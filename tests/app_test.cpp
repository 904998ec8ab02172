// The main window: start-up state, routing, the preset lists' cascade into the
// advanced lists and the selected row, the options dialog, failures, names.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "app_fakes.h"
#include "app_widgets.h"
#include "catalogue.h"
#include "error_reporting.h"
#include "fake_engine.h"
#include "office_combo.h"
#include "open_filter.h"
#include "qt_owner_loop.h"
#include "rules.h"

#include <thread>

namespace vantoro::app::testing {
namespace {

QStringList shownAdvanced(TForm1& f) {
  QStringList shown;
  for (int s = 0; s < kAdvancedSlotCount; ++s) shown << advancedList(f, static_cast<AdvancedSlot>(s))->currentText();
  return shown;
}

TEST(AppWindow, StartUpState) {
  Program p;
  p.start();
  TForm1& f = p.form1();
  EXPECT_EQ(f.windowTitle(), QStringLiteral(u"Vantoro蓝光高清格式转换器"));
  EXPECT_EQ(f.size(), QSize(839, 522));
  EXPECT_EQ(f.minimumSize(), f.maximumSize());
  EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);

  EXPECT_TRUE(shown(f, "bsSkinPanel5"));
  EXPECT_EQ(f.jobs().count(), 0);
  // The twenty classic categories first, then the later ones; the category of
  // hardware presets (the last) only once an encoder for it is known to open.
  OfficeComboBox* const categoryList = widget<OfficeComboBox>(f, "bsSkinOfficeComboBox2");
  EXPECT_EQ(categoryList->count(), kCategoryCount - 1);
  for (int i = 0; i < categoryList->count(); ++i)
    EXPECT_EQ(categoryList->itemText(i).toStdString(), categoryAt(i)->caption);
  EXPECT_EQ(categoryList->itemText(19), QStringLiteral(u"常用音频"));
  EXPECT_EQ(categoryList->currentText(), QStringLiteral(u"BD视频"));
  OfficeComboBox* const presetList = widget<OfficeComboBox>(f, "bsSkinOfficeComboBox1");
  EXPECT_EQ(presetList->count(), 10);
  EXPECT_EQ(presetList->currentIndex(), 0);
  EXPECT_EQ(presetList->currentText(), QStringLiteral(u"高清AVI视频格式(*.avi)"));
  EXPECT_EQ(presetList->description(0), QStringLiteral(u"高清晰AVI视频格式(DivX视频编码)"));
  EXPECT_EQ(shownAdvanced(f), (QStringList{QStringLiteral("1280*720"), QStringLiteral("1600 kbps"),
                                           QStringLiteral("29.97"), QStringLiteral("128 kbps"),
                                           QStringLiteral("48000"), QStringLiteral(u"保持原视频模式")}));
  for (int s = 0; s < kAdvancedSlotCount; ++s) {
    EXPECT_TRUE(advancedList(f, static_cast<AdvancedSlot>(s))->isEnabled());
    EXPECT_EQ(advancedList(f, static_cast<AdvancedSlot>(s))->maxVisibleItems(), 8);
  }
  EXPECT_EQ(categoryList->maxVisibleItems(), 4);
  EXPECT_EQ(presetList->maxVisibleItems(), 4);
  EXPECT_EQ(widget<QTabWidget>(f, "bsSkinPageControl1")->currentIndex(), 0);
  EXPECT_EQ(f.bsSkinSlider1_down_UP, QStringLiteral("UP"));

