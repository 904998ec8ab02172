// The job list kept on disk while the program runs: written after every change
// of the list and every task end, removed by a clean exit, and offered back at
// the next start when a crash, a kill or a power cut left it behind.

#include <QFileInfo>
#include <QTimer>

#include <string>
#include <vector>

#include "dialogs.h"
#include "local_paths.h"
#include "queue_file.h"
#include "settings.h"
#include "tform1.h"

namespace vantoro::app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kNotice = QStringLiteral(u"提示");

}  // namespace

QString TForm1::queueFile() const { return m_settings.places().queueFile; }

void TForm1::scheduleQueueSave() {
  if (m_closing || queueFile().isEmpty()) return;
  if (!m_queueTimer) {
    // Once the current burst of changes is over (an add of many files, a row's choices).
    m_queueTimer = new QTimer(this);
    m_queueTimer->setSingleShot(true);
    m_queueTimer->setInterval(0);
    connect(m_queueTimer, &QTimer::timeout, this, [this] {
      if (!m_closing) runGuarded([this] { saveQueueNow(); });
    });
  }
  m_queueTimer->start();
}

void TForm1::saveQueueNow() {
  const std::string path = queueFile().toStdString();
  if (path.empty()) return;
  if (m_session->size() == 0) {
    removeQueueFile(path);
    return;
  }
  const std::vector<QueuedRow> rows = m_session->savedList();
  std::string error;
  if (writeQueueFile(path, rows, &error)) {
    m_queueWriteFailed = false;
  } else if (!std::exchange(m_queueWriteFailed, true)) {
    appendLog(QStringLiteral(u"***无法保存转换列表：") + qs(error));
  }
}

void TForm1::restoreSavedQueue(const std::function<void()>& then) {
  const std::string path = queueFile().toStdString();
  const auto finish = [then] {
    if (then) then();
  };
  if (path.empty()) return finish();
  const auto saved = readQueueFile(path);
  if (!saved) {
    if (saved.error() != QueueFileError::NotFound) {
      appendLog(QStringLiteral("***") + qs(queueFileErrorText(saved.error())) + QStringLiteral(u"：") + qs(path));
      removeQueueFile(path);
    }
    return finish();
  }
  const QueueRestore restore = rowsToRestore(*saved);
  if (restore.rows.empty() && restore.missingInputs.empty()) {
    removeQueueFile(path);  // every row was done
    return finish();
  }
  m_restorePending = true;  // closing meanwhile leaves the list for the next start
  m_dialogs.question(this, kNotice, QStringLiteral(u"上次的转换列表没有正常结束，要恢复吗？"),
                     [this, restore, path, finish](bool yes) {
                       m_restorePending = false;
                       runGuarded([&] {
                         if (yes) addRestoredRows(restore);
                         else removeQueueFile(path);
                       });
                       finish();
                     });
}

void TForm1::addRestoredRows(const QueueRestore& restore) {
  AddSummary summary;
  for (const std::string& gone : restore.missingInputs)
    summary.skipped.emplace_back(shownPath(gone), QStringLiteral(u"文件不存在"));
  if (!restore.rows.empty() && canAdd() && startAddCommand()) {
    std::vector<std::string> paths;
    for (const QueuedRow& q : restore.rows) paths.push_back(q.inputPath);
    const AddSummary added = addFileList(paths, [&](size_t at, AddRefusal& why) {
      // Each entry with its own choices, through the session's checks.
      QueueRestore one;
      one.rows = {restore.rows[at]};
      const AddReport report = m_session->restore(one, [this](const std::string& line) { appendLog(qs(line)); });
      if (report.added == 0) {
        if (!report.refused.empty()) why.reason = qs(report.refused.front().reason);
        return false;
      }
      setHintVisible(false);
      T_Movie_PLayer_FileName = restore.rows[at].inputPath;
      return true;
    });
    summary.added = added.added;
    summary.skipped.insert(summary.skipped.end(), added.skipped.begin(), added.skipped.end());
    if (added.added > 0) selectLastRow();
  }
  reportSkipped(summary, {});
  scheduleQueueSave();  // the list as it now stands; none left removes the file
}

}  // namespace vantoro::app
