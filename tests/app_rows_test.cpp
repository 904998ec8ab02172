// Many rows at once in the main window's job list: a run of rows selected with
// Shift, a choice in the lists going to all of them, Delete and the other keys,
// the tooltips of what the window cuts short, and the choice a new row gets
// after a restart.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <optional>

#include "advanced_lists.h"
#include "app_fakes.h"
#include "app_widgets.h"
#include "catalogue.h"
#include "media_fixtures.h"
#include "office_combo.h"
#include "path_cell.h"
#include "row_edit.h"

namespace vantoro::app::testing {
namespace {

namespace fs = std::filesystem;

// Converts through UTF-8 so that paths and texts with non-Latin characters compare byte for byte
// with the job list's std::string cells.
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

const std::string& templateClip() {
  // The folder is a function-local static, so it and the clip inside it last for the whole test
  // run, and every test copies from the same file.
  static QTemporaryDir dir;
  // The lambda runs only on the first call. A failure to make the clip is reported as a non-fatal
  // test failure, and the path is still returned.
  static const std::string path = [] {
    const std::string p = utf8(dir.filePath(QStringLiteral("template.mp4")));
    // One second at 160 by 120 keeps each of the many copies small.
    testmedia::ClipSpec clipSpec;
    clipSpec.seconds = 1.0;
    clipSpec.width = 160;
    clipSpec.height = 120;
    const std::string error = testmedia::makeClip(p, clipSpec);
    if (!error.empty()) ADD_FAILURE() << error;
    return p;
  }();
  return path;
}

// The preset's position in the two lists, plus its number. A value of -1 in every field means no
// preset matched, which the ASSERT_GE checks catch.
struct Place {
  int category = -1;
  int preset = -1;
  int number = -1;
};

// Walks the categories and their presets in order and returns the first preset whose title ends
// with the given text. With no match, it returns the all -1 Place.
Place presetWithTitleEnding(std::string_view ending) {
  for (const Category& c : categories()) {
    for (const Preset& p : c.presets) {
      if (p.title.ends_with(ending)) return {c.index, p.index, p.number};
    }
  }
  return {};
}

// A program with its job list, on a settings folder that a second program may share.
class Rows : public ::testing::Test {
 protected:
  // The media and out folders are made before the program starts, so prepare points the output
  // field at a folder that exists.
  void SetUp() override {
    media = utf8(p.dir.filePath(QStringLiteral("media")));
    out = utf8(p.dir.filePath(QStringLiteral("out")));
    fs::create_directories(media);
    fs::create_directories(out);
    p.start();
    prepare(p);
  }

  // Shared by SetUp and the restart test, so a second program gets the same output folder. Showing
  // and activating the window lets the QTest mouse and key events reach the list.
  void prepare(Program& program) {
    TForm1& form = program.form1();
    widget<QLineEdit>(form, "Video_OutPut_Folder_Edit")->setText(QString::fromStdString(out));
    form.show();
    QApplication::setActiveWindow(&form);
  }

  TForm1& f() { return p.form1(); }
  QTableView* list(TForm1& form) { return widget<QTableView>(form, "lvFiles"); }

  // Files named a.mp4, b.mp4, ... in list order.
  void addFiles(Program& program, int count) {
    QStringList files;
    for (int i = count - 1; i >= 0; --i) {  // the last file chosen becomes the first row
      // Each copy gets its own letter. For example, count 3 queues c, b, a in that order, so the
      // rows read a, b, c.
      const fs::path path = fs::path(media) / (std::string(1, static_cast<char>('a' + i)) + ".mp4");
      fs::copy_file(templateClip(), path, fs::copy_options::overwrite_existing);
      files << QString::fromStdString(path.string());
    }
    // The fake dialogs hand this list to the next file request, which Button8Click makes. The
    // assert returns only from this helper, not from the calling test.
    program.dialogs.nextFiles = files;
    program.form1().Button8Click();
    ASSERT_EQ(program.form1().jobs().count(), count);
  }

  // A click on a row as the mouse gives it, with the keys held.
  void clickRow(TForm1& form, int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QTableView* view = list(form);
    // Clicks the centre of the row's input cell, so the view's own Shift and Ctrl selection rules
    // apply as they would for a real user.
    const QRect cell = view->visualRect(view->model()->index(row, kColInput));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, cell.center());
  }

