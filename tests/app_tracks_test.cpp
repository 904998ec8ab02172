// "音轨和字幕…": the command's state, the dialog's choice in the selected rows,
// their tooltips and the saved list, and the choice with the preferred
// languages at the start of a batch. The fake engine lists the tracks.

#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <filesystem>

#include "app_run_window.h"
#include "job_table_model.h"
#include "queue_file.h"
#include "track_dialog.h"

namespace vantoro::app::testing {
namespace {

namespace fs = std::filesystem;

// Builds one track whose stream index equals its number; only subtitles are marked as text, and
// subtitles keep the default of zero channels.
TTrackInfo track(TTrackInfo::Kind kind, int number, const char* language, const char* codec, int channels = 0) {
  TTrackInfo t;
  t.TrackKind = kind;
  t.Number = number;
  t.StreamIndex = number;
  t.Language = language;
  t.CodecName = codec;
  t.Channels = channels;
  t.Text = kind == TTrackInfo::Subtitle;
  return t;
}

// A film: English 5.1 and Chinese stereo, English and Chinese subtitles.
const std::vector<TTrackInfo> kFilm = {
    track(TTrackInfo::Audio, 1, "eng", "ac3", 6), track(TTrackInfo::Audio, 2, "chi", "aac", 2),
    track(TTrackInfo::Subtitle, 1, "eng", "subrip"), track(TTrackInfo::Subtitle, 2, "zho", "ass")};

// Every file added in these tests reports the four tracks of kFilm through the fake engine, and
// Chinese is the preferred audio language, so the dialog's preset ticks the second audio track
// rather than the first.
class TrackWindow : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    fake->tracks = kFilm;
    setPreferred(options().preferredAudioLanguage, "chi");
  }
  static void setPreferred(QComboBox* combo, const char* code) {
    // If the combo box has no entry carrying that code, findData gives -1 and the combo box is
    // left with nothing selected.
    combo->setCurrentIndex(combo->findData(QString::fromLatin1(code)));
  }
  QStringList files(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      const QString path = program.dir.filePath(name);
      // Each name gets a copy of the short clip in the program's folder; overwriting lets a name
      // that is already there be reused.
      fs::copy_file(clips().shortClip, path.toStdString(), fs::copy_options::overwrite_existing);
      paths << path;
    }
    return paths;
  }
  void selectRows(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = widget<QTableView>(form(), "lvFiles")->selectionModel();
    // The old selection is cleared first so that only the listed rows are selected; each index
    // selects its whole row.
    selection->clearSelection();
    for (const int r : rows)
      selection->select(form().jobs().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::string queuePathStd() const { return program.places.queueFile.toStdString(); }
  QString tip(int row, int column) {
    return form().jobs().data(form().jobs().index(row, column), Qt::ToolTipRole).toString();
  }
  // The input cell's tooltip begins with the whole path, the tracks' summary after it.
  QString pathTip(int row, const QString& said = {}) {
    const QString path = QString::fromStdString(column(row, kColInput));
    // With no summary the tooltip is the bare path, which is what a row without a choice of its
    // own shows.
    return said.isEmpty() ? path : path + u'\n' + said;
  }
  std::vector<std::string> choice(int row) {
    // Audio list, subtitle list, burnt subtitle, in this order; a burnt subtitle of zero reads as
    // an empty string here.
    return {column(row, kColAudioTracks), column(row, kColSubtitleTracks), column(row, kColBurnSubtitle)};
  }
  static void tick(QTreeWidget* list, int at, bool on) {
    list->topLevelItem(at)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }
  static std::vector<bool> ticks(QTreeWidget* list) {
    std::vector<bool> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out.push_back(list->topLevelItem(i)->checkState(0) == Qt::Checked);
    return out;
  }
};

using Choice = std::vector<std::string>;

TEST_F(TrackWindow, TheCommandIsOnWhileIdleWithARowSelected) {
  EXPECT_TRUE(widget<QMenu>(form(), "rowMenu")->actions().contains(action(form(), "tracksAction")));
  EXPECT_EQ(action(form(), "tracksAction")->text(), QStringLiteral(u"音轨和字幕…"));
  EXPECT_FALSE(enabled(form(), "tracksAction"));  // no rows
  ASSERT_TRUE(form().addPaths(files({"a.mkv", "b.mkv"})));
  EXPECT_TRUE(enabled(form(), "tracksAction"));
  widget<QTableView>(form(), "lvFiles")->clearSelection();
  EXPECT_FALSE(enabled(form(), "tracksAction"));
  // With rows present but none selected, the command shows one information and opens no dialog.
  form().tracksClick();  // reached anyway, by a key: says what to do, opens nothing
  EXPECT_TRUE(dialogs().modals.empty());
  EXPECT_EQ(dialogs().informations.size(), 1u);
  form().selectRow(1);
  EXPECT_TRUE(enabled(form(), "tracksAction"));
  // bsSkinButton2Click starts the batch; while the window is working the command is disabled, and
  // a direct tracksClick opens nothing.
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  EXPECT_FALSE(enabled(form(), "tracksAction"));
  form().tracksClick();
  EXPECT_TRUE(dialogs().modals.empty());
  // Once bsSkinButton10Click has run, the command is enabled again, with row 1 still selected.
  form().bsSkinButton10Click();
  EXPECT_TRUE(enabled(form(), "tracksAction"));
}

TEST_F(TrackWindow, TheChoiceLandsInEverySelectedRowItsTooltipAndTheSavedList) {
  ASSERT_TRUE(form().addPaths(files({"a.mkv", "b.mkv", "c.mkv"})));
  // Row 2 is given audio "1" before the dialog runs, but it is selected together with row 0, so
  // after OK it ends up with the same choice as row 0.
  setTracks(2, {.audio = parseTrackList("1")});  // a choice of its own that this one leaves alone
  selectRows({0, 2});

  bool okWithoutAudio = true, saidWhy = false;
  // The callback runs while the dialog is modal and reads the controls of the dialog built for row
  // 0's file.
  dialogs().whileModal = [&](QDialog& d) {
    auto& t = static_cast<TTrackDialog&>(d);
    EXPECT_EQ(d.objectName(), QStringLiteral("trackDialog"));
    // The first row's file: its tracks; the classic preset keeps the preferred Chinese one.
    ASSERT_EQ(t.audioList->topLevelItemCount(), 2);
    EXPECT_EQ(t.audioList->topLevelItem(0)->text(1), QStringLiteral(u"英语"));
    EXPECT_EQ(t.audioList->topLevelItem(0)->text(3), QStringLiteral("ac3"));
    EXPECT_EQ(t.audioList->topLevelItem(0)->text(4), QStringLiteral("6"));
    // Only the second audio track, the Chinese one, is ticked, because Chinese is the preferred
    // audio language set up by the fixture.
    EXPECT_EQ(ticks(t.audioList), (std::vector<bool>{false, true}));
    EXPECT_EQ(ticks(t.subtitleList), (std::vector<bool>{true, true}));
    // The burn list holds "不烧录" followed by one entry for each subtitle, so index 2 is subtitle 2.
    ASSERT_EQ(t.burnList->count(), 3);
    EXPECT_EQ(t.burnList->itemText(0), QStringLiteral(u"不烧录"));
    EXPECT_EQ(t.burnList->itemText(2), QStringLiteral(u"2 中文"));
    EXPECT_FALSE(t.rowsNote->isHidden());  // two rows take it
    // No audio track at all is not offered.
    tick(t.audioList, 1, false);
    okWithoutAudio = t.okButton->isEnabled();
    saidWhy = !t.audioNote->isHidden();
    tick(t.audioList, 0, true);
    tick(t.subtitleList, 0, false);
    // Choosing subtitle 2 to burn disables its row in the subtitle list and marks it as burnt, so
    // with subtitle 1 unticked no subtitle is kept as a track.
    t.burnList->setCurrentIndex(2);
    EXPECT_TRUE(t.subtitleList->topLevelItem(1)->isDisabled());  // burnt, so not kept as well
    EXPECT_EQ(t.subtitleList->topLevelItem(1)->text(4), QStringLiteral(u"文字（烧录）"));
    EXPECT_EQ(t.subtitleList->topLevelItem(0)->text(4), QStringLiteral(u"文字"));
    t.okButton->click();
  };
  action(form(), "tracksAction")->trigger();
  EXPECT_EQ(dialogs().modals, (std::vector<QString>{QStringLiteral("trackDialog")}));
  EXPECT_FALSE(okWithoutAudio);
  EXPECT_TRUE(saidWhy);
  // Worked example: audio "1" is the English 5.1 track, subtitles "2" is the Chinese subtitle, and
  // burn 2 burns that same subtitle, so the summary reads "字幕：不保留".
  EXPECT_EQ(choice(0), (Choice{"1", "2", "2"}));
  EXPECT_EQ(choice(1), (Choice{"", "", ""}));  // not selected
  EXPECT_EQ(choice(2), (Choice{"1", "2", "2"}));
  const QString said = QStringLiteral(u"音轨：1 英语　字幕：不保留　烧录字幕：2 中文");
  EXPECT_EQ(tip(0, kColInput), pathTip(0, said));
  EXPECT_EQ(tip(0, kColOutputName), said);
  EXPECT_EQ(tip(1, kColInput), pathTip(1));
  // The saved list is polled with waitUntil until it holds three rows and row 0's choice, so the
  // test does not depend on when the queue file is written.
  EXPECT_TRUE(waitUntil([&] {
    const auto saved = readQueueFile(queuePathStd());
    return saved && saved->size() == 3 && (*saved)[0].audioTracks == "1" && (*saved)[0].subtitleTracks == "2" &&
           (*saved)[0].burnSubtitle == 2;
  }));

  // Another preset for the row keeps its choice.
  selectRows({0});
  // Changing the selected row's preset leaves its stored track choice as it was.
  form().setPresetIndex(1);
  EXPECT_EQ(choice(0), (Choice{"1", "2", "2"}));

  // Opened again: as stored; OK with nothing touched changes nothing; "默认"
  // hands it all back to the rule.
  std::vector<bool> audioShown;
  dialogs().whileModal = [&](QDialog& d) {
    auto& t = static_cast<TTrackDialog&>(d);
    audioShown = ticks(t.audioList);
    EXPECT_TRUE(t.rowsNote->isHidden());
    t.okButton->click();
  };
  form().tracksClick();
  // When the dialog is reopened it shows the stored ticks {true,false}, not the preset's
  // {false,true}.
  EXPECT_EQ(audioShown, (std::vector<bool>{true, false}));
  EXPECT_EQ(choice(0), (Choice{"1", "2", "2"}));
  dialogs().whileModal = [&](QDialog& d) {
    auto& t = static_cast<TTrackDialog&>(d);
    // defaultButton resets the ticks to the preset's, here the Chinese track. After OK all three
    // columns are empty and the tooltip is only the path again.
    t.defaultButton->click();
    audioShown = ticks(t.audioList);
    t.okButton->click();
  };
  form().tracksClick();
  EXPECT_EQ(audioShown, (std::vector<bool>{false, true}));
  EXPECT_EQ(choice(0), (Choice{"", "", ""}));
  EXPECT_EQ(tip(0, kColInput), pathTip(0));
  // Cancel changes nothing.
  dialogs().whileModal = [&](QDialog& d) {
    auto& t = static_cast<TTrackDialog&>(d);
    tick(t.subtitleList, 0, false);
    t.cancelButton->click();
  };
  form().tracksClick();
  EXPECT_EQ(choice(0), (Choice{"", "", ""}));
  // A subtitle to burn that the file no longer has shows as "不烧录", and is so after OK.
  setTracks(0, {.burnSubtitle = 5});
  QString burnShown;
  dialogs().whileModal = [&](QDialog& d) {
    auto& t = static_cast<TTrackDialog&>(d);
    burnShown = t.burnList->currentText();
    t.okButton->click();
  };
  form().tracksClick();
  EXPECT_EQ(burnShown, QStringLiteral(u"不烧录"));
  EXPECT_EQ(choice(0), (Choice{"", "", ""}));
}

TEST_F(TrackWindow, AFileThatCannotBeReadOrHasNoTracksSaysSoAndNothingChanges) {
  const QStringList added = files({"gone.mkv"});
  ASSERT_TRUE(form().addPaths(added));
  // Row 0 is given subtitles "none" so that the test can check that neither failure below touches
  // it.
  setTracks(0, {.subtitles = parseTrackList("none")});
  // When the fake engine cannot read the path, the message begins with 无法读取文件“ and ends with the
  // reason 文件不存在.
  fake->unreadable.insert(added[0].toStdString());
  action(form(), "tracksAction")->trigger();
  ASSERT_EQ(dialogs().informations.size(), 1u);
  EXPECT_TRUE(dialogs().informations[0].startsWith(QStringLiteral(u"无法读取文件“")))
      << dialogs().informations[0].toStdString();
  EXPECT_TRUE(dialogs().informations[0].endsWith(QStringLiteral(u"文件不存在")));
  fake->unreadable.clear();
  // With no tracks listed, a second information appears, no dialog opens, and the row keeps its
  // "none".
  fake->tracks.clear();
  action(form(), "tracksAction")->trigger();
  ASSERT_EQ(dialogs().informations.size(), 2u);
  EXPECT_TRUE(dialogs().informations[1].contains(QStringLiteral(u"没有可以选择的音轨和字幕")));
  EXPECT_TRUE(dialogs().modals.empty());
  EXPECT_EQ(choice(0), (Choice{"", "none", ""}));
}

TEST_F(TrackWindow, TheRowsChoiceAndThePreferredLanguagesReachTheEngineAtStart) {
  setPreferred(options().preferredAudioLanguage, "jpn");
  setPreferred(options().preferredSubtitleLanguage, "eng");
  ASSERT_TRUE(form().addPaths(files({"a.mkv", "b.mkv"})));
  // The fields are, in order, audio, subtitles and burn: audio "2,1", no subtitles, and subtitle 1
  // burnt.
  setTracks(1, {parseTrackList("2,1"), parseTrackList("none"), 1});
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  const auto tasks = fake->tasks();
  ASSERT_EQ(tasks.size(), 2u);
  for (const auto& task : tasks) {
    EXPECT_EQ(task.output.PreferredAudioLanguages, "jpn");
    EXPECT_EQ(task.output.PreferredSubtitleLanguages, "eng");
  }
  // Row 0 has no choice of its own, so its task gets an empty audio list and burn 0. The preferred
  // languages reach both tasks.
  EXPECT_EQ(tasks[0].output.AudioTracks, "");
  EXPECT_EQ(tasks[0].output.BurnSubtitle, 0);
  EXPECT_EQ(tasks[1].output.AudioTracks, "2,1");
  EXPECT_EQ(tasks[1].output.SubtitleTracks, "none");
  EXPECT_EQ(tasks[1].output.BurnSubtitle, 1);
}

TEST_F(TrackWindow, ASavedChoiceComesBackWithItsRow) {
  ASSERT_TRUE(form().addPaths(files({"a.mkv"})));
  // The saved form of row 0 is taken as a waiting row, and its choice is then edited before it is
  // written out.
  std::optional<QueuedRow> saved = queuedRowFrom(form().jobs().row(0), QueuedStatus::Waiting);
  ASSERT_TRUE(saved);
  saved->audioTracks = "2";
  saved->subtitleTracks = "none";
  saved->burnSubtitle = 1;
  // bsSkinButton8Click empties the list, so the row that comes back can only come from the queue
  // file written next.
  form().bsSkinButton8Click();
  ASSERT_EQ(form().jobs().count(), 0);
  ASSERT_TRUE(writeQueueFile(queuePathStd(), std::vector<QueuedRow>{*saved}));
  form().restoreSavedQueue();
  ASSERT_EQ(form().jobs().count(), 1);
  EXPECT_EQ(choice(0), (Choice{"2", "none", "1"}));
  // With kFilm, audio "2" names the Chinese track and subtitle 1 names the English one, which is
  // how the summary is worded.
  EXPECT_EQ(tip(0, kColInput), pathTip(0, QStringLiteral(u"音轨：2 中文　字幕：不保留　烧录字幕：1 英语")));
}

}  // namespace
}  // namespace vantoro::app::testing
