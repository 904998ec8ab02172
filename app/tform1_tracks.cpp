// The tracks of a row's file: "音轨和字幕…" with its dialog. The file is read
// again when the dialog opens, so the dialog lists what it holds now.

#include <QAction>
#include <QTableView>
#include <string>
#include <utility>
#include <vector>

#include "dialogs.h"
#include "job_table_model.h"
#include "tform1.h"
#include "tform5.h"
#include "track_dialog.h"
#include "track_rows.h"
#include "user_messages.h"

namespace vantoro::app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kNotice = QStringLiteral(u"提示");

}  // namespace

void TForm1::tracksClick() {
  if (!allowedWithASelection(Command::Clip)) return;
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    m_dialogs.information(this, kNotice, QStringLiteral(u"请先选中您需要选择音轨和字幕的项目！"));
    return;
  }
  const int first = rows.front();
  const std::string input = m_session->job(first).input;
  const engine::TProbeResult probed = m_engine.ProbeFile(input);
  if (!probed.Loaded) {
    m_dialogs.information(this, kNotice,
                          QStringLiteral(u"无法读取文件“%1”：%2").arg(qs(input), qs(reasonInChinese(probed.ErrorKind))),
                          qs(std::string(detailBeyondReason(probed.ErrorKind, probed.ErrMsg))));
    return;
  }
  m_session->setFileTracks(first, probed.Tracks);
  if (probed.Tracks.empty()) {
    m_dialogs.information(this, kNotice, QStringLiteral(u"文件“%1”中没有可以选择的音轨和字幕。").arg(qs(input)));
    return;
  }
  if (!m_trackDialog) m_trackDialog = new TTrackDialog(this);
  const std::string preferred = m_form5 ? m_form5->preferredAudioLanguages() : std::string();
  const Job& job = m_session->job(first);
  m_trackDialog->setUp(qs(input), probed.Tracks, job.trackChoice,
                       ruleAudioTracks(probed.Tracks, outputOptionsFor(job).KeepAllAudio, preferred),
                       static_cast<int>(rows.size()));
  // Each row by its place and its file: rows may move or go while the dialog is open.
  std::vector<std::pair<int, std::string>> targets;
  for (const int k : rows) targets.emplace_back(k, m_session->job(k).input);
  m_dialogs.showModal(*m_trackDialog, [this, targets](int result) {
    runGuarded([&] {
      if (result != QDialog::Accepted || working()) return;
      const TrackChoiceEdit edit = m_trackDialog->choice();
      for (const auto& [k, file] : targets) {
        if (!m_session->contains(k) || m_session->job(k).input != file) continue;
        m_session->setTracks(k, edit);
      }
      scheduleQueueSave();
      lvFiles->setFocus();
    });
  });
}

}  // namespace vantoro::app
