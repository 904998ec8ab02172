// The main window as a screen reader and a Chinese desktop meet it: the
// overall line and the rows through the accessibility tree, Qt's own texts in
// Chinese, the file dialogs the platform offers, and the part dialog that
// stays open beside the preview. The fake engine plays the conversions.

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTranslator>
#include <filesystem>
#include <memory>
#include <vector>

#include "app_run_window.h"
#include "clip_dialog.h"
#include "clip_range.h"
#include "file_dialogs.h"
#include "job_table_model.h"
#include "open_filter.h"
#include "qt_translation.h"

namespace vantoro::app::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- the accessibility tree

// Whether `target` is found below `node` in the accessibility tree, as a screen reader walks it.
bool inTree(QAccessibleInterface* node, const QObject* target, int depth = 0) {
  // The depth limit of 12 ends the walk in a deep or looping tree; a target below that depth
  // counts as absent.
  if (node == nullptr || depth > 12) return false;
  if (node->object() == target) return true;
  for (int i = 0; i < node->childCount(); ++i)
    if (inTree(node->child(i), target, depth + 1)) return true;
  return false;
}

class AccessibleWindow : public RunTest {
 protected:
  // Looks the cell up the way a screen reader does, through the table view named lvFiles; it gives
  // nullptr when the view offers no accessible table interface.
  QAccessibleInterface* cell(int row, int column) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(widget<QTableView>(form(), "lvFiles"));
    if (table == nullptr || table->tableInterface() == nullptr) return nullptr;
    return table->tableInterface()->cellAt(row, column);
  }
  // Reads the jobs model directly, bypassing both the view and the accessibility layer.
  QVariant data(int row, int column, int role) { return form().jobs().data(form().jobs().index(row, column), role); }
};

TEST_F(AccessibleWindow, TheOverallLineGivesItsWholeTextAsItChanges) {
  addRows(clips().longClip, 2);
  form().show();
  QLabel* line = widget<QLabel>(form(), "overallLine");
  form().bsSkinButton2Click();
  // Clicking bsSkinButton2 starts the batch; everything below depends on the window being busy.
  ASSERT_TRUE(form().working());

  QAccessibleInterface* said = QAccessible::queryAccessibleInterface(line);
  ASSERT_NE(said, nullptr);
  EXPECT_TRUE(inTree(QAccessible::queryAccessibleInterface(&form()), line));
  // The Name stays fixed while the Description carries the changing text, separated by a
  // full-width space.
  EXPECT_EQ(said->text(QAccessible::Name), QStringLiteral(u"总进度"));  // what the line is
  EXPECT_TRUE(said->text(QAccessible::Description).startsWith(QStringLiteral(u"总进度 0%　已用 00:00:0")))
      << said->text(QAccessible::Description).toStdString();

  fake->startTasks();
  // There are two equal tasks, the first at 50% and the second not begun, so the overall figure is
  // (50 + 0) / 2 = 25%.
  fake->progress(0, 50);  // half of one of two equal tasks
  EXPECT_TRUE(said->text(QAccessible::Description).startsWith(QStringLiteral(u"总进度 25%　已用")))
      << said->text(QAccessible::Description).toStdString();
  // The Description must equal the label exactly, so a listener hears what is on screen.
  EXPECT_EQ(said->text(QAccessible::Description), line->text());
  form().hide();
}

