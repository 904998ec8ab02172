/*
 * Builds the main window, then the about box and the options dialog as its children, and hands
 * both dialogs to the main window before returning all three.
 */
#include "program_windows.h"

#include "dialogs.h"
#include "settings.h"

namespace vantoro::app {

Windows createWindows(Settings& settings, Platform& platform, Dialogs& dialogs, Player& player,
                      engine::MediaEngine& engine) {
  // Settings writes refused while the windows read their settings are remembered, not thrown.
  settings.setStartupMode(true);
  Windows w;
  w.form1 = std::make_unique<TForm1>(settings, platform, dialogs, player, engine);
  TForm1* main = w.form1.get();
  w.form2 = new TForm2(platform, main);
  w.form5 = new TForm5(
      settings, [main](bool on) { main->setEnginePreview(on); },
      [&dialogs, main](const QString& message) { dialogs.error(main, message); }, main);
  main->setAboutBox(w.form2);
  main->setOptionsDialog(w.form5);
  settings.setStartupMode(false);
  return w;
}

}  // namespace vantoro::app
