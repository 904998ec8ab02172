#pragma once
// The log of this run in a window of its own: every line, or only the lines of
// one job's tasks; copied, saved as UTF-8 text or emptied with a button;
// Escape closes it.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vantoro::app {

class Dialogs;

class LogWindow : public QWidget {
 public:
  // The job (by its stable id) an engine task converts, or nothing when no job has that task now.
  using JobOfTask = std::function<std::optional<int64_t>(int taskId)>;

  LogWindow(Dialogs& dialogs, JobOfTask jobOfTask, QWidget* parent);

  // The text box that shows the lines ("mmoLog").
  QPlainTextEdit* memo() const { return m_memo; }

  // A line of the log; `taskId` is the engine task it belongs to, -1 for none.
  void append(const QString& line, int taskId = -1);
  // Only the lines of that job's tasks from now on, until showAll.
  void showJob(int64_t jobId, const QString& fileName);
  void showAll();
  std::optional<int64_t> shownJob() const { return m_shownJob; }

  void copyAll();  // "复制全部": the lines shown, to the clipboard
  void save();     // "保存…": the lines shown, to a file the user names
  void clear();    // "清空": every line goes

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Line {
    QString text;
    std::optional<int64_t> jobId;
  };
  bool shown(const Line& line) const { return !m_shownJob || line.jobId == m_shownJob; }
  void refill();

  Dialogs& m_dialogs;
  JobOfTask m_jobOfTask;
  // A task's job, once known: the job lets go of its task id when the batch ends,
  // and engine task ids are never given twice.
  std::unordered_map<int, int64_t> m_taskJobs;
  std::deque<Line> m_lines;
  std::optional<int64_t> m_shownJob;
  QPlainTextEdit* m_memo = nullptr;
  QLabel* m_filterLabel = nullptr;
  QPushButton* m_showAllButton = nullptr;
};

}  // namespace vantoro::app