  // The user picks a category and a preset in the lists, as a click in them does.
  void userChooses(TForm1& form, Place place) {
    ASSERT_GE(place.category, 0);
    auto* categoryList = widget<OfficeComboBox>(form, "bsSkinOfficeComboBox2");
    // setCurrentIndex alone does not emit activated. Emitting it by hand runs the window's handler
    // the way a user's pick would.
    categoryList->setCurrentIndex(place.category);
    emit categoryList->activated(place.category);
    // The category is set first, and the preset index is taken within that category.
    auto* presetList = widget<OfficeComboBox>(form, "bsSkinOfficeComboBox1");
    presetList->setCurrentIndex(place.preset);
    emit presetList->activated(place.preset);
  }

  // Reads the stored cell from the job model's row, not the text the view draws.
  std::string cell(TForm1& form, int row, int column) { return form.jobs().row(row)[column]; }
  // The code that the advanced lists stand for right now, built from their selected positions. Row
  // cells are compared against it.
  std::string shownCode(TForm1& form) { return advancedChoiceCode(selectedPositions(form.currentAdvancedLists())); }

  // p owns the settings folder, the fake dialogs and the window. SetUp fills in media and out.
  Program p;
  std::string media, out;
};

TEST_F(Rows, AShiftClickSelectsARunOfRowsAndAChoiceGoesToEachOfThem) {
  addFiles(p, 5);
  const Place mp4 = presetWithTitleEnding("(*.mp4)");
  const Place mp3 = presetWithTitleEnding("(*.mp3)");
  // Only mp3 is checked here, because userChooses already asserts mp4's category.
  ASSERT_GE(mp3.category, 0);
  // The fourth row has a preset of its own.
  clickRow(f(), 3);
  userChooses(f(), mp4);
  // The preset key is (category + 1) * 100 + preset. For example, category 2 with preset 5 gives
  // "305", and a row still on category 0, preset 0 reads "100".
  ASSERT_EQ(cell(f(), 3, kColPresetKey), std::to_string((mp4.category + 1) * 100 + mp4.preset));
  // Row 0 is kept whole to show that later choices leave rows outside the selection untouched.
  const JobRow untouched = f().jobs().row(0);

  clickRow(f(), 1);
  // The plain click on row 1 sets the anchor, and the Shift click on row 3 extends the selection
  // over rows 1 to 3.
  clickRow(f(), 3, Qt::ShiftModifier);
  EXPECT_EQ(f().selectedRows(), (std::vector<int>{1, 2, 3}));
  // The lists show the current row, the one clicked last; bringing its
  // choices back changed none of the other selected rows.
  EXPECT_EQ(f().selectedRow(), 3);
  EXPECT_EQ(widget<OfficeComboBox>(f(), "bsSkinOfficeComboBox1")->currentIndex(), mp4.preset);
  // Rows 1 and 2 keep the default key and c.avi, the default name for c.mp4. So filling the lists
  // from row 3 wrote nothing into them.
  EXPECT_EQ(cell(f(), 1, kColPresetKey), "100");
  EXPECT_EQ(cell(f(), 2, kColPresetKey), "100");
  EXPECT_EQ(cell(f(), 2, kColOutputName), "c.avi");

  // This pick is a user's choice, so it goes to every selected row and not only the current one.
  userChooses(f(), mp3);
  const std::string key = std::to_string((mp3.category + 1) * 100 + mp3.preset);
  for (int r : {1, 2, 3}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cell(f(), r, kColPresetKey), key);
    // Each selected row takes the same choice code that the lists now show.
    EXPECT_EQ(cell(f(), r, kColChoiceCode), shownCode(f()));
    EXPECT_EQ(fs::path(cell(f(), r, kColOutputName)).extension(), ".mp3");
  }
  // Row 0 and row 4 sit just outside the run and must be unchanged. The selection must also
  // survive the pick.
  EXPECT_EQ(f().jobs().row(0), untouched);
  EXPECT_EQ(cell(f(), 4, kColPresetKey), "100");
  EXPECT_EQ(f().selectedRows(), (std::vector<int>{1, 2, 3}));

  // An advanced entry picked in its list goes to the three rows as well.
  QComboBox* rates = widget<QComboBox>(f(), "bsSkinComboBox10");
  // Picks whichever of the first two entries is not current. setCurrentIndex then always changes
  // the index and sends its change signal.
  const int other = rates->currentIndex() == 0 ? 1 : 0;
  rates->setCurrentIndex(other);
  const std::string rate = utf8(rates->currentText());
  // Only setCurrentIndex is called here, with no activated signal, and the value still has to
  // reach all three rows.
  for (int r : {1, 2, 3}) EXPECT_EQ(cell(f(), r, kColSampleRate), rate) << r;
  EXPECT_NE(cell(f(), 4, kColSampleRate), rate);
  // None of these picks may bring up an information box.
  EXPECT_TRUE(p.dialogs.informations.empty());
}