  for (const char* name : {"bsSkinButton2", "bsSkinButton10", "bsSkinButton11", "bsSkinButton12", "bsSkinButton7",
                           "bsSkinButton8", "bsSkinButton21"})
    EXPECT_FALSE(enabled(f, name)) << name;
  for (const char* name : {"N7", "N8", "N10", "N11", "N13", "N14", "N26"}) EXPECT_FALSE(enabled(f, name)) << name;
  for (const char* name :
       {"bsSkinMenuSpeedButton1", "bsSkinButton19", "bsSkinButton3", "bsSkinButton4", "bsSkinButton5", "bsSkinButton6"})
    EXPECT_TRUE(enabled(f, name)) << name;
  for (const char* name : {"Item111", "Item121", "N21", "N4", "N16", "N17", "N24", "N23", "N15", "N19", "N5"})
    EXPECT_TRUE(enabled(f, name)) << name;
  // "暂停" in front of "继续" on the same spot; "皮肤" and "全屏" invisible.
  EXPECT_TRUE(shown(f, "bsSkinButton11"));
  EXPECT_FALSE(shown(f, "bsSkinButton12"));
  EXPECT_EQ(widget<QToolButton>(f, "bsSkinButton11")->geometry(), widget<QToolButton>(f, "bsSkinButton12")->geometry());
  EXPECT_FALSE(shown(f, "bsSkinButton9"));
  for (const QToolButton* b : f.findChildren<QToolButton*>())
    EXPECT_FALSE(b->toolTip() == QStringLiteral(u"全屏") && b->isVisibleTo(&f));
  EXPECT_FALSE(shown(f, "bsSkinButton20"));
  // The add button only drops its menu down, wherever it is pressed.
  for (QPoint at : {QPoint(3, 3), QPoint(80, 58)}) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget<QToolButton>(f, "bsSkinMenuSpeedButton1")->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget<QToolButton>(f, "bsSkinMenuSpeedButton1"), &press);
    EXPECT_TRUE(widget<QMenu>(f, "bsSkinPopupMenu1")->isVisible());
    widget<QMenu>(f, "bsSkinPopupMenu1")->hide();
  }
  EXPECT_TRUE(p.dialogs.lastFilter.isEmpty());  // no add command ran: no file dialog was opened
  EXPECT_TRUE(widget<QLineEdit>(f, "Video_OutPut_Folder_Edit")->isReadOnly());
  // The job list: 25 columns, the hidden ones at width 0 and not resizable.
  QTableView* const fileList = widget<QTableView>(f, "lvFiles");
  ASSERT_EQ(fileList->model()->columnCount(), kJobRowColumnCount);
  for (int c = 0; c < kJobRowColumnCount; ++c) {
    const bool hidden = jobColumns()[c].width == 0;
    EXPECT_EQ(fileList->horizontalHeader()->sectionSize(c), jobColumns()[c].width);
    if (hidden) EXPECT_EQ(fileList->horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed);
  }
  EXPECT_EQ(fileList->selectionMode(), QAbstractItemView::ExtendedSelection);  // Shift, Ctrl and Ctrl+A
  EXPECT_EQ(fileList->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Menu order of the help menu, with F1 on its first entry.
  EXPECT_EQ(action(f, "N15")->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST(AppWindow, MenuAndButtonsReachTheirHandlers) {
  Program p;
  p.start();
  TForm1& f = p.form1();
  struct Route {
    const char* control;
    const char* handler;
  };
  const Route routes[] = {
      {"Item111", "btnAddClick"},
      {"Item121", "Button8Click"},
      {"N21", "N21Click"},
      {"N16", "bsSkinButton3Click"},
      {"N17", "bsSkinButton4Click"},
      {"N13", "bsSkinButton7Click"},
      {"N14", "bsSkinButton8Click"},
      {"N26", "N26Click"},
      {"N7", "bsSkinButton2Click"},
      {"N8", "bsSkinButton10Click"},
      {"N10", "bsSkinButton11Click"},
      {"N11", "bsSkinButton12Click"},
      {"N24", "N24Click"},
      {"N23", "N23Click"},
      {"N15", "N15Click"},
      {"N19", "N19Click"},
      {"N5", "N5Click"},
      {"N22", "showLogWindow"},
      {"N11111", "btnAddClick"},
      {"N2222", "N2222Click"},
      {"N3331", "N3331Click"},
      {"bsSkinButton2", "bsSkinButton2Click"},
      {"bsSkinButton10", "bsSkinButton10Click"},
      {"bsSkinButton11", "bsSkinButton11Click"},
      {"bsSkinButton12", "bsSkinButton12Click"},
      {"bsSkinButton19", "bsSkinButton19Click"},
      {"bsSkinButton9", "bsSkinButton9Click"},
      {"bsSkinButton7", "bsSkinButton7Click"},
      {"bsSkinButton8", "bsSkinButton8Click"},
      {"bsSkinButton4", "bsSkinButton4Click"},
      {"bsSkinButton3", "bsSkinButton3Click"},
      {"bsSkinButton21", "bsSkinButton21Click"},
      {"bsSkinButton5", "bsSkinButton5Click"},
      {"bsSkinButton6", "bsSkinButton6Click"},
      {"bsSkinButton13", "bsSkinButton13Click"},
      {"bsSkinButton14", "bsSkinButton14Click"},
      {"bsSkinButton15", "bsSkinButton15Click"},
      {"bsSkinButton16", "bsSkinButton16Click"},
      {"bsSkinButton20", "bsSkinButton20Click"},
      {"bsSkinButton22", "bsSkinButton22Click"},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.handler);
    QObject* control = widget<QObject>(f, r.control);
    EXPECT_EQ(control->property("handler").toString(), QLatin1String(r.handler));
    if (auto* action = qobject_cast<QAction*>(control)) {
      action->setEnabled(true);
      action->trigger();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setEnabled(true);
      button->click();
    }
  }
  widget<QWidget>(f, "logWindow")->close();

  // What the reachable handlers of this window did, through the fakes.
  EXPECT_EQ(p.dialogs.modals, (std::vector<QString>{"TForm5", "TForm2", "TForm5"}));
  EXPECT_EQ(p.platform.urls, (std::vector<QString>{"https://vantoro.example.org/help/", "https://vantoro.example.org/"}));
  EXPECT_EQ(p.platform.folders, std::vector<QString>{f.FileOutPutPath});
  // The two "添加整个目录" entries, then "浏览...".
  EXPECT_EQ(p.dialogs.folderTitles, (std::vector<QString>{QStringLiteral(u"选择目录"), QStringLiteral(u"选择目录"),
                                                         QStringLiteral(u"选择输出目录")}));
  EXPECT_EQ(p.dialogs.skinDialogOpenedAt.size(), 2u);
}

TEST(AppWindow, AboutBoxShowsTheProductVersion) {
  // The version comes from the build; the caption is the one users know.
  Program p;
  p.start();
  EXPECT_EQ(p.windows.form2->bsSkinStdLabel4->text(), QStringLiteral(u"版本:3.8.5.0"));
}

TEST(AppWindow, ModalDialogsHandTheFocusBackToThePresetList) {
  Program p;
  p.start();
  TForm1& f = p.form1();
  QTableView* const fileList = widget<QTableView>(f, "lvFiles");
  fileList->setFocus();
  EXPECT_EQ(f.focusWidget(), fileList);
  action(f, "N24")->trigger();
  EXPECT_EQ(f.focusWidget(), widget<OfficeComboBox>(f, "bsSkinOfficeComboBox1"));
  fileList->setFocus();
  action(f, "N5")->trigger();
  EXPECT_EQ(f.focusWidget(), widget<OfficeComboBox>(f, "bsSkinOfficeComboBox1"));
}

TEST(AppWindow, CategoryChangeRefillsPresetsAndAdvancedLists) {
  Program p;
  p.start();
  TForm1& f = p.form1();
  f.setCategoryIndex(17);  // "MP3音频": audio presets
  OfficeComboBox* const presetList = widget<OfficeComboBox>(f, "bsSkinOfficeComboBox1");
  EXPECT_EQ(presetList->count(), 4);
  EXPECT_EQ(presetList->currentIndex(), 0);
  const AdvancedLists expected = advancedListsFor(2900);
  for (int s = 0; s < kAdvancedSlotCount; ++s) {
    QComboBox* combo = advancedList(f, static_cast<AdvancedSlot>(s));
    EXPECT_EQ(combo->count(), static_cast<int>(expected[s].items.size()));
    EXPECT_EQ(combo->currentText().toStdString(), expected[s].shown());
    EXPECT_EQ(combo->isEnabled(), expected[s].enabled);
  }
  EXPECT_FALSE(enabled(f, "bsSkinComboBox1"));
  EXPECT_TRUE(enabled(f, "bsSkinComboBox3"));
  EXPECT_EQ(widget<QComboBox>(f, "bsSkinComboBox1")->currentText(), QStringLiteral(u"该格式无视频"));

  // Back to a video category: all six enabled again.
  f.setCategoryIndex(4);
  for (int s = 0; s < kAdvancedSlotCount; ++s) EXPECT_TRUE(advancedList(f, static_cast<AdvancedSlot>(s))->isEnabled());
  EXPECT_EQ(presetList->count(), 15);
}

TEST(AppWindow, LaterCategoriesAndTheHardwareOneOnlyWhereAnEncoderOpens) {
  Program p;
  p.start();
  TForm1& f = p.form1();
  f.setCategoryIndex(20);  // "高效视频"
  OfficeComboBox* const presetList = widget<OfficeComboBox>(f, "bsSkinOfficeComboBox1");
  EXPECT_EQ(presetList->count(), 6);
  EXPECT_EQ(presetList->currentText(), QStringLiteral(u"H.265高效MP4视频(*.mp4)"));
  EXPECT_EQ(widget<QComboBox>(f, "bsSkinComboBox2")->currentText(), QStringLiteral(u"画质优先（中）"));
  EXPECT_EQ(widget<QComboBox>(f, "bsSkinComboBox2")->itemText(0), QStringLiteral(u"画质优先（高）"));
  f.setCategoryIndex(22);  // "无损换封装"
  EXPECT_EQ(presetList->count(), 3);
  EXPECT_EQ(widget<QComboBox>(f, "bsSkinComboBox1")->currentText(), QStringLiteral(u"保持原分辨率"));
  EXPECT_EQ(widget<QComboBox>(f, "bsSkinComboBox1")->count(), 1);

  // The start-up probe's answer arrives as a queued call; here it is the
  // machine's own answer, then one as a machine with an Intel card gives it.
  const std::vector<std::string>& here = engine::hardwareEncodersOnThisMachine(hardwareEncoderNames());
  QCoreApplication::processEvents();
  OfficeComboBox* const categoryList = widget<OfficeComboBox>(f, "bsSkinOfficeComboBox2");
  EXPECT_EQ(categoryList->count(), kCategoryCount - (here.empty() ? 1 : 0));
  f.hardwareEncodersFound({"h264_qsv"});
  ASSERT_EQ(categoryList->count(), kCategoryCount);
  EXPECT_EQ(categoryList->itemText(kCategoryCount - 1), QStringLiteral(u"硬件加速"));
  f.hardwareEncodersFound({"h264_qsv"});  // a second answer adds nothing
  EXPECT_EQ(categoryList->count(), kCategoryCount);
  f.setCategoryIndex(kCategoryCount - 1);
  EXPECT_EQ(presetList->count(), 6);
  EXPECT_EQ(presetList->itemText(2), QStringLiteral(u"Intel QSV硬件加速H.264视频(*.mp4)"));
}

// A started program over the fake engine: its files need not exist.
struct FakeEngineProgram {
  FakeEngineProgram() {
    program.engine = std::make_unique<vantoro::testing::FakeEngine>(reports);
    program.start();
  }
  QtOwnerLoop reports;  // where the engine's reports are waited for; outlives the engine
  Program program;
};

// Three jobs of files the fake engine opens, at preset 100 with the entries
// "020202100500"; the window's lists shown for them.
void addSampleJobs(TForm1& f) {
  for (const char* name : {"a", "b", "c"})
    EXPECT_FALSE(f.session().add(std::string("/media/") + name + ".mov", {19, 0, {2, 2, 5, 2, 10, 0}},
                                 [](const std::string&) {}));
}

TEST(AppWindow, ChoicesRewriteOnlyTheSelectedRow) {
  FakeEngineProgram started;
  Program& p = started.program;
  TForm1& f = p.form1();
  f.setHintVisible(false);
  addSampleJobs(f);
  const std::vector<Job> sample = f.session().jobs();

  // No row selected: an advanced choice changes no row.
  widget<QComboBox>(f, "bsSkinComboBox2")->setCurrentIndex(5);
  EXPECT_EQ(f.session().jobs(), sample);

  f.selectRow(1);
  f.setCategoryIndex(4);  // "常用视频": its first preset offers more than ten resolutions
  QComboBox* const resolutionList = widget<QComboBox>(f, "bsSkinComboBox1");
  ASSERT_GT(resolutionList->count(), 11);
  resolutionList->setCurrentIndex(11);
  EXPECT_EQ(f.jobs().row(1)[kColChoiceCode].substr(0, 2), "11");
  EXPECT_EQ(f.jobs().row(1)[kColFrameSize], resolutionList->currentText().toStdString());
  resolutionList->setCurrentIndex(3);
  EXPECT_EQ(f.jobs().row(1)[kColChoiceCode].substr(0, 2), "03");
  EXPECT_EQ(f.session().job(0), sample[0]);
  EXPECT_EQ(f.session().job(2), sample[2]);

  // A category change applies its first preset to the row.
  f.setCategoryIndex(17);
  JobRow r = f.jobs().row(1);
  EXPECT_EQ(r[kColPresetKey], "1800");
  EXPECT_EQ(r[kColOutputName], "b.mp3");
  EXPECT_TRUE(outputOptionsFor(f.session().job(1)).DisableVideo);
  EXPECT_EQ(r[kColChoiceCode], advancedChoiceCode(selectedPositions(f.currentAdvancedLists())));

  // Setting the preset list's position raises its change even when unchanged.
  f.session().setPreset(1, {19, 0, {2, 2, 5, 2, 10, 0}});
  EXPECT_EQ(f.jobs().row(1)[kColOutputName], "b.mp3");  // preset 100 writes MP3 too
  EXPECT_EQ(f.jobs().row(1)[kColPresetKey], "2000");
  f.setPresetIndex(0);
  EXPECT_EQ(f.jobs().row(1)[kColPresetKey], "1800");
  EXPECT_EQ(f.jobs().row(1)[kColOutputName], "b.mp3");

  // The advanced lists raise theirs only when the shown text changes.
  QComboBox* const sampleRates = widget<QComboBox>(f, "bsSkinComboBox10");
  ASSERT_GT(sampleRates->count(), 2);
  const int shown = sampleRates->currentIndex();
  const int marker = shown == 1 ? 2 : 1;
  f.session().setAdvancedChoice(1, AdvancedSlot::SampleRate, marker);
  f.setAdvancedPosition(AdvancedSlot::SampleRate, shown);
  EXPECT_EQ(f.session().job(1).positions[static_cast<int>(AdvancedSlot::SampleRate)], marker);
  f.setAdvancedPosition(AdvancedSlot::SampleRate, shown == 0 ? 3 : 0);
  EXPECT_NE(f.session().job(1).positions[static_cast<int>(AdvancedSlot::SampleRate)], marker);
}

// The controls each command switches, by name; the advanced lists follow the
// settings where the preset offers them.
void expectControlsFollow(const TForm1& f, const CommandStates& states, const std::string& what) {
  SCOPED_TRACE(what);
  const std::pair<Command, std::vector<const char*>> controls[] = {
      {Command::Add, {"bsSkinMenuSpeedButton1", "Item111", "Item121", "N21", "N11111", "N2222", "N3331"}},
      {Command::Start, {"bsSkinButton2", "N7"}},
      {Command::Stop, {"bsSkinButton10", "N8"}},
      {Command::PauseButton, {"bsSkinButton11"}},
      {Command::PauseMenu, {"N10"}},
      {Command::ResumeButton, {"bsSkinButton12"}},
      {Command::ResumeMenu, {"N11"}},
      {Command::Remove, {"bsSkinButton7", "N13"}},
      {Command::Rename, {"bsSkinButton21", "N26"}},
      {Command::Clear, {"bsSkinButton8", "N14"}},
      {Command::Settings, {"bsSkinOfficeComboBox2", "bsSkinOfficeComboBox1", "bsSkinButton5"}},
      {Command::Clip, {"clipAction", "tracksAction"}},
  };
  for (const auto& [command, names] : controls)
    for (const char* name : names) EXPECT_EQ(enabled(f, name), states.on(command)) << name;
  EXPECT_EQ(shown(f, "bsSkinButton11"), states.shown(Command::PauseButton));
  EXPECT_EQ(shown(f, "bsSkinButton12"), states.shown(Command::ResumeButton));
  const AdvancedLists offered =
      advancedListsFor(presetNumber(widget<QComboBox>(f, "bsSkinOfficeComboBox2")->currentIndex(),
                                    widget<QComboBox>(f, "bsSkinOfficeComboBox1")->currentIndex()));
  for (int s = 0; s < kAdvancedSlotCount; ++s)
    EXPECT_EQ(advancedList(f, static_cast<AdvancedSlot>(s))->isEnabled(),
              states.on(Command::Settings) && offered[s].enabled)
        << s;
}

// The window shows what commandStates says, from start-up on, through a
// batch's changes and the hidden commands that lock the settings.
TEST(AppWindow, TheControlsFollowTheCommandStates) {
  FakeEngineProgram started;
  Program& p = started.program;
  TForm1& f = p.form1();
  expectControlsFollow(f, commandStates(CommandState{}), "start-up");

  f.setCategoryIndex(17);  // an audio preset: four advanced lists are not offered
  f.setHintVisible(false);
  ASSERT_FALSE(f.session().add("/media/a.mov", {17, 0, {0, 0, 0, 13, 5, 0}}, [](const std::string&) {}));
  f.selectRow(0);
  // The window's commands, each followed by the state the session says it is in.
  CommandTracker tracker;
  using C = CommandChange;
  const auto follow = [&](const char* what, std::initializer_list<CommandChange> changes) {
    for (const CommandChange change : changes) tracker.apply(change);
    EXPECT_EQ(f.session().commandState(1), tracker.state(true, 1)) << what;
    expectControlsFollow(f, commandStates(f.session().commandState(1)), what);
  };
  follow("added", {C::RowsAdded});
  f.bsSkinButton2Click();
  ASSERT_TRUE(f.working());
  follow("started", {C::Working});
  f.bsSkinButton11Click();
  follow("paused", {C::Paused});
  f.bsSkinButton10Click();
  follow("stopped", {C::Stopping, C::Stopped});
  f.bsSkinButton11Click();
  follow("paused after the stop", {C::Paused});
  f.bsSkinButton12Click();
  follow("resumed", {C::Resumed});
  f.Button22Click();
  tracker.lockSettings(true);
  follow("settings locked", {});
  f.Button23Click();
  tracker.lockSettings(false);
  follow("settings free", {});
  f.selectRow(-1);
  expectControlsFollow(f, commandStates(f.session().commandState(0)), "no row selected");
}

TEST(AppWindow, OptionsDialogOkStoresCancelOnlyCloses) {
  Program p;
  p.start();
  TForm5& o = p.form5();
  EXPECT_EQ(o.windowTitle(), QStringLiteral(u"选项"));
  EXPECT_FALSE(o.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(o.windowFlags() & Qt::WindowMinMaxButtonsHint);
  ASSERT_EQ(o.bsSkinComboBox2->count(), 19);
  EXPECT_EQ(o.bsSkinComboBox2->itemText(18), QStringLiteral("19"));
  EXPECT_EQ(o.bsSkinPageControl1->tabText(0), QStringLiteral(u"CPU设置"));
  EXPECT_EQ(o.bsSkinPageControl1->tabText(1), QStringLiteral(u"常规设置"));
  const QString firstFile = p.iniText();

  // Cancel: the controls stay in effect, the file keeps its values; the
  // preview switch reached the engine at once.
  p.dialogs.whileModal = [&o](QDialog&) {
    o.bsSkinCheckRadioBox8->click();
    o.bsSkinComboBox2->setCurrentIndex(7);
    o.bsSkinPageControl1->setCurrentIndex(1);
    o.bsSkinButton1->click();
  };
  action(p.form1(), "N24")->trigger();
  EXPECT_TRUE(p.form1().enginePreview());
  EXPECT_EQ(o.threadCount(), 8);
  EXPECT_EQ(p.iniText(), firstFile);

  // OK: the five keys are written; the page last left open is shown again.
  p.dialogs.whileModal = [&o](QDialog&) {
    EXPECT_EQ(o.bsSkinPageControl1->currentIndex(), 1);
    o.bsSkinCheckRadioBox5->click();
    o.bsSkinCheckRadioBox3->click();
    o.bsSkinCheckRadioBox10->click();
    o.bsSkinButton6->click();
  };
  widget<QToolButton>(p.form1(), "bsSkinButton19")->click();
  Settings s(p.places);
  EXPECT_EQ(s.read(SettingKey::ThreadCount), QStringLiteral("8"));
  EXPECT_EQ(s.read(SettingKey::AfterDone), QStringLiteral("3"));
  EXPECT_EQ(s.read(SettingKey::ShowPreview), QStringLiteral("1"));
  EXPECT_EQ(s.read(SettingKey::ThreadPriority), QStringLiteral("1"));
  EXPECT_EQ(s.read(SettingKey::OverwriteFile), QStringLiteral("0"));

  // The next start shows all of it again, the thread count included.
  p.windows = {};
  p.start();
  EXPECT_EQ(p.form5().state(), (OptionsState{8, 3, 1, 0, true}));
  EXPECT_TRUE(p.form1().enginePreview());
}

TEST(AppWindow, ClosingNeverAsksAndStopsTheEngine) {
  Program p;
  p.start();
  TForm1& f = p.form1();
  f.show();
  action(f, "N4")->trigger();
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(f.engineStopped());
  EXPECT_TRUE(p.dialogs.informations.empty());
  EXPECT_TRUE(p.dialogs.warnings.empty());
}

TEST(AppWindow, EngineLogLinesReachTheLogFromAnyThread) {
  Program p;
  p.start();
  std::thread worker([&] { p.form1().FFLoggerLog(3124, llWarning, "abc\n"); });
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(widget<QPlainTextEdit>(p.form1(), "mmoLog")->toPlainText().endsWith(QStringLiteral("#3124.4: abc")));
}

TEST(AppWindow, FailureInAnEventIsReportedAndTheProgramGoesOn) {
  struct Throwing : QObject {
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("磁盘已满");
      return QObject::event(e);
    }
  } target;
  auto* app = static_cast<VantoroApplication*>(qApp);
  std::vector<QString> reported;
  app->setReporter([&](const QString& m) { reported.push_back(m); });
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&target, &event);
  app->setReporter({});
  EXPECT_EQ(reported, std::vector<QString>{QStringLiteral(u"磁盘已满")});
}