TEST_F(AccessibleWindow, ProgressCellsSayTheirValueAndAFailedRowIsMarkedWithItsReason) {
  addRows(clips().longClip, 3);
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  // Records every dataChanged the model sends, to check later that the view was asked to repaint
  // the failed row.
  std::vector<std::pair<int, QList<int>>> changed;  // row and roles of each change the view is told
  QObject::connect(&form().jobs(), &QAbstractItemModel::dataChanged, &form(),
                   [&](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                     changed.emplace_back(from.row(), roles);
                   });
  // Row 0 succeeds after 42%, row 1 fails as not media after 7%, and row 2 never starts.
  fake->startTasks();
  fake->progress(0, 42);
  fake->end(0, true);
  fake->startTasks();
  fake->progress(1, 7);
  fake->end(1, false, "无法识别文件的格式", TFailureKind::NotMedia);
  ASSERT_EQ(column(1, kColProgress), "失败");

  struct Case {
    int row;
    QString name;  // the progress cell as a screen reader reads it
    bool failed;
  };
  const Case cases[] = {
      {0, QStringLiteral(u"转换进度 100%"), false},
      {1, QStringLiteral(u"转换进度 失败"), true},
      {2, QString(), false},  // waiting: nothing to say yet
  };
  // The failure reason is the progress cell's tooltip; a screen reader gets it as that cell's
  // Description and inside the first cell's Description.
  const QString reason = data(1, kColProgress, Qt::ToolTipRole).toString();
  ASSERT_FALSE(reason.isEmpty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    QAccessibleInterface* progress = cell(c.row, kColProgress);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->text(QAccessible::Name), c.name);
    EXPECT_EQ(progress->text(QAccessible::Description), c.failed ? reason : QString());
    QAccessibleInterface* first = cell(c.row, kColInput);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Description).contains(reason), c.failed);
    // Red text in every cell, and the mark before the file's name.
    for (int col : {kColInput, kColOutputName, kColProgress}) {
      const QVariant foreground = data(c.row, col, Qt::ForegroundRole);
      if (!c.failed) {
        // Rows that have not failed give no foreground, leaving the view's own colour.
        EXPECT_FALSE(foreground.isValid()) << col;
        continue;
      }
      const QColor colour = foreground.value<QBrush>().color();
      // Loose bounds on "red", so the exact shade can change without breaking the test.
      EXPECT_GT(colour.red(), 150) << col;
      EXPECT_LT(colour.green(), 80) << col;
    }
    const QIcon mark = data(c.row, kColInput, Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(!mark.isNull(), c.failed);
  }
  // Colour and mark must reach the view in a single dataChanged for row 1 that carries both roles.
  const bool viewTold = std::any_of(changed.begin(), changed.end(), [](const auto& change) {
    return change.first == 1 && change.second.contains(Qt::ForegroundRole) &&
           change.second.contains(Qt::DecorationRole);
  });
  EXPECT_TRUE(viewTold) << "the view repaints the failed row's colour and mark";

  // Converted again, the row loses its mark.
  ASSERT_TRUE(runToEnd());
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  EXPECT_FALSE(data(1, kColProgress, Qt::ForegroundRole).isValid());
  EXPECT_TRUE(data(1, kColInput, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(cell(1, kColProgress)->text(QAccessible::Description), QString());
}

// ---------------------------------------------------------------- Qt's own texts

// A caption without its accelerator ("撤消(&U)" → "撤消") and shortcut.
QString withoutAccelerator(QString text) {
  // Worked through: "撤消(&U)\tCtrl+Z" loses the shortcut after the tab, then the "(&U)" group,
  // giving "撤消"; a Latin "&Undo" only loses its ampersand.
  text = text.section(u'\t', 0, 0);
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  return text.remove(u'&');
}

bool hasLatinLetters(const QString& text) { return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))); }

// The buttons of a box with details, and the entries of an edit box's menu.
QStringList qtOwnTexts() {
  QStringList texts;
  // The four standard buttons, plus the detailed text that adds a show-details button.
  QMessageBox box(QMessageBox::Warning, QStringLiteral(u"提示"), QStringLiteral(u"正文"),
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  box.setDetailedText(QStringLiteral("engine words"));
  for (const QPushButton* b : box.findChildren<QPushButton*>()) texts << withoutAccelerator(b->text());
  QLineEdit edit(QStringLiteral("text"));
  // createStandardContextMenu hands the menu to the caller, so unique_ptr deletes it.
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  for (const QAction* a : menu->actions())
    if (!a->isSeparator()) texts << withoutAccelerator(a->text());
  return texts;
}

TEST(QtTranslation, StandardButtonsAndEditMenusReadInChineseWhenTheTranslationIsThere) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
    GTEST_SKIP() << "qtbase_zh_CN.qm is not installed (qt6-translations-l10n)";
  const QStringList before = qtOwnTexts();
  // Without Latin letters in the untranslated texts, the later check could pass without any
  // translation at all.
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), hasLatinLetters)) << "Qt's texts are English untranslated";

  QTranslator* translator = installQtTranslation(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr);
  const QStringList texts = qtOwnTexts();
  // The translator is removed and deleted here, so later tests see Qt's texts as before; the last
  // check confirms it.
  QCoreApplication::removeTranslator(translator);
  delete translator;

  // At least four buttons, the details button and the menu's entries.
  EXPECT_GE(texts.size(), 10);  // four buttons, the details button, the menu's entries
  for (const QString& text : texts) EXPECT_FALSE(hasLatinLetters(text)) << text.toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral(u"取消")));
  EXPECT_EQ(qtOwnTexts(), before);  // taken out again
}

