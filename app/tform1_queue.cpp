// The job list kept on disk while the program runs: written after every change
// of the list and every task end, removed by a clean exit, and offered back at
// the next start when a crash, a kill or a power cut left it behind.

#include <QFileInfo>
#include <QTimer>

#include <limits>
#include <string>
#include <vector>

#include "catalogue.h"
#include "clip_range.h"
#include "dialogs.h"
#include "job_table_model.h"
#include "queue_file.h"
#include "settings.h"
#include "tform1.h"
#include "track_rows.h"

namespace vantoro::app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kNotice = QStringLiteral(u"提示");

// A saved output name is used only as a plain name inside the output folder.
bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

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
  if (m_jobs->count() == 0) {
    removeQueueFile(path);
    return;
  }
  std::vector<QueuedRow> rows;
  for (int i = 0; i < m_jobs->count(); ++i) {
    const JobRow row = m_jobs->row(i);
    const std::optional<ClipRange> clip = clipRangeOf(row);
    if (std::optional<QueuedRow> saved = queuedRowFrom(row, m_jobs->status(i), clip ? clip->startUs : -1,
                                                       clip ? clip->lengthUs : -1))
      rows.push_back(std::move(*saved));
  }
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
    summary.skipped.emplace_back(qs(gone), QStringLiteral(u"文件不存在"));
  if (!restore.rows.empty() && canAdd() && startAddCommand()) {
    std::vector<std::string> paths;
    for (const QueuedRow& q : restore.rows) paths.push_back(q.inputPath);
    const AddSummary added = addFileList(paths, [&](size_t at, QString& reason) {
      const QueuedRow& q = restore.rows[at];
      // The same position must still hold the same preset.
      if (presetAt(q.categoryIndex, q.presetIndex) == nullptr ||
          (q.presetNumber >= 0 && presetNumber(q.categoryIndex, q.presetIndex) != q.presetNumber)) {
        reason = QStringLiteral(u"输出格式已不存在");
        return false;
      }
      AdvancedLists lists = advancedListsFor(presetNumber(q.categoryIndex, q.presetIndex));
      for (int s = 0; s < kAdvancedSlotCount; ++s) {
        const int position = q.advanced[static_cast<size_t>(s)];
        if (position >= 0 && position < static_cast<int>(lists[s].items.size())) lists[s].selected = position;
      }
      if (!addOneFile(q.inputPath, q.categoryIndex, q.presetIndex, lists, reason)) return false;
      const int index = m_jobs->count() - 1;
      JobRow row = m_jobs->row(index);
      if (plainFileName(q.outputName)) row[kColOutputName] = q.outputName;
      if (q.clipStartUs >= 0 && q.clipLengthUs > 0 &&
          q.clipLengthUs <= std::numeric_limits<int64_t>::max() - q.clipStartUs) {
        const int64_t duration = mediaDurationOf(row).value_or(0);
        if (checkClipRange(q.clipStartUs, q.clipStartUs + q.clipLengthUs, duration) == ClipRangeError::None)
          setClipRange(row, ClipRange{q.clipStartUs, q.clipLengthUs});
        else
          appendLog(QStringLiteral(u"***保存的片段超出了文件的长度，转换整个文件：") + qs(q.inputPath));
      }
      if (validTrackChoiceTexts(q.audioTracks, q.subtitleTracks,
                                q.burnSubtitle > 0 ? std::to_string(q.burnSubtitle) : ""))
        setTrackChoice(
            row, RowTrackChoice{*parseTrackList(q.audioTracks), *parseTrackList(q.subtitleTracks), q.burnSubtitle});
      m_jobs->setRow(index, row);
      rowChanged(index);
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
