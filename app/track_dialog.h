#pragma once
// "音轨和字幕": which of a file's audio and subtitle tracks go into the output
// and which subtitle is drawn into the picture. Each track has a tick; the
// ticks start as the row's choice, or as the rule would keep them. What the
// user leaves as it was stays as each row has it, the rule included; "默认"
// gives it all back to the rule.

#include <QDialog>
#include <vector>

#include "records.h"
#include "track_rows.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vantoro::app {

class TTrackDialog : public QDialog {
 public:
  explicit TTrackDialog(QWidget* parent = nullptr);

  // `ruleAudio`: the audio tracks the rule keeps; `rowCount`: how many rows
  // the choice goes to (the file shown is the first one's).
  void setUp(const QString& fileName, const std::vector<TTrackInfo>& tracks, const RowTrackChoice& current,
             const std::vector<int>& ruleAudio, int rowCount);

  // What the user changed.
  TrackChoiceEdit choice() const;

  QTreeWidget* audioList = nullptr;      // "音轨"
  QTreeWidget* subtitleList = nullptr;   // "字幕"
  QComboBox* burnList = nullptr;         // "烧录字幕": "不烧录", then each subtitle track
  QLabel* audioNote = nullptr;           // why OK is off: no audio track ticked
  QLabel* rowsNote = nullptr;            // several rows take the choice
  QPushButton* defaultButton = nullptr;  // "默认"
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;

 private:
  void fillTicks(const std::vector<int>& audio, const std::vector<int>& subtitles);
  std::vector<int> ticked(const QTreeWidget* list) const;
  void audioTicksChanged();  // OK only while a file with sound keeps some of it
  void burnChanged();

  QLabel* m_fileLabel = nullptr;
  std::vector<int> m_ruleAudio;
  int m_audioCount = 0;
  int m_subtitleCount = 0;
  TrackChoiceEdit m_reset;     // after "默认": the rule
  bool m_audioTicked = false;  // by the user since
  bool m_subtitlesTicked = false;
  bool m_filling = false;
};

}  // namespace vantoro::app
