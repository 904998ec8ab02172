#pragma once
// What the program asks of the desktop: the shell, shutdown, sound and the
// sleep guard. The window receives one of these; the real one is made only by
// the program's entry point, tests hand in a fake.

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace vantoro::app {

// What the program's entry on the task bar or dock shows of a running batch.
struct TaskbarProgress {
  bool visible = false;          // false: no progress bar
  double fraction = 0;           // 0 to 1
  std::optional<int64_t> count;  // a number on the entry (rows left); none: no number

  bool operator==(const TaskbarProgress&) const = default;
};

// What the desktop is told when a batch has ended.
struct CompletionNotice {
  QString summary;  // "转换完成：3 个文件", "转换结束：2 个成功，1 个失败"
  QString body;
  QString folder;  // the output folder, opened by the notice's action "打开输出文件夹"

  bool operator==(const CompletionNotice&) const = default;
};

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
  // Shows a batch's progress on the program's task bar or dock entry; an
  // invisible one takes it away. Cheap to call on every progress report.
  virtual void setTaskbarProgress(const TaskbarProgress& progress) = 0;
  // A desktop notification that a batch has ended, shown whether or not the
  // window is active; its action opens the folder through openFolder. Never
  // waits for the desktop; without a notification service nothing happens.
  virtual void notify(const CompletionNotice& notice) = 0;
};

}  // namespace vantoro::app