TEST(AppWindow, OpenDialogFilterHasTheFortyTwoEntries) {
  Program p;
  p.start();
  const QString& text = p.form1().openDialogFilter;
  EXPECT_TRUE(text.endsWith(u'|'));
  const QStringList parts = text.split(u'|');
  ASSERT_EQ(parts.size(), 85);
  EXPECT_EQ(parts[0], QStringLiteral(u"所有文件格式 (*.*)"));
  EXPECT_EQ(parts[1], QStringLiteral("*.*"));
  EXPECT_EQ(parts[74], QStringLiteral(u"Flac无损压缩音频格式\u3000(*.flac)"));
  EXPECT_EQ(parts[83], QStringLiteral("*.aif; *.aiff"));

  const QStringList qt = qtNameFilters(text);
  ASSERT_EQ(qt.size(), 42);
  EXPECT_EQ(qt[4], QStringLiteral(u"AVI文件 (*.avi)"));
  EXPECT_EQ(qt[41], QStringLiteral(u"AIFF音频编码格式 (*.aif *.aiff)"));
  EXPECT_TRUE(qt[1].startsWith(QStringLiteral(u"支持的视频/音频文件格式 (*.AVI *.ASF")));
}

// Every control a user or a screen reader meets has a name.
// What a screen reader finds under `node`, shown now: the names, depth first.
QStringList shownNames(QAccessibleInterface* node, int depth = 0) {
  QStringList names;
  if (!node || depth > 40 || node->state().invisible) return names;
  names << node->text(QAccessible::Name);
  for (int i = 0; i < node->childCount(); ++i) names << shownNames(node->child(i), depth + 1);
  return names;
}

