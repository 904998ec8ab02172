// The job list of the main window, through the real engine and generated
// media: adding one file, several files and folders, the rows they make, the
// choices per row, removing, emptying, moving, renaming, selection and drops.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "app_fakes.h"
#include "app_widgets.h"
#include "catalogue.h"
#include "media_fixtures.h"
#include "office_combo.h"
#include "row_edit.h"
#include "rules.h"
#include "tform5.h"
#include "text_formats.h"

namespace vantoro::app::testing {
namespace {

namespace fs = std::filesystem;

// The text shown when a folder holds no usable video or audio file, alone or ahead of the list of
// refused files.
const QString kFolderMessage = QStringLiteral(u"在该目录没有发现可以用的视频或音频文件！");

// Paths and row cells are compared as UTF-8 bytes in std::string.
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// One short clip per run of the tests; every test copies it under its own names.
const std::string& templateClip() {
  // Static, so the folder and the clip live until the test program exits; the lambda runs on the
  // first call only.
  static QTemporaryDir dir;
  static const std::string path = [] {
    const std::string p = utf8(dir.filePath(QStringLiteral("template.mp4")));
    testmedia::ClipSpec clipSpec;
    clipSpec.seconds = 2.0;
    clipSpec.width = 160;
    clipSpec.height = 120;
    const std::string error = testmedia::makeClip(p, clipSpec);
    // A failed clip is reported once, but the path is still returned, so each test's later copy
    // fails on its own.
    if (!error.empty()) ADD_FAILURE() << error;
    return p;
  }();
  return path;
}

// Where a category's preset sits, found by what the test needs of it.
struct PresetPlace {
  // -1 means nothing matched; choosePreset asserts category >= 0 before using it.
  int category = -1;
  int preset = -1;
};

// Returns the first preset, in catalogue order, for which wanted holds; an empty PresetPlace when
// none does.
PresetPlace findPreset(const std::function<bool(const Preset&)>& wanted) {
  for (const Category& c : categories()) {
    for (const Preset& p : c.presets) {
      if (wanted(p)) return {c.index, p.index};
    }
  }
  return {};
}

PresetPlace presetWithTitleEnding(std::string_view ending) {
  return findPreset([ending](const Preset& p) { return p.title.ends_with(ending); });
}

// Matches a preset whose advanced list in slot contains entry exactly, looking the lists up by the
// preset's number.
PresetPlace presetOffering(AdvancedSlot slot, std::string_view entry) {
  return findPreset([slot, entry](const Preset& p) {
    const AdvancedLists lists = advancedListsFor(p.number);
    const auto& items = lists[static_cast<int>(slot)].items;
    return std::find(items.begin(), items.end(), entry) != items.end();
  });
}

class JobList : public ::testing::Test {
 protected:
  // Each test gets its own Program and temporary folder; the output folder edit points at out, so
  // output names are numbered against the files placed there.
  void SetUp() override {
    p.start();
    media = utf8(p.dir.filePath(QStringLiteral("media")));
    out = utf8(p.dir.filePath(QStringLiteral("out")));
    fs::create_directories(media);
    fs::create_directories(out);
    widget<QLineEdit>(f(), "Video_OutPut_Folder_Edit")->setText(QString::fromStdString(out));
  }

  TForm1& f() { return p.form1(); }

  // A copy of the template clip in `folder` (the media folder by default).
  QString clip(const std::string& name, const std::string& folder = {}) {
    const fs::path path = fs::path(folder.empty() ? media : folder) / name;
    // overwrite_existing lets a test make the same name twice, as AddingAFolder does with
    // deeper.mp4.
    fs::copy_file(templateClip(), path, fs::copy_options::overwrite_existing);
    return QString::fromStdString(path.string());
  }
  QString textFile(const std::string& name, const std::string& folder = {}) {
    const std::string path = (fs::path(folder.empty() ? media : folder) / name).string();
    testmedia::makeTextFile(path);
    return QString::fromStdString(path);
  }

  // Each add command reads the FakeDialogs answer set just before it: nextFiles for Button8Click
  // and btnAddClick, nextFolder for Button12Click.
  void addSeveral(const QStringList& files) {
    p.dialogs.nextFiles = files;
    f().Button8Click();
  }
  void addOne(const QString& file) {
    p.dialogs.nextFiles = QStringList{file};
    f().btnAddClick();
  }
  void addFolder(const std::string& folder) {
    p.dialogs.nextFolder = QString::fromStdString(folder);
    f().Button12Click();
  }

  std::vector<std::string> column(int col) {
    std::vector<std::string> values;
    for (int i = 0; i < f().jobs().count(); ++i) values.push_back(f().jobs().row(i)[col]);
    return values;
  }
  std::vector<std::string> names() {
    std::vector<std::string> values;
    // File names only, so comparisons do not depend on the temporary folder's path.
    for (const std::string& path : column(kColInput)) values.push_back(fs::path(path).filename().string());
    return values;
  }
  QString log() { return widget<QPlainTextEdit>(f(), "mmoLog")->toPlainText(); }
  // The choice code of what the advanced lists show now, for comparing against a row's
  // kColChoiceCode.
  std::string shownCode() { return advancedChoiceCode(selectedPositions(f().currentAdvancedLists())); }
  void choosePreset(PresetPlace place) {
    ASSERT_GE(place.category, 0);
    f().setCategoryIndex(place.category);
    f().setPresetIndex(place.preset);
  }

