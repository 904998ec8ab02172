/*
 * Implements the track dialog: checkable audio and subtitle lists, a burn-in combo box, and the
 * default, OK and cancel buttons. setUp must run before the dialog is shown. It resets the edit
 * state, fills the lists from the file's tracks and ticks them from the row's current choice.
 * While m_filling is set, the signal handlers ignore programmatic changes, so only a user's tick
 * sets m_audioTicked or m_subtitlesTicked. choice() starts from m_reset and replaces a kind's list
 * only when the user ticked that kind. OK stays disabled while a file that has audio has no audio
 * track ticked.
 */
#include "track_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialog_button.h"
#include "track_choice.h"

namespace vantoro::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Selection is off because rows are used only through their check boxes. The columns fit their
// contents except column 2, and with stretch-last off, the spare width goes to that title column
// rather than to the last one.
QTreeWidget* trackList(QWidget* parent, const char* name, const QString& caption, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QLatin1String(name));
  list->setAccessibleName(caption);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setHeaderLabels(headers);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list->header()->setSectionResizeMode(2, QHeaderView::Stretch);  // the title
  return list;
}

// "2 英语", with the title when there is one: the entry of the burn list.
QString trackName(const TTrackInfo& t) {
  QString name = QString::number(t.Number) + u' ' + qs(languageName(t.Language));
  if (!t.Title.empty()) name += QStringLiteral(u"（") + qs(t.Title) + QStringLiteral(u"）");
  return name;
}

bool contains(const std::vector<int>& numbers, int n) {
  return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

// For example, oneTo(3) gives {1,2,3}, and a count of 0 or less gives an empty list. It is used as
// "keep every subtitle".
std::vector<int> oneTo(int count) {
  std::vector<int> numbers;
  for (int n = 1; n <= count; ++n) numbers.push_back(n);
  return numbers;
}

}  // namespace

