// What the window tells the desktop at the end of a batch, and the log window:
// its buttons, Escape, and the lines of one file.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <thread>

#include "app_run_window.h"
#include "ff_logger.h"

namespace vantoro::app::testing {
namespace {

// ---------------------------------------------------------------- the notification

TEST_F(RunTest, ABatchEndTellsTheDesktopHowItWentBesideTheCompletionAction) {
  // Each case gives one flag per row (true when that row's task finishes), whether the user stops
  // the batch, and the one summary the notification must carry; a null summary means the desktop
  // is told nothing.
  struct Case {
    const char* what;
    std::vector<bool> converts;  // each row's task: finished, or failed
    bool stopped;
    const char* summary;  // nullptr: nothing is told
  };
  const Case cases[] = {
      {"all converted", {true, true, true}, false, "转换完成：3 个文件"},
      {"one failed", {true, false, true}, false, "转换结束：2 个成功，1 个失败"},
      {"all failed", {false, false}, false, "转换结束：0 个成功，2 个失败"},
      {"stopped by the user", {true, true}, true, nullptr},
  };
  // Set once for all cases, so every case that announces its end also checks that opening the
  // output folder still happens beside the notice.
  setAfterDone(kOpenFolder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty list and a fresh FakePlatform, so notices and folders from
    // earlier cases cannot count toward this case's size checks.
    form().btnClearClick();
    platform() = FakePlatform{};
    for (size_t i = 0; i < c.converts.size(); ++i) addRow(clips().longClip);
    // One thread per row lets every row's task run at once, so fake->end can end them by index in
    // any order.
    setThreads(static_cast<int>(c.converts.size()));
    form().bsSkinButton2Click();
    ASSERT_TRUE(form().working());
    fake->startTasks();
    // One task ends before the stop, yet no notice may follow: a batch the user stops is not
    // announced, even partly.
    if (c.stopped) {
      fake->end(0, true);
      form().btnStopClick();
    } else {
      // Only a failing row gets a message and TFailureKind::Damaged; for {true, false, true} that
      // is 2 successes and 1 failure, the counts the expected summary names.
      for (size_t i = 0; i < c.converts.size(); ++i)
        fake->end(static_cast<int>(i), c.converts[i], c.converts[i] ? "" : "无法读出", TFailureKind::Damaged);
    }
    ASSERT_TRUE(waitUntil([&] { return !form().working(); }));
    settle(50);
    if (!c.summary) {
      EXPECT_TRUE(platform().notices.empty());
      continue;
    }
    ASSERT_EQ(platform().notices.size(), 1u);
    const CompletionNotice& told = platform().notices[0];
    EXPECT_EQ(told.summary, QString::fromUtf8(c.summary));
    // The notice names the output folder twice: as its folder and inside its body text.
    EXPECT_EQ(told.folder, out);
    EXPECT_TRUE(told.body.contains(out));
    EXPECT_EQ(platform().folders, std::vector<QString>{out}) << "the completion action runs as before";
  }
}

// ---------------------------------------------------------------- the log window

class LogWindowTest : public RunTest {
 protected:
  QPlainTextEdit* memo() { return widget<QPlainTextEdit>(form(), "mmoLog"); }
  QWidget* window() { return widget<QWidget>(form(), "logWindow"); }
  void click(const char* name) { widget<QPushButton>(form(), name)->click(); }
  // A line from an engine thread, as the logger hands it on.
  void logFromWorker(const std::string& message, int taskId) {
    // The thread is joined before logFromWorker returns, so the by-reference capture of message
    // and taskId stays valid while FFLoggerLog is called off the GUI thread.
    std::thread([&] {
      engine::TLogEntry entry;
      entry.threadId = 3124;
      entry.level = llWarning;
      entry.message = message;
      entry.taskId = taskId;
      form().FFLoggerLog(entry);
    }).join();
    settle(20);
  }
  // SkipEmptyParts drops blank lines, so an empty memo gives an empty list rather than one empty
  // string.
  QStringList shownLines() { return memo()->toPlainText().split(u'\n', Qt::SkipEmptyParts); }
};

TEST_F(LogWindowTest, ItsButtonsCopySaveAndClearWhatItShowsAndEscapeClosesIt) {
  form().appendLog(QStringLiteral(u"添加文件：a.mkv"));
  logFromWorker("【a.mkv · 任务 4】mp4: moov atom not found", 4);
  action(form(), "N22")->trigger();
  ASSERT_TRUE(window()->isVisible());
  EXPECT_TRUE(window()->isWindow());
  EXPECT_EQ(window()->windowTitle(), QStringLiteral(u"日志"));
  // The appendLog line shows as given, while the worker line gains a "#3124." prefix led by its
  // threadId; the later line with taskId -1 gets the same "#3124.4: " prefix, so the number after
  // the dot does not come from the task.
  const QString all = QStringLiteral(u"添加文件：a.mkv\n#3124.4: 【a.mkv · 任务 4】mp4: moov atom not found");
  EXPECT_EQ(memo()->toPlainText(), all);

  // Clearing first keeps an earlier clipboard text from passing the check.
  QApplication::clipboard()->clear();
  click("logCopyButton");
  EXPECT_EQ(QApplication::clipboard()->text(), all);

  const QString saved = program.dir.filePath(QStringLiteral(u"日志 保存.txt"));
  dialogs().nextSaveFile = saved;
  click("logSaveButton");
  ASSERT_EQ(dialogs().saveTitles.size(), 1u);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The saved file ends each line with a newline, including the last one.
  EXPECT_EQ(QString::fromUtf8(file.readAll()), all + u'\n');
  file.close();
  // Cancelled: nothing written, nothing said.
  dialogs().nextSaveFile.clear();
  // The file is removed before the cancelled save, so its absence afterwards shows nothing was
  // written.
  QFile::remove(saved);
  click("logSaveButton");
  EXPECT_FALSE(QFile::exists(saved));
  // A file that cannot be written is said in a box.
  dialogs().nextSaveFile = program.dir.filePath(QStringLiteral("no/such/folder/log.txt"));
  click("logSaveButton");
  ASSERT_EQ(dialogs().warnings.size(), 1u);
  EXPECT_TRUE(dialogs().warnings[0].startsWith(QStringLiteral(u"无法保存日志文件：")));

  // After Clear, lines still arrive: the memo shows only the one logged afterwards.
  click("logClearButton");
  EXPECT_EQ(memo()->toPlainText(), QString());
  logFromWorker("after", -1);
  EXPECT_EQ(shownLines(), QStringList{QStringLiteral("#3124.4: after")});

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape goes to the memo, yet it closes the whole log window.
  QApplication::sendEvent(memo(), &escape);
  EXPECT_FALSE(window()->isVisible());
}

TEST_F(LogWindowTest, TheRowMenuShowsOnlyThatFilesLinesAlsoAfterTheBatch) {
  addRow(clips().longClip);
  addRow(clips().shortClip);
  form().appendLog(QStringLiteral("no task"));
  setThreads(2);
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  // Task ids are read while the batch runs; they become -1 once it ends, so the filter used after
  // the batch cannot rest on the jobs' current taskId.
  const int first = form().session().job(0).taskId, second = form().session().job(1).taskId;
  ASSERT_GE(first, 0);
  logFromWorker("【long.mkv · 任务 " + std::to_string(first) + "】mpeg4: one", first);
  logFromWorker("【short.mkv · 任务 " + std::to_string(second) + "】mpeg4: two", second);
  logFromWorker("【long.mkv · 任务 " + std::to_string(first) + "】three", first);
  fake->runToEnd();
  ASSERT_TRUE(waitUntil([&] { return !form().working(); }));
  ASSERT_EQ(form().session().job(0).taskId, -1) << "the jobs have let go of the batch's tasks";

  QAction* const logOfRow = action(form(), "logOfRowAction");
  EXPECT_TRUE(widget<QMenu>(form(), "rowMenu")->actions().contains(logOfRow));
  EXPECT_EQ(logOfRow->text(), QStringLiteral(u"查看此文件的日志"));
  form().selectRow(0);
  logOfRow->trigger();
  ASSERT_TRUE(window()->isVisible());
  const QString firstTask = QString::number(first);
  EXPECT_EQ(shownLines(), (QStringList{QStringLiteral(u"#3124.4: 【long.mkv · 任务 %1】mpeg4: one").arg(firstTask),
                                       QStringLiteral(u"#3124.4: 【long.mkv · 任务 %1】three").arg(firstTask)}));
  EXPECT_TRUE(widget<QLabel>(form(), "logFilterLabel")->text().contains(QStringLiteral("long.mkv")));
  // A line of another file coming in meanwhile stays out of view.
  logFromWorker("【short.mkv · 任务 " + std::to_string(second) + "】later", second);
  EXPECT_EQ(shownLines().size(), 2);

  form().selectRow(1);
  logOfRow->trigger();
  // The two lines of short.mkv are "two" and the "later" line that came in while the other filter
  // was shown.
  EXPECT_EQ(shownLines().size(), 2);
  EXPECT_TRUE(shownLines().first().endsWith(QStringLiteral("mpeg4: two")));

  QPushButton* const showAll = widget<QPushButton>(form(), "logShowAllButton");
  ASSERT_TRUE(showAll->isVisible());
  showAll->click();
  // Showing everything hides both the button and the filter label.
  EXPECT_FALSE(showAll->isVisible());
  EXPECT_FALSE(widget<QLabel>(form(), "logFilterLabel")->isVisible());
  EXPECT_TRUE(shownLines().contains(QStringLiteral("no task")));
  // Four worker lines in all: one, two, three and later; the line without a task also comes back.
  EXPECT_EQ(shownLines().filter(QStringLiteral("#3124.4")).size(), 4);
  window()->close();
}

}  // namespace
}  // namespace vantoro::app::testing
