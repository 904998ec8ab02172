// A part of a row's file: "截取片段…" with its dialog.

#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include "clip_dialog.h"
#include "clip_range.h"
#include "dialogs.h"
#include "job_table_model.h"
#include "player.h"
#include "tform1.h"

namespace vantoro::app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kNotice = QStringLiteral(u"提示");

}  // namespace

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
  const Job& job = m_session->job(k);
  // Compared by its bytes: two names that are not UTF-8 may show alike.
  const std::string input = job.input;
  m_clipDialog->setUp(qs(input), std::max<int64_t>(job.durationUs, 0), job.part, [this, input] {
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
      if (result != QDialog::Accepted || working() || !m_session->contains(k) || m_session->job(k).input != input)
        return;
      const QString startText = m_clipDialog->startText();
      const QString endText = m_clipDialog->endText();
      if (startText.isEmpty() && endText.isEmpty()) {
        m_session->setPart(k, std::nullopt);  // the whole file again
      } else {
        const std::optional<int64_t> startUs = parseClipTime(startText.isEmpty() ? "0" : startText.toStdString());
        const std::optional<int64_t> endUs = parseClipTime(endText.toStdString());
        const ClipRangeError error =
            !startUs || !endUs ? ClipRangeError::BadTime : m_session->setPart(k, std::pair(*startUs, *endUs));
        if (error != ClipRangeError::None) {
          m_dialogs.information(this, kNotice, qs(clipRangeErrorText(error)));
          openClipDialog(k, std::pair(startText, endText));  // again, with what was typed
          return;
        }
      }
      scheduleQueueSave();
      lvFiles->setFocus();
    });
  });
}

}  // namespace vantoro::app