TTrackDialog::TTrackDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("trackDialog"));
  setWindowTitle(QStringLiteral(u"音轨和字幕"));
  setAccessibleName(windowTitle());
  resize(560, 420);

  m_fileLabel = new QLabel(this);
  m_fileLabel->setObjectName(QStringLiteral("trackFile"));
  m_fileLabel->setWordWrap(true);
  rowsNote = new QLabel(this);
  rowsNote->setObjectName(QStringLiteral("trackRowsNote"));
  rowsNote->setWordWrap(true);

  auto* audioCaption = new QLabel(QStringLiteral(u"音轨（勾选要保留的音轨，第一条为默认音轨）："), this);
  audioList = trackList(this, "trackAudio", QStringLiteral(u"音轨"),
                        {QStringLiteral(u"序号"), QStringLiteral(u"语言"), QStringLiteral(u"标题"),
                         QStringLiteral(u"编码"), QStringLiteral(u"声道")});
  audioCaption->setBuddy(audioList);
  audioNote = new QLabel(QStringLiteral(u"请至少保留一条音轨。"), this);
  audioNote->setObjectName(QStringLiteral("trackAudioNote"));
  audioNote->hide();

  auto* subtitleCaption = new QLabel(QStringLiteral(u"字幕（勾选要保留的字幕）："), this);
  subtitleList = trackList(this, "trackSubtitles", QStringLiteral(u"字幕"),
                           {QStringLiteral(u"序号"), QStringLiteral(u"语言"), QStringLiteral(u"标题"),
                            QStringLiteral(u"编码"), QStringLiteral(u"类型")});
  subtitleCaption->setBuddy(subtitleList);

  auto* burnCaption = new QLabel(QStringLiteral(u"烧录字幕："), this);
  burnList = new QComboBox(this);
  burnList->setObjectName(QStringLiteral("trackBurn"));
  burnList->setAccessibleName(QStringLiteral(u"烧录字幕"));
  burnCaption->setBuddy(burnList);
  auto* burnRow = new QHBoxLayout;
  burnRow->addWidget(burnCaption);
  burnRow->addWidget(burnList, 1);

  defaultButton = dialogButton(this, "trackDefault", QStringLiteral(u"默认"));
  defaultButton->setToolTip(QStringLiteral(u"按首选语言和输出格式保留音轨，保留全部字幕，不烧录"));
  okButton = dialogButton(this, "trackOk", QStringLiteral(u"确定"));
  okButton->setDefault(true);
  cancelButton = dialogButton(this, "trackCancel", QStringLiteral(u"取消"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaultButton);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_fileLabel);
  layout->addWidget(rowsNote);
  layout->addWidget(audioCaption);
  layout->addWidget(audioList, 1);
  layout->addWidget(audioNote);
  layout->addWidget(subtitleCaption);
  layout->addWidget(subtitleList, 1);
  layout->addLayout(burnRow);
  layout->addLayout(buttons);

  // Only a tick the user set makes the kind his own choice.
  connect(audioList, &QTreeWidget::itemChanged, this, [this] {
    // Ignores changes made by setUp, fillTicks and burnChanged. A user's tick marks the audio list
    // as the user's choice and rechecks whether OK may be enabled.
    if (m_filling) return;
    m_audioTicked = true;
    audioTicksChanged();
  });
  connect(subtitleList, &QTreeWidget::itemChanged, this, [this] {
    // Subtitles only record that the user ticked them; no rule blocks OK for subtitles.
    if (!m_filling) m_subtitlesTicked = true;
  });
  connect(burnList, &QComboBox::currentIndexChanged, this, [this] {
    if (m_filling) return;
    // The burn choice goes straight into m_reset, so choice() carries it even when nothing was
    // ticked. 0 means "不烧录".
    m_reset.burnSubtitle = burnList->currentData().toInt();
    burnChanged();
  });
  connect(defaultButton, &QPushButton::clicked, this, [this] {
    // Resets the edit to empty lists with no burning and clears both user flags. Resetting the
    // combo to index 0, when it was elsewhere, stores 0 again and re-enables the burnt row through
    // burnChanged. fillTicks then ticks the rule's audio and every subtitle without setting the
    // flags.
    m_reset = TrackChoiceEdit{TrackList{}, TrackList{}, 0};
    m_audioTicked = m_subtitlesTicked = false;
    burnList->setCurrentIndex(0);
    fillTicks(m_ruleAudio, oneTo(m_subtitleCount));
  });
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TTrackDialog::setUp(const QString& fileName, const std::vector<TTrackInfo>& tracks, const RowTrackChoice& current,
                         const std::vector<int>& ruleAudio, int rowCount) {
  // Every per-file field is reset, because one dialog may be set up again for another file.
  m_ruleAudio = ruleAudio;
  m_reset = {};
  m_audioTicked = m_subtitlesTicked = false;
  m_fileLabel->setText(QFileInfo(fileName).fileName());
  rowsNote->setText(
      QStringLiteral(u"所选的 %1 个文件都将使用这里的选择（按各文件中的音轨和字幕序号）。").arg(rowCount));
  rowsNote->setVisible(rowCount > 1);

  // Keeps the item and combo signals raised by clearing and filling from counting as user changes.
  m_filling = true;
  audioList->clear();
  subtitleList->clear();
  burnList->clear();
  // Index 0 with data 0 stands for no burning; the check below only accepts a match at a later
  // index.
  burnList->addItem(QStringLiteral(u"不烧录"), 0);
  const std::vector<TTrackInfo> audio = tracksOfKind(tracks, TTrackInfo::Audio);
  const std::vector<TTrackInfo> subtitles = tracksOfKind(tracks, TTrackInfo::Subtitle);
  m_audioCount = static_cast<int>(audio.size());
  m_subtitleCount = static_cast<int>(subtitles.size());
  // Each row stores its track number in column 0 under UserRole. fillTicks, ticked and burnChanged
  // match rows by that number rather than by position.
  const auto add = [](QTreeWidget* list, const TTrackInfo& t, const QString& last) {
    auto* item = new QTreeWidgetItem(
        list, {QString::number(t.Number), qs(languageName(t.Language)), qs(t.Title), qs(t.CodecName), last});
    item->setData(0, Qt::UserRole, t.Number);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  };
  for (const TTrackInfo& t : audio) add(audioList, t, t.Channels > 0 ? QString::number(t.Channels) : QString());
  for (const TTrackInfo& t : subtitles) {
    add(subtitleList, t, t.Text ? QStringLiteral(u"文字") : QStringLiteral(u"图像"));
    // The text flag is kept on column 4, so burnChanged can rebuild the kind text after adding
    // "（烧录）".
    subtitleList->topLevelItem(subtitleList->topLevelItemCount() - 1)->setData(4, Qt::UserRole, t.Text);
    burnList->addItem(trackName(t), t.Number);
  }
  // For example, with a stored burn of track 3 and subtitles 1 and 2, findData returns −1: the
  // combo shows "不烧录" and m_reset records 0. A stored 0 finds index 0 and also shows "不烧录".
  const int burnAt = burnList->findData(current.burnSubtitle);
  burnList->setCurrentIndex(burnAt > 0 ? burnAt : 0);
  if (current.burnSubtitle > 0 && burnAt < 0) m_reset.burnSubtitle = 0;  // the file has no such track now
  m_filling = false;

  // keptNumbers gets the row's choice, the track count and a fallback list: the rule's audio for
  // audio, and every subtitle for subtitles. burnChanged runs after m_filling is cleared, because
  // it returns early while filling.
  fillTicks(keptNumbers(current.audio, m_audioCount, ruleAudio),
            keptNumbers(current.subtitles, m_subtitleCount, oneTo(m_subtitleCount)));
  burnChanged();
}