TEST(QtTranslation, AMissingTranslationLeavesQtsTextsAndSaysWhatIsMissing) {
  QString missing;
  // The third argument receives the path of the file that was looked for.
  EXPECT_EQ(installQtTranslation(*QCoreApplication::instance(), QStringLiteral("/nonexistent/translations"), &missing),
            nullptr);
  EXPECT_TRUE(missing.contains(QStringLiteral("/nonexistent/translations/qtbase_zh_CN.qm"))) << missing.toStdString();
}

// ---------------------------------------------------------------- the platform's file dialogs

TEST(FileDialogs, ThePlatformsDialogIsUsedWhereThereIsOne) {
  QWidget parent;
  const std::unique_ptr<QFileDialog> files(
      makeOpenDialog(&parent, QStringLiteral(u"打开文件"), openDialogFilterText(), QFileDialog::ExistingFiles));
  const std::unique_ptr<QFileDialog> folder(makeFolderDialog(&parent, QStringLiteral(u"选择输出目录"), QString()));
  for (const QFileDialog* d : {files.get(), folder.get()}) {
    SCOPED_TRACE(d->windowTitle().toStdString());
    // The option that forbids a native dialog stays off, so the platform's dialog is used where
    // one exists.
    EXPECT_FALSE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->labelText(QFileDialog::Reject), QStringLiteral(u"取消"));
  }
  EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(files->nameFilters(), qtNameFilters(openDialogFilterText()));
  EXPECT_EQ(folder->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(folder->testOption(QFileDialog::ShowDirsOnly));
}

TEST(FileDialogs, QtsOwnDialogSaysTypesAndDatesInChinese) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  QFile(dir.filePath(QStringLiteral("a.mkv"))).open(QIODevice::WriteOnly);
  const std::unique_ptr<QFileDialog> dialog(
      makeOpenDialog(nullptr, QStringLiteral(u"打开文件"), openDialogFilterText(), QFileDialog::ExistingFiles));
  dialog->setDirectory(dir.path());
  QAbstractProxyModel* shown = dialog->proxyModel();
  // Only Qt's own widget dialog has a proxy model; the message names the offscreen platform as the
  // reason one is expected here.
  ASSERT_NE(shown, nullptr) << "no platform dialog offscreen: Qt's own, with its columns";
  auto* files = qobject_cast<QFileSystemModel*>(shown->sourceModel());
  ASSERT_NE(files, nullptr);
  // Maps a file through QFileSystemModel to its shown row and reads a column from it: 1 is the
  // size, 2 the type and 3 the date.
  const auto cell = [&](const char* name, int column) {
    const QModelIndex at = shown->mapFromSource(files->index(dir.filePath(QLatin1String(name))));
    return shown->index(at.row(), column, at.parent()).data().toString();
  };
  // QFileSystemModel fills its rows asynchronously; the test waits until both date cells have
  // text.
  ASSERT_TRUE(waitUntil([&] { return !cell("sub", 3).isEmpty() && !cell("a.mkv", 3).isEmpty(); }));
  EXPECT_EQ(cell("sub", 2), QStringLiteral(u"文件夹"));
  EXPECT_EQ(cell("a.mkv", 2), QStringLiteral(u"mkv 文件"));
  // The file was created empty, so its size reads 0 bytes.
  EXPECT_EQ(cell("a.mkv", 1), QStringLiteral(u"0 字节"));
  EXPECT_FALSE(hasLatinLetters(cell("a.mkv", 3))) << cell("a.mkv", 3).toStdString();
}

// ---------------------------------------------------------------- the part dialog beside the preview

class PartBesidePreview : public RunTest {
 protected:
  // Copies the short clip into the program's folder under each name, overwriting, and gives the
  // full paths.
  QStringList copies(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      const QString path = program.dir.filePath(name);
      fs::copy_file(clips().shortClip, path.toStdString(), fs::copy_options::overwrite_existing);
      paths << path;
    }
    return paths;
  }
  std::string fileOf(int row) { return fs::path(column(row, kColInput)).filename().string(); }
  TClipDialog* dialog() { return widget<TClipDialog>(form(), "clipDialog"); }
};