QAccessibleInterface* findNamed(QAccessibleInterface* node, const QString& name, int depth = 0) {
  if (!node || depth > 40) return nullptr;
  if (node->text(QAccessible::Name) == name) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QAccessibleInterface* found = findNamed(node->child(i), name, depth + 1)) return found;
  return nullptr;
}

// Closes whatever popup is open should a press run a nested event loop for
// it: without this such a press would never return here.
struct PopupCloser {
  PopupCloser() {
    timer.setInterval(200);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        closedOne = true;
      }
    });
    timer.start();
  }
  QTimer timer;
  bool closedOne = false;
};

// The popup menus and the rename box are in the window's accessibility tree
// while they are open, and pressing a menu's button returns with the menu open.
TEST(AppWindow, ScreenReadersReachThePopupMenusAndTheRenameBox) {
  FakeEngineProgram started;
  Program& p = started.program;
  TForm1& f = p.form1();
  f.show();
  QApplication::setActiveWindow(&f);
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&f);
  ASSERT_NE(window, nullptr);
  QMenu* const snapshotMenu = widget<QMenu>(f, "bsSkinPopupMenu2");
  const struct {
    QAbstractButton* button;
    QMenu* menu;
    QStringList entries;
  } menus[] = {
      {widget<QToolButton>(f, "bsSkinMenuSpeedButton1"),
       widget<QMenu>(f, "bsSkinPopupMenu1"),
       {QStringLiteral(u"添加一个文件"), QStringLiteral(u"添加多个文件"), QStringLiteral(u"添加整个目录")}},
      {widget<QToolButton>(f, "bsSkinButton23"),
       snapshotMenu,
       {QStringLiteral(u"打开快照目录"), QStringLiteral(u"设置快照目录"), QStringLiteral(u"快照保存类型")}},
  };
  for (const auto& m : menus) {
    for (const QString& action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}) {
      SCOPED_TRACE(m.button->objectName().toStdString() + " " + action.toStdString());
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(m.button);
      ASSERT_NE(button->actionInterface(), nullptr);
      EXPECT_TRUE(button->actionInterface()->actionNames().contains(action));
      {
        PopupCloser closer;
        button->actionInterface()->doAction(action);
        EXPECT_FALSE(closer.closedOne) << "the press returned only once its menu was closed";
      }
      ASSERT_TRUE(m.menu->isVisible());
      EXPECT_TRUE(button->state().expanded);
      const QStringList shown = shownNames(window);
      for (const QString& entry : m.entries) EXPECT_TRUE(shown.contains(entry)) << entry.toStdString();
      m.menu->hide();
      EXPECT_FALSE(shownNames(window).contains(m.entries[0]));
    }
  }

  // The snapshot menu's submenu of picture types, opened from its entry.
  widget<QToolButton>(f, "bsSkinButton23")->click();
  QAccessibleInterface* types =
      findNamed(QAccessible::queryAccessibleInterface(snapshotMenu), QStringLiteral(u"快照保存类型"));
  ASSERT_NE(types, nullptr);
  ASSERT_NE(types->actionInterface(), nullptr);
  types->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  const QStringList shown = shownNames(window);
  for (const char16_t* type : {u"BMP文件", u"JPG文件", u"GIF文件", u"PNG文件"})
    EXPECT_TRUE(shown.contains(QString::fromUtf16(type)));
  snapshotMenu->hide();

  // The rename box, while a rename runs.
  ASSERT_FALSE(f.session().add("/v/movie.avi", {0, 2, {2, 1, 2, 13, 5, 0}}, [](const std::string&) {}));
  f.selectRow(0);
  EXPECT_FALSE(shownNames(window).contains(QStringLiteral(u"输出文件名")));
  f.N26Click();
  QAccessibleInterface* box = findNamed(window, QStringLiteral(u"输出文件名"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->state().invisible);
  EXPECT_TRUE(box->state().focused);
  EXPECT_EQ(box->role(), QAccessible::EditableText);
  EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("movie"));
  // Over the output name's cell of the row.
  QTableView* const fileList = widget<QTableView>(f, "lvFiles");
  const QRect cell = fileList->visualRect(fileList->model()->index(0, kColOutputName));
  EXPECT_EQ(box->rect().topLeft(), fileList->viewport()->mapToGlobal(cell.topLeft()));
  widget<QLineEdit>(f, "edt")->setText(QStringLiteral("clip"));
  f.edtExit();
  EXPECT_EQ(f.jobs().row(0)[kColOutputName].rfind("clip.", 0), 0u);
  EXPECT_FALSE(shownNames(window).contains(QStringLiteral(u"输出文件名")));
}

