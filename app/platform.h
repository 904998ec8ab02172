#pragma once
// What the program asks of the desktop: the shell, shutdown, sound and the
// sleep guard. The window receives one of these; the real one is made only by
// the program's entry point, tests hand in a fake.

#include <QString>
#include <QUrl>

namespace vantoro::app {

class Platform {
 public:
  virtual ~Platform() = default;
  // Web pages and mail addresses with their default handler; false when none took it.
  virtual bool openUrl(const QUrl& url) = 0;
  // Shows a folder in the file browser.
  virtual bool openFolder(const QString& folder) = 0;
  // Shuts the computer down and powers it off, without asking.
  virtual bool shutdown() = 0;
  // Plays a sound file without waiting for it.
  virtual bool playSound(const QString& file) = 0;
  // Keeps the computer awake while a batch runs.
  virtual void setSleepInhibited(bool inhibited) = 0;
};

}  // namespace vantoro::app
