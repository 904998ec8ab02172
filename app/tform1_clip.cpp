// A part of a row's file: "截取片段…" with its dialog, and each row's
// estimated output size, which the part changes.

#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include "clip_dialog.h"
#include "clip_range.h"
#include "dialogs.h"
#include "job_table_model.h"
#include "player.h"
#include "rules.h"
#include "task_records.h"
#include "tform1.h"

namespace vantoro::app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kNotice = QStringLiteral(u"提示");

}  // namespace

void TForm1::refreshEstimate(int index) {
  if (!m_jobs->jobs().contains(index)) return;
  const JobRow row = m_jobs->row(index);
  // Only the row's own task knows its input; rows kept from an earlier batch
  // may name a task that is gone or now another file's.
  std::optional<int64_t> bytes;
  const auto number = parseInteger(row[kColTaskNumber]);
  if (number && *number >= 1 && *number <= m_engine.TaskCount()) {
    const int task = static_cast<int>(*number - 1);
    if (m_engine.TaskInputFile(task) == row[kColInput]) {
      TOutputOptions options = outputOptionsFromRow(row);
      // A row as added may name its container only by its output name, which
      // the conversion then goes by: so does the estimate.
      options.FileName = row[kColOutputName];
      bytes = m_engine.EstimateOutputBytes(task, options);
    }
  }
  m_jobs->setEstimate(index, bytes);
}

void TForm1::clipRangeClick() {
  if (!allowedWithASelection(Command::Clip)) return;
  const int k = selectedRow();
  if (k < 0) {
    m_dialogs.information(this, kNotice, QStringLiteral(u"请先选中您需要截取片段的项目！"));
    return;
  }
  openClipDialog(k);
}

void TForm1::openClipDialog(int k, const std::optional<std::pair<QString, QString>>& typed) {
  if (!m_clipDialog) m_clipDialog = new TClipDialog(this);
  const JobRow row = m_jobs->row(k);
  // Compared by its bytes: two names that are not UTF-8 may show alike.
  const std::string input = row[kColInput];
  m_clipDialog->setUp(qs(input), mediaDurationOf(row).value_or(0), clipRangeOf(row), [this, input] {
    // The preview shows the selected row's file; another file's position means nothing here.
    return T_Movie_PLayer_FileName == input ? m_previewPositionUs : 0;
  });
  if (typed) {
    m_clipDialog->startEdit->setText(typed->first);
    m_clipDialog->endEdit->setText(typed->second);
  }
  m_dialogs.showModal(*m_clipDialog, [this, k, input](int result) {
    runGuarded([&] {
      // The row may have gone or moved while the dialog was open.
      if (result != QDialog::Accepted || working() || !m_jobs->jobs().contains(k) || m_jobs->row(k)[kColInput] != input)
        return;
      JobRow changed = m_jobs->row(k);
      const QString startText = m_clipDialog->startText();
      const QString endText = m_clipDialog->endText();
      if (startText.isEmpty() && endText.isEmpty()) {
        setClipRange(changed, std::nullopt);  // the whole file again
      } else {
        const std::optional<int64_t> startUs = parseClipTime(startText.isEmpty() ? "0" : startText.toStdString());
        const std::optional<int64_t> endUs = parseClipTime(endText.toStdString());
        const int64_t duration = mediaDurationOf(changed).value_or(0);
        const ClipRangeError error =
            !startUs || !endUs ? ClipRangeError::BadTime : checkClipRange(*startUs, *endUs, duration);
        if (error != ClipRangeError::None) {
          m_dialogs.information(this, kNotice, qs(clipRangeErrorText(error)));
          openClipDialog(k, std::pair(startText, endText));  // again, with what was typed
          return;
        }
        setClipRange(changed, ClipRange{*startUs, *endUs - *startUs});
      }
      m_jobs->setRow(k, changed);
      rowChanged(k);
      lvFiles->setFocus();
    });
  });
}

}  // namespace vantoro::app