TEST_F(PartBesidePreview, ThePreviewMovesWhileThePartDialogIsOpenAndItsButtonsTakeTheNewPosition) {
  ASSERT_TRUE(form().addPaths(copies({"a.mkv", "b.mkv"})));
  form().selectRow(1);
  form().clipRangeClick();
  // The part dialog is modeless: it is recorded as such, and no modal one is opened.
  EXPECT_TRUE(dialogs().modals.empty());
  ASSERT_EQ(dialogs().modeless, (std::vector<QString>{QStringLiteral("clipDialog")}));
  ASSERT_TRUE(dialog()->isVisible());  // open, and the window goes on

  // Positions are in microseconds, so 250'000 shows as 00:00:00.250.
  form().FFPlayerPosition(250'000);  // the preview played on
  dialog()->startHereButton->click();
  form().FFPlayerPosition(750'000);
  dialog()->endHereButton->click();
  EXPECT_EQ(dialog()->startText(), QStringLiteral("00:00:00.250"));
  EXPECT_EQ(dialog()->endText(), QStringLiteral("00:00:00.750"));

  // Chosen again: the open one, as it is.
  form().clipRangeClick();
  // Choosing the part again reuses the open dialog; no second one is made.
  EXPECT_EQ(dialogs().modeless.size(), 1u);
  EXPECT_EQ(dialog()->startText(), QStringLiteral("00:00:00.250"));

  // Its row moves up; the part goes to its file all the same.
  form().selectRow(1);
  // bsSkinButton3Click moves the selected row up, so b.mkv becomes row 0 while the dialog stays
  // bound to its file.
  form().bsSkinButton3Click();
  ASSERT_EQ(fileOf(0), "b.mkv");
  dialog()->okButton->click();
  EXPECT_FALSE(dialog()->isVisible());
  // From 0.250 s to 0.750 s gives {250'000, 500'000}: a start and a length in microseconds.
  EXPECT_EQ(clipRangeOf(form().jobs().row(0)), (ClipRange{250'000, 500'000}));
  EXPECT_EQ(clipRangeOf(form().jobs().row(1)), std::nullopt);
}

TEST_F(PartBesidePreview, APartConfirmedWhileABatchRunsWaitsInTheDialogForItsEnd) {
  ASSERT_TRUE(form().addPaths(copies({"a.mkv"})));
  form().selectRow(0);
  form().clipRangeClick();
  // Typed in seconds.
  dialog()->startEdit->setText(QStringLiteral("0.5"));
  dialog()->endEdit->setText(QStringLiteral("1.5"));
  form().bsSkinButton2Click();  // the window is free: a batch starts
  ASSERT_TRUE(form().working());
  // OK during a batch gives one information box and leaves the dialog open with its text; no range
  // is set.
  dialog()->okButton->click();
  ASSERT_EQ(dialogs().informations.size(), 1u);
  EXPECT_TRUE(dialog()->isVisible());  // open again, with what was typed
  EXPECT_EQ(dialog()->startText(), QStringLiteral("0.5"));
  EXPECT_EQ(clipRangeOf(form().jobs().row(0)), std::nullopt);
  // With the batch ended, the same OK now applies 0.5 to 1.5 s as {500'000, 1'000'000}.
  form().bsSkinButton10Click();
  dialog()->okButton->click();
  EXPECT_FALSE(dialog()->isVisible());
  EXPECT_EQ(clipRangeOf(form().jobs().row(0)), (ClipRange{500'000, 1'000'000}));
}

TEST_F(PartBesidePreview, RemovingItsRowClosesThePartDialog) {
  ASSERT_TRUE(form().addPaths(copies({"a.mkv", "b.mkv"})));
  struct Case {
    const char* name;
    std::function<void(TForm1&)> remove;
  };
  const Case cases[] = {
      {"its row removed", [](TForm1& f) { f.btnRemoveClick(); }},
      {"the list emptied", [](TForm1& f) { f.btnClearClick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves a single row, so the second needs two rows again to select row 1.
    if (form().jobs().count() < 2) ASSERT_TRUE(form().addPaths(copies({"c.mkv", "d.mkv"})));
    form().selectRow(1);
    form().clipRangeClick();
    ASSERT_TRUE(dialog()->isVisible());
    dialog()->startEdit->setText(QStringLiteral("0.1"));
    c.remove(form());
    EXPECT_FALSE(dialog()->isVisible());
    // OK on the hidden dialog must set no range on any remaining row.
    dialog()->okButton->click();  // nothing left to take it
    for (int i = 0; i < form().jobs().count(); ++i) EXPECT_EQ(clipRangeOf(form().jobs().row(i)), std::nullopt);
    // Another one opens for the row chosen next.
    if (form().jobs().count() == 0) ASSERT_TRUE(form().addPaths(copies({"e.mkv"})));
    form().selectRow(0);
    form().clipRangeClick();
    EXPECT_TRUE(dialog()->isVisible());
    // Cancelled, so each case starts with no dialog open.
    dialog()->cancelButton->click();
  }
}

}  // namespace
}  // namespace vantoro::app::testing