// The main window's controls, as tests and screen readers find them by name.
// clang-format off
#define MAIN_WINDOW_CONTROLS(X) \
  X(MainMenu1) X(Item111) X(Item121) X(N21) X(N4) X(N16) X(N17) X(N13) X(N14) X(N26) X(N7) X(N8) X(N10) X(N11) \
  X(clipAction) X(tracksAction) X(rowMenu) X(N24) X(N23) X(N22) X(N15) X(N19) X(N5) X(bsSkinPopupMenu1) \
  X(N11111) X(N2222) X(N3331) X(bsSkinMenuSpeedButton1) X(bsSkinButton2) X(bsSkinButton10) X(bsSkinButton11) \
  X(bsSkinButton12) X(bsSkinButton19) X(bsSkinButton9) X(bsSkinPanel3) X(Panel6) X(bsSkinSlider1) \
  X(bsSkinButton13) X(bsSkinButton14) X(bsSkinButton15) X(bsSkinButton16) X(bsSkinButton20) X(bsSkinButton22) \
  X(bsSkinButton23) X(bsSkinPopupMenu2) X(jobGroup) X(lvFiles) X(bsSkinButton7) X(bsSkinButton8) \
  X(bsSkinButton4) X(bsSkinButton3) X(bsSkinButton21) X(bsSkinPanel5) X(overallLine) X(bsSkinPageControl1) \
  X(bsSkinOfficeComboBox2) X(bsSkinOfficeComboBox1) X(Video_OutPut_Folder_Edit) X(bsSkinButton5) \
  X(bsSkinButton6) X(bsSkinComboBox1) X(bsSkinComboBox2) X(bsSkinComboBox9) X(bsSkinComboBox3) \
  X(bsSkinComboBox10) X(bsSkinComboBox4) X(logWindow) X(mmoLog) X(edt) X(addProgress)