  Program p;
  std::string media, out;
};

// ---------------------------------------------------------------- adding

TEST_F(JobList, AddingOneFileBuildsItsRowAndSelectsIt) {
  const QString file = clip("movie.mp4");
  addOne(file);
  EXPECT_EQ(p.dialogs.lastFilter, f().openDialogFilter);
  ASSERT_EQ(f().jobs().count(), 1);
  const JobRow r = f().jobs().row(0);
  EXPECT_EQ(r[kColInput], utf8(file));
  // The template clip lasts 2.0 seconds, hence "00:00:02".
  EXPECT_EQ(r[kColDuration], "00:00:02");
  EXPECT_EQ(r[kColSize], sizeText(static_cast<int64_t>(fs::file_size(utf8(file)))));
  EXPECT_EQ(r[kColOutputName], "movie.avi");  // the first preset of "BD视频"
  // Progress, speed, position and output size stay empty until a conversion reports.
  for (int c : {kColProgress, kColFps, kColPosition, kColOutputSize}) EXPECT_EQ(r[c], "") << c;
  EXPECT_EQ(r[kColTaskNumber], "1");
  EXPECT_EQ(r[kColPresetKey], "100");
  EXPECT_EQ(r[kColChoiceCode], shownCode());
  EXPECT_EQ(r[kColDisableVideo], "False");
  EXPECT_EQ(p.engine->TaskCount(), 1);

  EXPECT_EQ(f().selectedRow(), 0);
  EXPECT_FALSE(shown(f(), "bsSkinPanel5"));
  for (const char* name : {"bsSkinButton7", "bsSkinButton21", "bsSkinButton8", "bsSkinButton2"})
    EXPECT_TRUE(enabled(f(), name)) << name;
  for (const char* name : {"N13", "N26", "N14", "N7"}) EXPECT_TRUE(enabled(f(), name)) << name;
  EXPECT_EQ(f().T_Movie_PLayer_FileName, utf8(file));
  EXPECT_TRUE(log().contains(QStringLiteral("\n***Can do convert.\n")));
  EXPECT_TRUE(p.dialogs.informations.empty());

  // A second row is numbered after the first and takes the next free output name.
  fs::copy_file(templateClip(), fs::path(out) / "movie.avi");
  addOne(file);
  ASSERT_EQ(f().jobs().count(), 2);
  EXPECT_EQ(f().jobs().row(1)[kColTaskNumber], "2");
  EXPECT_EQ(f().jobs().row(1)[kColOutputName], "movie_1.avi");
  EXPECT_EQ(f().selectedRow(), 1);
}

TEST_F(JobList, OutputNamesAreNumberedUnlessOverwriting) {
  const QString file = clip("song.mp4");
  // With song.avi and song_1.avi present, the first free name is song_2.avi; once the overwrite
  // box is checked the plain name is taken again.
  for (const char* existing : {"song.avi", "song_1.avi"}) fs::copy_file(templateClip(), fs::path(out) / existing);
  addOne(file);
  EXPECT_EQ(f().jobs().row(0)[kColOutputName], "song_2.avi");
  p.form5().bsSkinCheckRadioBox3->setChecked(true);  // "直接覆盖输出文件"
  addOne(file);
  EXPECT_EQ(f().jobs().row(1)[kColOutputName], "song.avi");
}

TEST_F(JobList, SeveralFilesComeInReverseOrderAndTheLastRowIsSelected) {
  addSeveral({clip("a.mp4"), clip("b.mp4"), clip("c.mp4")});
  // Files from the dialog come in reverse: choosing a, b, c gives rows c, b, a, numbered 1 to 3,
  // with the last row (a) selected.
  EXPECT_EQ(names(), (std::vector<std::string>{"c.mp4", "b.mp4", "a.mp4"}));
  EXPECT_EQ(column(kColTaskNumber), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(f().selectedRow(), 2);
  EXPECT_EQ(log().count(QStringLiteral("***Can do convert.")), 3);
  EXPECT_FALSE(widget<QProgressBar>(f(), "addProgress")->isVisible());
  EXPECT_TRUE(p.dialogs.informations.empty());
}

TEST_F(JobList, RefusedFilesAreSkippedTheOthersAddedAndListedInOneBox) {
  // The one-file command first, so the refused file cannot become the preview's file.
  const QString first = clip("first.mp4");
  addOne(first);
  const QString notes = textFile("notes.txt");
  // The text file is refused: the row count stays 1 and the log quotes its path with the engine's
  // reason.
  addOne(notes);
  EXPECT_EQ(f().jobs().count(), 1);
  EXPECT_EQ(f().T_Movie_PLayer_FileName, utf8(first));
  // The engine's reason after the block's own words, with the file it is about.
  EXPECT_TRUE(
      log().contains(QStringLiteral(u"\n***File load error: “") + notes + QStringLiteral(u"”：无法识别文件的格式\n")))
      << log().toStdString();

  // A text file and an output the engine refuses among videos: the videos are still added.
  p.form5().bsSkinCheckRadioBox3->setChecked(true);
  // Made inside out with the overwrite box checked, its output path would be the input itself,
  // which the engine refuses.
  const QString sameAsInput = clip("same.avi", out);  // its output would overwrite the input
  p.dialogs.informations.clear();
  p.dialogs.informationTitles.clear();
  addSeveral({clip("v1.mp4"), notes, sameAsInput, clip("v2.mp4")});
  // New rows follow the existing one in reverse order; the three tasks left are first, v1 and v2.
  EXPECT_EQ(names(), (std::vector<std::string>{"first.mp4", "v2.mp4", "v1.mp4"}));
  EXPECT_EQ(p.engine->TaskCount(), 3);  // the refused output's task was removed again
  EXPECT_TRUE(log().contains(QStringLiteral(u"\n***Cannot do convert, error: “") + sameAsInput +
                             QStringLiteral(u"”：输出文件就是输入文件，会被覆盖\n")))
      << log().toStdString();
  ASSERT_EQ(p.dialogs.informations.size(), 1u);
  EXPECT_EQ(p.dialogs.informationTitles.front(), QStringLiteral(u"提示"));
  const QString box = p.dialogs.informations.front();
  EXPECT_TRUE(box.startsWith(QStringLiteral(u"以下文件没有添加：")));
  EXPECT_TRUE(box.contains(QStringLiteral(u"notes.txt："))) << box.toStdString();
  EXPECT_TRUE(box.contains(QStringLiteral(u"same.avi："))) << box.toStdString();
  EXPECT_FALSE(box.contains(QStringLiteral("v1.mp4")));
  // The engine's own words only in the box's details, each after its file.
  EXPECT_FALSE(box.contains(QStringLiteral(u"无法识别文件的格式"))) << box.toStdString();
  // The details list same.avi before notes.txt, the reverse of the order chosen, as the rows are.
  EXPECT_EQ(p.dialogs.informationDetails.back(),
            QStringLiteral(u"same.avi：输出文件就是输入文件，会被覆盖\nnotes.txt：无法识别文件的格式"));
  EXPECT_EQ(f().selectedRow(), 2);
}

TEST_F(JobList, AddingNeverRewritesTheSelectedRow) {
  addOne(clip("a.mp4"));
  f().selectRow(0);
  // Per the existing note, category 17 turns the selected first row into an MP3; deselecting
  // before setting category 0 keeps that change off every row.
  f().setCategoryIndex(17);  // the first row becomes an MP3
  const Job marked = f().session().job(0);
  f().selectRow(-1);
  f().setCategoryIndex(0);  // what the next row takes
  addOne(clip("b.mp4"));
  EXPECT_EQ(f().session().job(0), marked);
  EXPECT_EQ(f().session().job(1).categoryIndex, 0);
}

TEST_F(JobList, AddingAFolder) {
  const std::string folder = utf8(p.dir.filePath(QStringLiteral("folder")));
  fs::create_directories(folder + "/sub");
  clip("one.mp4", folder);
  clip("two.mkv", folder);
  clip(".hidden.mp4", folder);
  clip("deeper.mp4", folder + "/sub");
  textFile("readme.txt", folder);
  ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);  // never opened: it would block

  addFolder(folder);
  EXPECT_EQ(p.dialogs.folderTitles.back(), QStringLiteral(u"选择目录"));
  std::vector<std::string> expected;
  for (const std::string& path : filesInFolder(folder)) {
    const std::string name = fs::path(path).filename().string();
    // Inserting at the front reverses filesInFolder's order, as adding does; readme.txt is left
    // out because it is refused.
    if (name != "readme.txt") expected.insert(expected.begin(), name);
  }
  // The count is checked on its own, so a change in what filesInFolder lists shows up here and not
  // only as a name mismatch.
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(f().selectedRow(), 2);
  ASSERT_EQ(p.dialogs.informations.size(), 1u);
  EXPECT_TRUE(p.dialogs.informations.front().contains(QStringLiteral(u"readme.txt：")));
  // Some files were added, so the folder message stays out of the box.
  EXPECT_FALSE(p.dialogs.informations.front().contains(kFolderMessage));

  // Nothing usable: the folder message, with the refused file under it.
  const std::string useless = utf8(p.dir.filePath(QStringLiteral("useless")));
  fs::create_directories(useless + "/sub");
  clip("deeper.mp4", useless + "/sub");
  p.dialogs.informations.clear();
  // The only clip sits in sub, which is not taken, so the box holds the folder message alone.
  addFolder(useless);
  ASSERT_EQ(p.dialogs.informations.size(), 1u);
  EXPECT_EQ(p.dialogs.informations.front(), kFolderMessage);
  textFile("readme.txt", useless);
  addFolder(useless);
  ASSERT_EQ(p.dialogs.informations.size(), 2u);
  // With a refused file, the folder message comes first and the refused list follows after a
  // newline.
  EXPECT_TRUE(p.dialogs.informations.back().startsWith(kFolderMessage + QStringLiteral("\n")));
  EXPECT_TRUE(p.dialogs.informations.back().contains(QStringLiteral(u"readme.txt：")));
  EXPECT_EQ(f().jobs().count(), 3);

  // Cancelling the dialog adds nothing and says nothing.
  addFolder("");
  EXPECT_EQ(f().jobs().count(), 3);
  EXPECT_EQ(p.dialogs.informations.size(), 2u);
}

TEST_F(JobList, ManyFilesKeepTheWindowAliveAndRefuseASecondAdd) {
  QStringList files;
  for (int i = 0; i < 40; ++i) files << clip("m" + std::to_string(i) + ".mp4");
  int rowsWhenTimerRan = -1;
  bool secondAddAccepted = true;
  int progressShown = -1;
  // A zero timer can only run if adding hands control back to the event loop; it records the rows
  // so far, the progress bar and whether a second addPaths is accepted.
  QTimer::singleShot(0, &f(), [&] {
    rowsWhenTimerRan = f().jobs().count();
    progressShown = shown(f(), "addProgress") ? widget<QProgressBar>(f(), "addProgress")->value() : -1;
    secondAddAccepted = f().addPaths({clip("late.mp4")});
  });
  addSeveral(files);
  EXPECT_EQ(f().jobs().count(), 40);
  // Fewer than 40 rows but more than zero proves the timer ran partway through adding.
  EXPECT_GT(rowsWhenTimerRan, 0);  // the timer ran while the files were being added
  EXPECT_LT(rowsWhenTimerRan, 40);
  EXPECT_GT(progressShown, 0);
  EXPECT_FALSE(secondAddAccepted);
  EXPECT_FALSE(f().adding());
  EXPECT_FALSE(widget<QProgressBar>(f(), "addProgress")->isVisible());
}

// ---------------------------------------------------------------- choices per row

TEST_F(JobList, ChoicesChangeOnlyTheSelectedRowAndColumnTenFollowsTheLists) {
  addSeveral({clip("a.mp4"), clip("b.mp4"), clip("c.mp4")});
  f().selectRow(1);
  // Snapshots of the unselected rows, which every case checks are untouched.
  const JobRow first = f().jobs().row(0), last = f().jobs().row(2);

  struct Case {
    const char* what;
    PresetPlace place;
    AdvancedSlot slot;
    std::string entry;
    int column;
    std::string value;
  };
  // Each case picks a preset that offers entry and expects the stored cell value, e.g. "12.2 kbps"
  // is stored as "12200" and "无视频" as "-1".
  const Case cases[] = {
      {"12.2 kbps", presetOffering(AdvancedSlot::AudioBitrate, "12.2 kbps"), AdvancedSlot::AudioBitrate, "12.2 kbps",
       kColAudioBitrate, "12200"},
      {"无视频", presetOffering(AdvancedSlot::VideoBitrate, "无视频"), AdvancedSlot::VideoBitrate, "无视频",
       kColVideoBitrate, "-1"},
      {"37:20", presetOffering(AdvancedSlot::Aspect, "宽屏视频37:20模式"), AdvancedSlot::Aspect, "宽屏视频37:20模式",
       kColAspect, "37:20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    choosePreset(c.place);
    QComboBox* list = advancedList(f(), c.slot);
    const int position = list->findText(QString::fromStdString(c.entry));
    ASSERT_GE(position, 0);
    // A different entry first, so choosing the wanted one changes the text shown.
    if (list->count() > 1) list->setCurrentIndex(position == 0 ? 1 : 0);
    list->setCurrentIndex(position);
    EXPECT_EQ(f().jobs().row(1)[c.column], c.value);
    EXPECT_EQ(f().jobs().row(1)[kColChoiceCode], shownCode());
    EXPECT_EQ(f().jobs().row(0), first);
    EXPECT_EQ(f().jobs().row(2), last);
  }

  // Extensions of the preset titles replace the output name's.
  const std::pair<const char*, const char*> extensions[] = {
      {"(*.flac)", "b.flac"}, {"(*.rm)", "b.rm"}, {"(*.ra)", "b.ra"}, {"(*.mp4)", "b.mp4"}};
  for (const auto& [ending, name] : extensions) {
    SCOPED_TRACE(ending);
    choosePreset(presetWithTitleEnding(ending));
    EXPECT_EQ(f().jobs().row(1)[kColOutputName], name);
    EXPECT_EQ(f().jobs().row(1)[kColChoiceCode], shownCode());
  }
  choosePreset({17, 3});
  EXPECT_EQ(f().jobs().row(1)[kColPresetKey], "1803");
  EXPECT_EQ(f().jobs().row(0), first);
  EXPECT_EQ(f().jobs().row(2), last);
}

TEST_F(JobList, SelectingARowBringsBackItsChoices) {
  addSeveral({clip("a.mp4"), clip("b.mp4")});
  // Row 0 (b): an audio preset with its audio bitrate moved; row 1 (a): a video preset.
  f().selectRow(0);
  const PresetPlace audio = presetOffering(AdvancedSlot::AudioBitrate, "12.2 kbps");
  choosePreset(audio);
  QComboBox* const audioBitrates = widget<QComboBox>(f(), "bsSkinComboBox3");
  audioBitrates->setCurrentIndex(audioBitrates->findText(QStringLiteral("12.2 kbps")));
  const JobRow audioRow = f().jobs().row(0);
  // The text of each advanced list is kept, to check that reselecting row 0 shows them again.
  const QStringList audioLists = [&] {
    QStringList shown;
    for (int s = 0; s < kAdvancedSlotCount; ++s)
      shown << advancedList(f(), static_cast<AdvancedSlot>(s))->currentText();
    return shown;
  }();
  f().selectRow(1);
  choosePreset({4, 2});
  widget<QComboBox>(f(), "bsSkinComboBox1")->setCurrentIndex(5);
  const JobRow videoRow = f().jobs().row(1);

  f().selectRow(0);
  OfficeComboBox* const categories = widget<OfficeComboBox>(f(), "bsSkinOfficeComboBox2");
  EXPECT_EQ(categories->currentIndex(), audio.category);
  EXPECT_EQ(widget<OfficeComboBox>(f(), "bsSkinOfficeComboBox1")->currentIndex(), audio.preset);
  for (int s = 0; s < kAdvancedSlotCount; ++s) {
    EXPECT_EQ(advancedList(f(), static_cast<AdvancedSlot>(s))->currentText(), audioLists[s]) << s;
  }
  EXPECT_EQ(f().jobs().row(0), audioRow);  // restoring writes the row back as it was
  EXPECT_EQ(f().jobs().row(1), videoRow);
  EXPECT_EQ(f().T_Movie_PLayer_FileName, audioRow[kColInput]);
  // Selecting a row puts bsSkinSlider1 back to 0.
  EXPECT_EQ(widget<QSlider>(f(), "bsSkinSlider1")->value(), 0);

  f().selectRow(1);
  EXPECT_EQ(categories->currentIndex(), 4);
  EXPECT_EQ(widget<OfficeComboBox>(f(), "bsSkinOfficeComboBox1")->currentIndex(), 2);
  EXPECT_EQ(widget<QComboBox>(f(), "bsSkinComboBox1")->currentIndex(), 5);
  EXPECT_EQ(f().jobs().row(1), videoRow);

}

// ---------------------------------------------------------------- editing

TEST_F(JobList, WithoutASelectionRemoveAndRenameSayWhyAndDoubleClickIsSilent) {
  addSeveral({clip("a.mp4")});
  f().selectRow(-1);
  const struct {
    std::function<void()> command;
    QString message;
  } cases[] = {
      {[&] { widget<QPushButton>(f(), "bsSkinButton7")->click(); }, QStringLiteral(u"请先选择您需要删除的项目！")},
      {[&] { action(f(), "N13")->trigger(); }, QStringLiteral(u"请先选择您需要删除的项目！")},
      {[&] { widget<QPushButton>(f(), "bsSkinButton21")->click(); }, QStringLiteral(u"请先选中您需要重命名的项目！")},
      {[&] { action(f(), "N26")->trigger(); }, QStringLiteral(u"请先选中您需要重命名的项目！")},
  };
  // Each command without a selection must raise exactly one information box, titled 提示, with its
  // own text.
  for (const auto& c : cases) {
    p.dialogs.informations.clear();
    p.dialogs.informationTitles.clear();
    c.command();
    EXPECT_EQ(p.dialogs.informations, std::vector<QString>{c.message});
    EXPECT_EQ(p.dialogs.informationTitles, std::vector<QString>{QStringLiteral(u"提示")});
  }
  p.dialogs.informations.clear();
  // A double click without a selection shows no box and no rename box, and removes nothing.
  f().lvFilesDblClick();
  EXPECT_TRUE(p.dialogs.informations.empty());
  EXPECT_FALSE(shown(f(), "edt"));
  EXPECT_EQ(f().jobs().count(), 1);
}

TEST_F(JobList, RemovingRemovesTheRowsOwnTaskAndSelectsTheFirstRow) {
  addSeveral({clip("a.mp4"), clip("b.mp4"), clip("c.mp4")});
  f().selectRow(1);
  // Removing row 1 (b) keeps the other rows' numbers, 1 and 3, and the engine keeps the tasks of
  // the remaining rows.
  f().btnRemoveClick();
  EXPECT_EQ(names(), (std::vector<std::string>{"c.mp4", "a.mp4"}));
  EXPECT_EQ(column(kColTaskNumber), (std::vector<std::string>{"1", "3"}));  // nothing renumbered
  ASSERT_EQ(p.engine->TaskCount(), 2);
  EXPECT_EQ(p.engine->TaskInputFile(2), f().jobs().row(1)[kColInput]);
  EXPECT_EQ(f().selectedRow(), 0);

  // Rows kept from a batch whose tasks are gone: a newer file's task is left alone.
  p.engine->ClearTasks();
  addOne(clip("d.mp4"));
  EXPECT_EQ(f().jobs().row(2)[kColTaskNumber], "4");
  f().selectRow(0);
  f().btnRemoveClick();
  EXPECT_EQ(p.engine->TaskCount(), 1);
  EXPECT_EQ(column(kColTaskNumber), (std::vector<std::string>{"3", "4"}));

  // Removing the last two rows shows the empty-list hint and disables the list commands.
  f().btnRemoveClick();
  f().btnRemoveClick();
  EXPECT_EQ(f().jobs().count(), 0);
  EXPECT_EQ(p.engine->TaskCount(), 0);
  EXPECT_TRUE(shown(f(), "bsSkinPanel5"));
  EXPECT_EQ(widget<QSlider>(f(), "bsSkinSlider1")->value(), 0);
  for (const char* name : {"bsSkinButton7", "bsSkinButton21", "bsSkinButton8", "bsSkinButton2"})
    EXPECT_FALSE(enabled(f(), name)) << name;
}

TEST_F(JobList, EmptyingAsksNothingAndEnablesTheAddCommands) {
  addSeveral({clip("a.mp4"), clip("b.mp4")});
  // These commands are disabled first, so the test proves emptying turns them back on.
  widget<QToolButton>(f(), "bsSkinMenuSpeedButton1")->setEnabled(false);
  for (const char* name : {"Item111", "Item121", "N21", "N11111", "N2222", "N3331"})
    action(f(), name)->setEnabled(false);
  widget<QPushButton>(f(), "bsSkinButton8")->click();
  EXPECT_EQ(f().jobs().count(), 0);
  EXPECT_EQ(p.engine->TaskCount(), 0);
  EXPECT_TRUE(p.dialogs.informations.empty());
  EXPECT_TRUE(shown(f(), "bsSkinPanel5"));
  EXPECT_TRUE(enabled(f(), "bsSkinMenuSpeedButton1"));
  for (const char* name : {"Item111", "Item121", "N21", "N11111", "N2222", "N3331"})
    EXPECT_TRUE(enabled(f(), name)) << name;
  for (const char* name : {"N13", "N26", "N14", "N7"}) EXPECT_FALSE(enabled(f(), name)) << name;
}

TEST_F(JobList, MovingSwapsRowsAndKeepsTheMovedRowSelected) {
  // Added in reverse, the rows read a, b, c.
  addSeveral({clip("c.mp4"), clip("b.mp4"), clip("a.mp4")});  // rows a, b, c
  f().selectRow(0);
  const JobRow a = f().jobs().row(0);
  // bsSkinButton3 moves the selected row up and bsSkinButton4 down; at either end nothing changes.
  f().bsSkinButton3Click();  // the first row cannot go up
  EXPECT_EQ(names(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
  f().bsSkinButton4Click();
  f().bsSkinButton4Click();
  EXPECT_EQ(names(), (std::vector<std::string>{"b.mp4", "c.mp4", "a.mp4"}));
  for (int c = 0; c < kJobRowColumnCount; ++c) EXPECT_EQ(f().jobs().row(2)[c], a[c]) << c;  // all travel with the row
  EXPECT_EQ(f().selectedRow(), 2);
  f().bsSkinButton4Click();  // the last row cannot go down
  EXPECT_EQ(f().selectedRow(), 2);
  f().bsSkinButton3Click();
  EXPECT_EQ(names(), (std::vector<std::string>{"b.mp4", "a.mp4", "c.mp4"}));
  EXPECT_EQ(f().selectedRow(), 1);
  // Moving rows reorders only the list: the engine's first task still reads a's input.
  EXPECT_EQ(p.engine->TaskInputFile(0), a[kColInput]);  // the engine's tasks keep their order
}

TEST_F(JobList, RenamingInPlace) {
  addOne(clip("movie.mp4"));
  choosePreset(presetWithTitleEnding("(*.mp4)"));
  ASSERT_EQ(f().jobs().row(0)[kColOutputName], "movie.mp4");
  QLineEdit* const renameBox = widget<QLineEdit>(f(), "edt");

  struct Case {
    QString typed;
    std::string name;  // empty: the box stays open and the name is kept
    bool refused;
  };
  // An extension typed is kept and the preset's extension is always added ("clip.avi" gives
  // "clip.avi.mp4"); empty text keeps the box open without a box; every refused case shows one
  // information box.
  const Case cases[] = {
      {QStringLiteral("clip"), "clip.mp4", false},
      {QStringLiteral("clip.avi"), "clip.avi.mp4", false},
      {QString(), "", false},
      {QStringLiteral("../up"), "", true},
      {QStringLiteral(".."), "", true},
      {QStringLiteral("a\tb"), "", true},
      {QStringLiteral("CON"), "", true},
      {QStringLiteral("what?"), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.typed));
    f().selectRow(0);
    const std::string before = f().jobs().row(0)[kColOutputName];
    p.dialogs.informations.clear();
    f().bsSkinButton21Click();
    ASSERT_TRUE(shown(f(), "edt"));
    // The box opens with nameForEditing of the current output name.
    EXPECT_EQ(renameBox->text().toStdString(), nameForEditing(before));
    renameBox->setText(c.typed);
    f().edtExit();
    EXPECT_EQ(p.dialogs.informations.size(), c.refused ? 1u : 0u);
    if (c.name.empty()) {
      EXPECT_TRUE(shown(f(), "edt"));
      EXPECT_EQ(f().jobs().row(0)[kColOutputName], before);
      // Typing movie closes the box, so the next case can open it again.
      renameBox->setText(QStringLiteral("movie"));
      f().edtExit();
    } else {
      EXPECT_FALSE(shown(f(), "edt"));
      EXPECT_EQ(f().jobs().row(0)[kColOutputName], c.name);
    }
  }

  p.dialogs.informations.clear();
  const std::pair<const char*, const char*> extensions[] = {{"(*.flac)", "x.flac"}, {"(*.rm)", "x.rm"}};
  for (const auto& [ending, name] : extensions) {
    choosePreset(presetWithTitleEnding(ending));
    f().lvFilesDblClick();  // a double click starts it too, without a message
    renameBox->setText(QStringLiteral("x"));
    f().edtExit();
    // The rename takes the extension of the preset chosen just before, .flac then .rm.
    EXPECT_EQ(f().jobs().row(0)[kColOutputName], name);
  }
  EXPECT_TRUE(p.dialogs.informations.empty());
}

TEST_F(JobList, LeavingTheRenameBoxFinishesTheRename) {
  addOne(clip("movie.mp4"));
  // The window must be shown and active for the rename box to really hold focus; moving focus
  // elsewhere and processing events delivers its focus-out.
  f().show();
  QApplication::setActiveWindow(&f());
  f().bsSkinButton21Click();
  QLineEdit* const renameBox = widget<QLineEdit>(f(), "edt");
  ASSERT_TRUE(renameBox->hasFocus());
  renameBox->setText(QStringLiteral("kept"));
  widget<OfficeComboBox>(f(), "bsSkinOfficeComboBox1")->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(f().jobs().row(0)[kColOutputName], "kept.avi");
  EXPECT_FALSE(renameBox->isVisible());
}

TEST_F(JobList, WhileABatchRunsRowsOnlyMoveAndNothingIsAdded) {
  addSeveral({clip("b.mp4"), clip("a.mp4")});
  f().selectRow(0);
  f().btnStartClick();
  ASSERT_TRUE(f().working());  // its end is handled on this thread, so it waits for the events below
  // addPaths returns false while converting and the list is unchanged.
  EXPECT_FALSE(f().addPaths({clip("late.mp4")}));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.mp4", "b.mp4"}));
  // Moving stays possible: each row keeps its own task's reports.
  f().bsSkinButton4Click();
  EXPECT_EQ(names(), (std::vector<std::string>{"b.mp4", "a.mp4"}));
  EXPECT_EQ(f().selectedRow(), 1);
  f().lvFilesDblClick();
  // A double click during a batch opens no rename box.
  EXPECT_TRUE(widget<QLineEdit>(f(), "edt")->isHidden());
  f().btnStopClick();
  // At most 200 rounds of up to 20 ms each for the stop to finish.
  for (int i = 0; i < 200 && f().working(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(f().working());
}

// ---------------------------------------------------------------- drops and the command line

void dropOn(QWidget* target, QMimeData* mime) {
  const QPointF at(10, 10);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A drop is only delivered to a widget that accepted the drag enter, so both acceptances are
  // checked.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  QCoreApplication::processEvents();
}

void dropOn(QWidget* target, const QStringList& paths) {
  // The mime data lives on the stack and is only used during the call.
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime.setUrls(urls);
  dropOn(target, &mime);
}

TEST_F(JobList, DroppedFilesAndFoldersAreAdded) {
  const std::string folder = utf8(p.dir.filePath(QStringLiteral("dropped")));
  fs::create_directories(folder);
  clip("f1.mp4", folder);
  // The empty list is covered by its hint, which takes the drop.
  dropOn(widget<QLabel>(f(), "bsSkinPanel5"), {clip("a.mp4"), clip("b.mp4")});
  // Dropped files keep their order, unlike files chosen in the open dialog.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.mp4", "b.mp4"}));  // in the order dropped
  dropOn(widget<QTableView>(f(), "lvFiles")->viewport(), {QString::fromStdString(folder)});
  EXPECT_EQ(names(), (std::vector<std::string>{"a.mp4", "b.mp4", "f1.mp4"}));
  EXPECT_EQ(f().selectedRow(), 2);

  // Paths as typed on the command line: relative ones and a missing one.
  const QString cwd = QDir::currentPath();
  // Relative paths resolve against the current folder at the call, which is restored at once so
  // later tests are unaffected; c.mp4 does not exist yet, so both paths are missing and the count
  // stays 3.
  QDir::setCurrent(QString::fromStdString(media));
  EXPECT_TRUE(f().addPaths({QStringLiteral("c.mp4"), QStringLiteral("gone.mp4")}));
  QDir::setCurrent(cwd);
  EXPECT_EQ(f().jobs().count(), 3);  // c.mp4 was never made
  ASSERT_EQ(p.dialogs.informations.size(), 1u);
  EXPECT_TRUE(p.dialogs.informations.front().contains(QStringLiteral(u"gone.mp4：文件不存在")));
  clip("c.mp4");
  QDir::setCurrent(QString::fromStdString(media));
  EXPECT_TRUE(f().addPaths({QStringLiteral("c.mp4")}));
  QDir::setCurrent(cwd);
  // The stored input is the absolute path.
  EXPECT_EQ(f().jobs().row(3)[kColInput], utf8(QString::fromStdString(media) + QStringLiteral("/c.mp4")));
}

TEST_F(JobList, ANameThatIsNotUtf8IsDroppedConvertedAndShownByItsBytes) {
  // A Linux file name is bytes; two of these are not UTF-8.
  const std::string file = media + "/bad\xff\xfename.mp4";
  const std::string converted = out + "/bad\xff\xfename.avi";
  // RemovedAtEnd removes both files by their bytes at the end of the test.
  const RemovedAtEnd removed{{file, converted}};
  fs::copy_file(templateClip(), file);
  f().FileOutPutPath = QString::fromStdString(out);
  // Every category with code 0 is set in turn, so the last one found stays chosen.
  for (int i = 0; categoryAt(i); ++i)
    if (categoryAt(i)->code == 0) f().setCategoryIndex(i);  // AVI MPEG-4: quick to encode
  // A file manager names it with its bytes percent-encoded.
  QMimeData mime;
  // Percent-encoding every byte but '/' leaves the drop to decode back to the exact bytes.
  mime.setData(QStringLiteral("text/uri-list"),
               "file://" + QByteArray::fromStdString(file).toPercentEncoding("/") + "\r\n");
  dropOn(widget<QTableView>(f(), "lvFiles")->viewport(), &mime);
  // The message is only built when the check fails, which means the list is not empty, so front()
  // is valid.
  EXPECT_TRUE(p.dialogs.informations.empty()) << p.dialogs.informations.front().toStdString();
  ASSERT_EQ(f().jobs().count(), 1);
  const JobRow row = f().jobs().row(0);
  EXPECT_EQ(row[kColInput], file);
  EXPECT_EQ(row[kColOutputName], "bad\xff\xfename.avi");
  // Shown with replacement characters for the two bytes.
  EXPECT_EQ(widget<QTableView>(f(), "lvFiles")->model()->index(0, kColInput).data().toString(),
            QString::fromStdString(media) + QStringLiteral(u"/bad\ufffd\ufffdname.mp4"));

  f().btnStartClick();
  // A real conversion runs here, so the wait is longer.
  ASSERT_TRUE(waitUntil([&] { return !f().working(); }, 60000));
  EXPECT_EQ(f().jobs().row(0)[kColProgress], "100%");
  EXPECT_TRUE(p.dialogs.warnings.empty());
  ASSERT_TRUE(fs::exists(converted));
  EXPECT_GT(fs::file_size(converted), 0u);
}

TEST_F(JobList, HandedOverFilesComeLikeDropsWaitForADialogAndAreRefusedWhileConverting) {
  // Another start of the program hands files over: the window comes back from
  // the task bar and adds them as the files of one drop.
  f().showMinimized();
  // Handed-over files keep their order, as dropped ones do.
  f().filesHandedOver({clip("a.mp4"), clip("b.mp4")});
  EXPECT_FALSE(f().isMinimized());
  EXPECT_EQ(names(), (std::vector<std::string>{"a.mp4", "b.mp4"}));

  // While a dialog of the window is open, they wait for it to close.
  QDialog dialog(&f());
  dialog.setModal(true);
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  // With a modal dialog active, the files wait; after it closes they are added, checked with
  // waitUntil.
  f().filesHandedOver({clip("c.mp4")});
  QCoreApplication::processEvents();
  EXPECT_EQ(f().jobs().count(), 2);
  dialog.close();
  EXPECT_TRUE(waitUntil([&] { return f().jobs().count() == 3; }, 30000));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
  EXPECT_TRUE(p.dialogs.informations.empty());

  // While converting, they are refused with a message, and none comes later.
  f().btnStartClick();
  ASSERT_TRUE(f().working());
  // During a batch the files are refused with one box and kept nowhere: for 500 ms after the stop,
  // the count must not change from 3.
  f().filesHandedOver({clip("late.mp4")});
  ASSERT_EQ(p.dialogs.informations.size(), 1u);
  EXPECT_EQ(p.dialogs.informations[0], QStringLiteral(u"正在转换文件，请在转换结束后再添加文件！"));
  EXPECT_EQ(p.dialogs.informationTitles[0], QStringLiteral(u"提示"));
  f().btnStopClick();
  ASSERT_TRUE(waitUntil([&] { return !f().working(); }, 30000));
  EXPECT_FALSE(waitUntil([&] { return f().jobs().count() != 3; }, 500));  // nothing was kept for later
}

}  // namespace
}  // namespace vantoro::app::testing
