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
  // One at a time: asked again, the open one comes to the front, as it is.
  if (m_clipJob && m_clipDialog) {
    m_clipDialog->show();
    m_clipDialog->raise();
    m_clipDialog->activateWindow();
    return;
  }
  const int k = selectedRow();
  if (k < 0) {
    m_dialogs.information(this, kNotice, QStringLiteral(u"请先选中您需要截取片段的项目！"));
    return;
  }
  openClipDialog(k);
}

void TForm1::closeClipDialogIfRowGone() {
  if (m_clipJob && m_session->indexOf(*m_clipJob) < 0) m_clipDialog->reject();
}

void TForm1::openClipDialog(int k, const std::optional<std::pair<QString, QString>>& typed) {
  if (!m_clipDialog) {
    m_clipDialog = new TClipDialog(this);
    // The dialog stays open while the list is used: it follows its job, not a position.
    connect(m_jobs, &QAbstractItemModel::rowsRemoved, this, [this] { closeClipDialogIfRowGone(); });
    connect(m_jobs, &QAbstractItemModel::modelReset, this, [this] { closeClipDialogIfRowGone(); });
  }
  const Job& job = m_session->job(k);
  const JobId id = job.id;
  m_clipJob = id;
  // Compared by its bytes: two names that are not UTF-8 may show alike.
  const std::string input = job.input;
  m_clipDialog->setUp(qs(input), std::max<int64_t>(job.durationUs, 0), job.part, [this, input] {
    // The preview's position when the button is pressed, if it shows this
    // file; another file's position means nothing here.
    return T_Movie_PLayer_FileName == input ? m_previewPositionUs : 0;
  });
  if (typed) {
    m_clipDialog->startEdit->setText(typed->first);
    m_clipDialog->endEdit->setText(typed->second);
  }
  // Beside the window, so that the preview can be played and moved while it is open.
  m_dialogs.showModeless(*m_clipDialog, [this, id](int result) {
    m_clipJob.reset();
    runGuarded([&] {
      // The rows may have moved while the dialog was open; a row that went closed it.
      const int row = m_session->indexOf(id);
      if (result != QDialog::Accepted || row < 0) return;
      const QString startText = m_clipDialog->startText();
      const QString endText = m_clipDialog->endText();
      if (working()) {  // started while the dialog was open: the rows wait for the batch
        m_dialogs.information(this, kNotice, QStringLiteral(u"正在转换，请在转换结束后再更改片段。"));
        openClipDialog(row, std::pair(startText, endText));
        return;
      }
      if (startText.isEmpty() && endText.isEmpty()) {
        m_session->setPart(row, std::nullopt);  // the whole file again
      } else {
        const std::optional<int64_t> startUs = parseClipTime(startText.isEmpty() ? "0" : startText.toStdString());
        const std::optional<int64_t> endUs = parseClipTime(endText.toStdString());
        FittedPart fitted;
        if (!startUs || !endUs)
          fitted.error = ClipRangeError::BadTime;
        else
          fitted = m_session->setPart(row, std::pair(*startUs, *endUs));
        if (fitted.error != ClipRangeError::None) {
          m_dialogs.information(this, kNotice, qs(clipRangeErrorText(fitted.error)));
          openClipDialog(row, std::pair(startText, endText));  // again, with what was typed
          return;
        }
        if (fitted.cutAtEnd) {
          const QString note = qs(kPartCutAtEndNote) + QStringLiteral(u"（文件长 %1）")
                                   .arg(qs(clipTimeText(m_session->job(row).durationUs)));
          appendLog(QStringLiteral("***") + note);
          m_dialogs.information(this, kNotice, note + QStringLiteral(u"。"));
        }
      }
      scheduleQueueSave();
      lvFiles->setFocus();
    });
  });
}

}  // namespace vantoro::app