// Whether a control can be taken from the window as a member of its.
#define PUBLIC_MEMBER_CONCEPT(name) \
  template <class Window> concept public_##name = requires(Window& w) { w.name; };
MAIN_WINDOW_CONTROLS(PUBLIC_MEMBER_CONCEPT)
// clang-format on

// The window is reached through its commands; its controls only by name, each
// found once, none handed out as a member.
TEST(AppWindow, ControlsAreFoundByNameAndHandedOutByNone) {
  Program p;
  p.start();
  struct Control {
    const char* name;
    bool member;
  };
#define CONTROL_ROW(name) {#name, public_##name<TForm1>},
  const Control controls[] = {MAIN_WINDOW_CONTROLS(CONTROL_ROW)};
#undef CONTROL_ROW
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.member);
    widget<QObject>(p.form1(), c.name);
  }
}

TEST(AppWindow, EveryControlHasAnAccessibleName) {
  Program p;
  p.start();
  for (QWidget* window : std::initializer_list<QWidget*>{&p.form1(), p.windows.form2, p.windows.form5}) {
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
      if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w) &&
          !qobject_cast<QTableView*>(w) && !qobject_cast<QSlider*>(w))
        continue;
      if (w->objectName().startsWith(QLatin1String("qt_"))) continue;  // parts of Qt's own controls
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr);
      EXPECT_FALSE(w->accessibleName().isEmpty() && a->text(QAccessible::Name).isEmpty())
          << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
  }
  TForm1& f = p.form1();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(widget<QToolButton>(f, "bsSkinButton13"))->text(QAccessible::Name),
            QStringLiteral(u"播放"));
  // A list is named by its label (on Linux screen readers take it from the label relation).
  EXPECT_EQ(widget<QComboBox>(f, "bsSkinComboBox4")->accessibleName(), QStringLiteral(u"视频缩放："));
  const auto labels =
      QAccessible::queryAccessibleInterface(widget<QComboBox>(f, "bsSkinComboBox4"))->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->text(QAccessible::Name), QStringLiteral(u"视频缩放："));
  for (QAction* a : widget<QMenuBar>(f, "MainMenu1")->actions()) {
    for (QAction* entry : a->menu()->actions()) EXPECT_TRUE(entry->isSeparator() || !entry->text().isEmpty());
  }
  for (int c = 0; c < kJobRowColumnCount; ++c) {
    if (jobColumns()[c].width > 0)
      EXPECT_FALSE(widget<QTableView>(f, "lvFiles")->model()->headerData(c, Qt::Horizontal).toString().isEmpty());
  }
}

}  // namespace
}  // namespace vantoro::app::testing
