// The program's entry: the application object, the three windows in their
// order, and the real desktop services they use.

#include <QDir>
#include <QFont>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop_dialogs.h"
#include "desktop_platform.h"
#include "error_reporting.h"
#include "ff_player_adapter.h"
#include "ffmpeg_engine.h"
#include "local_paths.h"
#include "player.h"
#include "qt_translation.h"
#include "settings.h"
#include "single_window.h"
#include "termination_signals.h"
#include "vantoro_version.h"
#include "program_windows.h"

using namespace vantoro::app;

namespace {

// --version and --help are answered before anything else, without a display.
std::optional<int> answerInformationOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--version") {
      std::printf("vantoro %s\n", VANTORO_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf("%s", reinterpret_cast<const char*>(
                            u8"用法: vantoro [文件或文件夹...]\n"
                            u8"打开 Vantoro 蓝光高清格式转换器的窗口，并把给出的文件和文件夹加入文件列表。\n"
                            u8"已有窗口在运行时，文件交给该窗口，本次启动随即结束。\n\n"
                            u8"  -h, --help   显示本帮助并退出\n"
                            u8"  --version    显示版本号并退出\n\n"
                            u8"详见 man vantoro。\n"));
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> code = answerInformationOption(argc, argv)) return *code;

  VantoroApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Vantoro"));
  app.setApplicationVersion(QStringLiteral(VANTORO_VERSION));
  app.setDesktopFileName(QStringLiteral("vantoro"));  // the menu entry: icon and grouping on the desktop
  // Qt's own texts (standard buttons, file dialogs, edit menus) in Chinese as
  // well; without the translation they stay English and the log says why.
  QString missingTranslation;
  const bool qtInChinese = installQtTranslation(app, qtTranslationsFolder(), &missingTranslation) != nullptr;

  // Files and folders named on the command line ("--" only ends the options),
  // as the system's bytes: a name need not be UTF-8. Qt has taken its own
  // options out of argv by now.
  const std::vector<std::string> given = commandLinePaths(argc, argv);

  TForm1* mainWindow = nullptr;
  const auto printLine = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); };
  // One window per user: a window that runs already takes the files.
  SingleWindow single(SingleWindow::defaultSocketPath());
  single.setLog(printLine);
  switch (single.handOff(given)) {
    case SingleWindow::HandOff::Taken: return 0;
    case SingleWindow::HandOff::NotResponding:
      printLine(QStringLiteral(u"已在运行的 Vantoro 窗口没有响应，文件没有交给它。"));
      return 1;
    case SingleWindow::HandOff::Unreachable:
      printLine(QStringLiteral(u"已有 Vantoro 窗口在运行，但“%1”不是套接字，无法把文件交给它。")
                    .arg(QDir::toNativeSeparators(single.socketPath())));
      return 1;
    case SingleWindow::HandOff::NoWindow: break;
  }
  // Hand-offs are taken in the event loop; one that a message box of the
  // start-up lets in before the window exists waits for it.
  std::vector<std::string> handedEarly;
  const bool listening = single.listen([&mainWindow, &handedEarly](const std::vector<std::string>& paths) {
    if (mainWindow != nullptr) mainWindow->filesHandedOver(paths);
    else handedEarly.insert(handedEarly.end(), paths.begin(), paths.end());
  });
  // This start stays the window all the same; later starts say they cannot reach it.
  if (!listening && !single.socketPath().isEmpty())
    printLine(QStringLiteral(u"无法在“%1”建立套接字，以后启动的 Vantoro 不能把文件交给这个窗口。")
                  .arg(QDir::toNativeSeparators(single.socketPath())));

  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  app.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));

  const std::unique_ptr<Platform> platform = makeDesktopPlatform();
  const std::unique_ptr<Dialogs> dialogs = makeDesktopDialogs();
  FFPlayerAdapter player;
  vantoro::engine::FFmpegEngine engine;
  Settings settings(defaultSettingsPlaces());

  app.setReporter([&](const QString& message) { dialogs->error(mainWindow, message); });

  const Windows windows = createWindows(settings, *platform, *dialogs, player, engine);
  TForm1& form1 = *windows.form1;
  mainWindow = &form1;
  // Refused hand-offs from now on in the window's log.
  single.setLog([&mainWindow, printLine](const QString& line) {
    if (mainWindow != nullptr) mainWindow->appendLog(line);
    else printLine(line);
  });

  if (!qtInChinese)
    form1.appendLog(QStringLiteral(u"找不到 Qt 的中文翻译“%1”，Qt 自带的按钮和对话框文字将显示为英文。")
                        .arg(QDir::toNativeSeparators(missingTranslation)));

  // kill, a closed terminal or Ctrl+C end the program as closing its window
  // does: a running batch stops and leaves no temporary file behind.
  const TerminationSignals terminationSignals([&form1](int) {
    form1.keepQueueOnClose();  // not the user's choice to leave: the list is offered at the next start
    form1.close();
    QCoreApplication::quit();
  });

  form1.show();
  if (const std::optional<QString> failure = settings.takeStartupWriteFailure()) {
    dialogs->warning(&form1, QStringLiteral(u"提示"),
                     *failure + QStringLiteral(u"\n本次运行使用默认设置，更改的设置不会被保存。"));
  }
  // Once the window is up: the list a killed run left is offered back, then
  // the files of the command line are added after it.
  QTimer::singleShot(0, &form1, [&form1, given, early = std::exchange(handedEarly, {})] {
    form1.restoreSavedQueue([&form1, given, early] {
      if (!given.empty()) form1.addPaths(given);
      if (!early.empty()) form1.filesHandedOver(early);
    });
  });
  const int code = app.exec();
  mainWindow = nullptr;  // the window is on its way out; late hand-offs find none
  return code;
}