void TTrackDialog::fillTicks(const std::vector<int>& audio, const std::vector<int>& subtitles) {
  m_filling = true;
  // Ticks each row whose track number is in the list; numbers with no row are ignored.
  const auto tick = [](QTreeWidget* list, const std::vector<int>& numbers) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      item->setCheckState(0, contains(numbers, item->data(0, Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
  };
  tick(audioList, audio);
  tick(subtitleList, subtitles);
  m_filling = false;
  // Called explicitly, because the item signals were ignored while ticking.
  audioTicksChanged();
}

// Collects the checked rows' track numbers in list order. A disabled, burnt row still counts if it
// is checked.
std::vector<int> TTrackDialog::ticked(const QTreeWidget* list) const {
  std::vector<int> numbers;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) numbers.push_back(item->data(0, Qt::UserRole).toInt());
  }
  return numbers;
}

void TTrackDialog::audioTicksChanged() {
  // A file with sound keeps some of it.
  const bool noAudio = m_audioCount > 0 && ticked(audioList).empty();
  audioNote->setVisible(noAudio);
  okButton->setEnabled(!noAudio);
}

void TTrackDialog::burnChanged() {
  // Returns while setUp is filling; setUp calls it again once filling ends.
  if (m_filling) return;
  // The track drawn into the picture is not kept as a subtitle track as well.
  const int burnt = burnList->currentData().toInt();
  // setDisabled and setText raise itemChanged, and the flag keeps those from counting as user
  // ticks.
  m_filling = true;  // not a tick of the user's
  for (int i = 0; i < subtitleList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = subtitleList->topLevelItem(i);
    // A burnt value of 0 matches no row, so every row is enabled again.
    const bool isBurnt = item->data(0, Qt::UserRole).toInt() == burnt;
    item->setDisabled(isBurnt);
    item->setToolTip(0, isBurnt ? QStringLiteral(u"这条字幕将烧录到画面中") : QString());
    const QString kind = item->data(4, Qt::UserRole).toBool() ? QStringLiteral(u"文字") : QStringLiteral(u"图像");
    item->setText(4, isBurnt ? kind + QStringLiteral(u"（烧录）") : kind);
  }
  m_filling = false;
}

TrackChoiceEdit TTrackDialog::choice() const {
  TrackChoiceEdit edit = m_reset;
  // A kind replaces m_reset's list only after a user tick, and only for a file that has tracks of
  // that kind. An untouched kind keeps m_reset's list, which is empty after setUp or "默认".
  if (m_audioTicked && m_audioCount > 0) edit.audio = listOfTicks(ticked(audioList), m_audioCount);
  if (m_subtitlesTicked && m_subtitleCount > 0) edit.subtitles = listOfTicks(ticked(subtitleList), m_subtitleCount);
  return edit;
}

}  // namespace vantoro::app