TEST_F(Rows, DeleteF2AndCtrlAActOnTheListButNotInAnEditBox) {
  // The keys are shown in the menus.
  const std::pair<const char*, QKeySequence> keys[] = {
      {"N13", QKeySequence(Qt::Key_Delete)},           {"N26", QKeySequence(Qt::Key_F2)},
      {"Item111", QKeySequence(Qt::CTRL | Qt::Key_O)}, {"selectAllAction", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {"N22", QKeySequence(Qt::CTRL | Qt::Key_L)},     {"N4", QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  // Each action is found by object name. The name is streamed so that a failing line says which
  // action it was.
  for (const auto& [name, key] : keys) EXPECT_EQ(action(f(), name)->shortcut(), key) << name;

  addFiles(p, 4);
  QTableView* view = list(f());
  clickRow(f(), 0);
  // The Ctrl click adds row 2 without clearing row 0, which leaves a selection with a gap.
  clickRow(f(), 2, Qt::ControlModifier);
  ASSERT_EQ(f().selectedRows(), (std::vector<int>{0, 2}));
  // The key events below are sent to the view, and the click must have given it focus so that they
  // reach the list's actions.
  ASSERT_TRUE(view->hasFocus());
  QTest::keyClick(view, Qt::Key_Delete);
  ASSERT_EQ(f().jobs().count(), 2);
  // Rows a and c are gone, and b and d move up to rows 0 and 1. The engine also drops to two
  // tasks.
  EXPECT_EQ(fs::path(cell(f(), 0, kColInput)).filename(), "b.mp4");
  EXPECT_EQ(fs::path(cell(f(), 1, kColInput)).filename(), "d.mp4");
  EXPECT_EQ(p.engine->TaskCount(), 2);

  // F2 opens the rename box of the current row; Delete and Ctrl+A there edit the name.
  clickRow(f(), 1);
  // F2 opens the editor on the current row, row 1, which is d.mp4.
  QTest::keyClick(view, Qt::Key_F2);
  QLineEdit* box = widget<QLineEdit>(f(), "edt");
  ASSERT_TRUE(box->isVisible());
  ASSERT_TRUE(box->hasFocus());
  // The box holds the base name only, without the extension.
  EXPECT_EQ(box->text(), QStringLiteral("d"));
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  // Ctrl+A and Delete edited the text in the box. The list keeps its two rows and its selection,
  // so the shortcuts did not reach the list's actions.
  EXPECT_EQ(box->text(), QString());
  EXPECT_EQ(f().jobs().count(), 2);
  EXPECT_EQ(f().selectedRows(), (std::vector<int>{1}));
  // Escape leaves the box before focus goes back to the list.
  QTest::keyClick(box, Qt::Key_Escape);

  // Ctrl+A on the list takes every row; Delete then empties it.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  // With focus on the list, Ctrl+A selects every row.
  EXPECT_EQ(f().selectedRows(), (std::vector<int>{0, 1}));
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(f().jobs().count(), 0);
  // An empty list shows bsSkinPanel5.
  EXPECT_TRUE(widget<QLabel>(f(), "bsSkinPanel5")->isVisible());
  // With nothing selected, the message says so.
  addFiles(p, 1);
  // The new row is deselected, so Delete finds nothing to remove.
  view->clearSelection();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(f().jobs().count(), 1);
  // Exactly one information message is recorded, and the row stays.
  EXPECT_EQ(p.dialogs.informations, (std::vector<QString>{QStringLiteral(u"请先选择您需要删除的项目！")}));
}

TEST_F(Rows, TooltipsShowWhatTheWindowCutsShort) {
  addFiles(p, 1);
  QTableView* view = list(f());
  // Other cells are cut in the middle. The input column has its own delegate, tested below.
  EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
  EXPECT_NE(dynamic_cast<PathCellDelegate*>(view->itemDelegateForColumn(kColInput)), nullptr);
  // The input cell's tooltip gives the whole stored path, so a shortened cell can still be read in
  // full.
  EXPECT_EQ(view->model()->index(0, kColInput).data(Qt::ToolTipRole).toString(),
            QString::fromStdString(cell(f(), 0, kColInput)));
  // The folder field's tooltip shows the folder with the platform's separators.
  EXPECT_EQ(widget<QLineEdit>(f(), "Video_OutPut_Folder_Edit")->toolTip(),
            QDir::toNativeSeparators(QString::fromStdString(out)));
  auto* presets = widget<OfficeComboBox>(f(), "bsSkinOfficeComboBox1");
  for (int i = 0; i < presets->count(); ++i) {
    // The item tooltip must contain the description. The next check keeps this from passing on an
    // empty description, which every string contains.
    EXPECT_TRUE(presets->itemData(i, Qt::ToolTipRole).toString().contains(presets->description(i))) << i;
    EXPECT_FALSE(presets->description(i).isEmpty()) << i;
  }
  // The list's own tooltip follows the current item's description.
  EXPECT_TRUE(presets->toolTip().contains(presets->description(presets->currentIndex())));
  for (const char* name : {"bsSkinButton2", "bsSkinButton10", "bsSkinButton11", "bsSkinButton12"}) {
    const auto* button = widget<QToolButton>(f(), name);
    EXPECT_FALSE(button->toolTip().isEmpty()) << name;
    // A tooltip that only repeats the button's text would add nothing, so it must differ.
    EXPECT_NE(button->toolTip(), button->text()) << name;
  }
}

TEST(PathCell, ALongPathGivesUpItsFolderBeforeItsFileName) {
  // Widths are measured with the application font, the same metrics that elidedPath receives.
  const QFontMetrics metrics(QApplication::font());
  // Chinese characters are wider than Latin ones, so every case width below comes from measured
  // widths, not character counts.
  const QString path = QStringLiteral(u"/home/me/视频/某部剧集/第一季/集 01.mp4");
  const QString name = QStringLiteral(u"集 01.mp4");
  const int full = metrics.horizontalAdvance(path);
  const int nameOnly = metrics.horizontalAdvance(name);
  // U+2026 is the single-character horizontal ellipsis.
  const QString ellipsis(QChar(0x2026));
  struct Case {
    const char* what;
    int width;
    bool whole, keepsName;
  };
  // Widths in order: the whole path; the name plus room for a short prefix with an ellipsis; the
  // name plus one pixel; and half the name's width, too narrow even for the name.
  const Case cases[] = {
      {"room for all", full, true, true},
      {"room for a part of the folder", nameOnly + metrics.horizontalAdvance(QStringLiteral(u"/home/me…/")), false, true},
      {"room for the name alone", nameOnly + 1, false, true},
      {"not even for the name", nameOnly / 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = elidedPath(path, metrics, c.width);
    // Whatever is shown must fit the given width.
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
    EXPECT_EQ(shown == path, c.whole) << shown.toStdString();
    EXPECT_EQ(shown.endsWith(name), c.keepsName) << shown.toStdString();
    // Any shortened result other than the bare name must carry the ellipsis.
    if (!c.whole && shown != name) EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
  }
  // A backslash path keeps its file name together with the separator in front of it.
  EXPECT_TRUE(elidedPath(QStringLiteral(u"C:\\影片\\很长的文件夹名字\\b.mkv"), metrics, nameOnly + 20).endsWith(u"\\b.mkv"));
}

TEST_F(Rows, ARestartOffersTheLastChoiceForANewRow) {
  const Place mp4 = presetWithTitleEnding("(*.mp4)");
  userChooses(f(), mp4);
  QComboBox* resolutions = widget<QComboBox>(f(), "bsSkinComboBox1");
  ASSERT_GT(resolutions->count(), 3);
  // Index 3 is not the default, so it shows whether the resolution itself was kept. The ASSERT_GT
  // makes sure the entry exists.
  resolutions->setCurrentIndex(3);
  const std::string code = shownCode(f());
  const QString resolution = resolutions->currentText();
  // Bringing a row's own choices back into the lists is no choice of the user's.
  addFiles(p, 1);
  // The settings text after adding a row is the reference for every later comparison.
  const QString kept = p.iniText();
  // The kept choice is stored as the preset's number, not as its list positions.
  EXPECT_TRUE(kept.contains(QStringLiteral("[LastChoice]\nPreset=%1\n").arg(mp4.number)));
  f().selectRow(0);
  // Selecting a row and setting the category in code are not user picks, so the settings text must
  // not change.
  f().setCategoryIndex(0);
  EXPECT_EQ(p.iniText(), kept);
  // The first window is destroyed before a second program opens the same settings.
  p.windows.form1.reset();

  Program again;
  // Sharing places points the second program at the same settings files.
  again.places = p.places;
  again.start();
  prepare(again);
  TForm1& g = again.form1();
  EXPECT_EQ(again.iniText(), kept);  // starting writes none of it
  // The lists open on the kept category, preset and resolution.
  EXPECT_EQ(widget<OfficeComboBox>(g, "bsSkinOfficeComboBox2")->currentIndex(), mp4.category);
  EXPECT_EQ(widget<OfficeComboBox>(g, "bsSkinOfficeComboBox1")->currentIndex(), mp4.preset);
  EXPECT_EQ(widget<QComboBox>(g, "bsSkinComboBox1")->currentText(), resolution);
  addFiles(again, 1);
  // A row added after the restart takes the kept key, choice code and frame size.
  EXPECT_EQ(cell(g, 0, kColPresetKey), std::to_string((mp4.category + 1) * 100 + mp4.preset));
  EXPECT_EQ(cell(g, 0, kColChoiceCode), code);
  EXPECT_EQ(cell(g, 0, kColFrameSize), utf8(resolution));
  EXPECT_TRUE(again.dialogs.informations.empty());
}

// The first hardware category's first preset, and an encoder that serves it.
std::optional<std::pair<int, std::string>> hardwarePreset() {
  // Skips categories that need no hardware or have no presets. For each remaining one, it tries
  // each hardware encoder name alone until categoryShown accepts one.
  for (const Category& c : categories()) {
    if (!c.needsHardware || c.presets.empty()) continue;
    for (const std::string& name : hardwareEncoderNames()) {
      const std::vector<std::string> opened{name};
      // Returns the first preset's number together with the encoder that makes its category shown.
      if (categoryShown(c, opened)) return std::pair<int, std::string>(c.presets.front().number, name);
    }
  }
  // No hardware category can be shown with any single encoder.
  return std::nullopt;
}

TEST(RowsStart, AFirstStartIsTheDefaultAndAKeptChoiceNotOfferedFallsBackQuietly) {
  const std::optional<std::pair<int, std::string>> hardware = hardwarePreset();
  // Every case below needs a hardware preset, so the test stops without one.
  ASSERT_TRUE(hardware);
  struct Case {
    const char* what;
    std::optional<QString> section;  // nothing: no file at all
    bool logged;
    std::vector<std::string> encoders;  // what the probe then finds
  };
  // Only the last two cases name a well-formed preset number that cannot be offered, so only they
  // expect the log line.
  const Case cases[] = {
      {"first start", std::nullopt, false, {}},
      {"no section", QString(), false, {}},
      {"not a number", QStringLiteral("[LastChoice]\nPreset=x1\n"), false, {}},
      {"no such preset", QStringLiteral("[LastChoice]\nPreset=9999\n"), true, {}},
      {"no such hardware", QStringLiteral("[LastChoice]\nPreset=%1\n").arg(hardware->first), true, {}},
  };
  // Every case must end on the lists of category 0, preset 0.
  const AdvancedLists defaults = advancedListsFor(presetNumber(0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second argument says whether a settings file is written at all, so "first start" has no
    // file while "no section" has an empty one.
    Program p(c.section.value_or(QString()), c.section.has_value());
    p.start();
    // The probe's result arrives after start. These cases pass an empty list, so no hardware
    // category is offered.
    p.form1().hardwareEncodersFound(c.encoders);
    EXPECT_EQ(widget<OfficeComboBox>(p.form1(), "bsSkinOfficeComboBox2")->currentIndex(), 0);
    EXPECT_EQ(widget<OfficeComboBox>(p.form1(), "bsSkinOfficeComboBox1")->currentIndex(), 0);
    EXPECT_EQ(p.form1().currentAdvancedLists(), defaults);
    EXPECT_TRUE(p.dialogs.informations.empty());
    EXPECT_TRUE(p.dialogs.errors.empty());
    // The fallback is logged only in the flagged cases, and no case opens an information or error
    // box.
    const QString log = widget<QPlainTextEdit>(p.form1(), "mmoLog")->toPlainText();
    EXPECT_EQ(log.contains(QStringLiteral(u"使用默认的输出格式")), c.logged) << log.toStdString();
  }

  // A hardware category comes back once the probe has found its encoder.
  Program p(QStringLiteral("[LastChoice]\nPreset=%1\n").arg(hardware->first), true);
  p.start();
  // With the matching encoder found after start, the kept hardware preset comes back.
  p.form1().hardwareEncodersFound({hardware->second});
  const Preset* preset = presetByNumber(hardware->first);
  // presetNumber turns the two list positions back into a preset number, which must be the kept
  // one.
  EXPECT_EQ(presetNumber(widget<OfficeComboBox>(p.form1(), "bsSkinOfficeComboBox2")->currentIndex(),
                         widget<OfficeComboBox>(p.form1(), "bsSkinOfficeComboBox1")->currentIndex()),
            preset->number);
}

}  // namespace
}  // namespace vantoro::app::testing
