// The program's entry: the application object, the three windows in their
// order, and the real desktop services they use.

#include <QFont>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTimer>

#include "desktop_dialogs.h"
#include "desktop_platform.h"
#include "error_reporting.h"
#include "ff_player_adapter.h"
#include "ffmpeg_engine.h"
#include "player.h"
#include "settings.h"
#include "windows.h"

using namespace vantoro::app;

int main(int argc, char** argv) {
  VantoroApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Vantoro"));
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  app.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));

  const std::unique_ptr<Platform> platform = makeDesktopPlatform();
  const std::unique_ptr<Dialogs> dialogs = makeDesktopDialogs();
  FFPlayerAdapter player;
  vantoro::engine::FFmpegEngine engine;
  Settings settings(defaultSettingsPlaces());

  TForm1* mainWindow = nullptr;
  app.setReporter([&](const QString& message) { dialogs->error(mainWindow, message); });

  const Windows windows = createWindows(settings, *platform, *dialogs, player, engine);
  TForm1& form1 = *windows.form1;
  mainWindow = &form1;

  form1.show();
  if (const std::optional<QString> failure = settings.takeStartupWriteFailure()) {
    dialogs->warning(&form1, QStringLiteral(u"提示"),
                     *failure + QStringLiteral(u"\n本次运行使用默认设置，更改的设置不会被保存。"));
  }
  // Files and folders named on the command line are added once the window is up.
  const QStringList given = QCoreApplication::arguments().mid(1);
  if (!given.isEmpty()) QTimer::singleShot(0, &form1, [&form1, given] { form1.addPaths(given); });
  return app.exec();
}
