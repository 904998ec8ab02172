// The window around a batch: the saved list that survives a kill, the overall
// progress line, the one summary of failed files, the estimated sizes with the
// free-space question, and the part of a file to convert. The fake engine plays
// the conversions; dialogs and the desktop are fakes.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableView>
#include <QHeaderView>

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app_run_window.h"
#include "clip_dialog.h"
#include "clip_range.h"
#include "error_reporting.h"
#include "failure_summary.h"
#include "job_table_model.h"
#include "queue_file.h"
#include "user_messages.h"

namespace vantoro::app::testing {
namespace {

namespace fs = std::filesystem;

// Converts a QString to a std::string of its UTF-8 bytes, the form that std::filesystem, the
// queue-file functions and row columns take here.
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Copies of the shared clip under names of their own, so that rows tell apart.
QStringList copiesOfClip(const QTemporaryDir& dir, const QStringList& names) {
  // Each copy is made with overwrite_existing, so the same name can be copied again into the same
  // directory without the call throwing.
  QStringList paths;
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    fs::copy_file(clips().shortClip, utf8(path), fs::copy_options::overwrite_existing);
    paths << path;
  }
  return paths;
}

// Gives only the file name of each row's input, in row order, so the expected lists don't depend
// on the temporary directory.
std::vector<std::string> inputs(TForm1& form) {
  std::vector<std::string> names;
  for (int i = 0; i < form.jobs().count(); ++i)
    names.push_back(fs::path(form.jobs().row(i)[kColInput]).filename().string());
  return names;
}

// The saved list as the window last wrote it; empty when there is none.
std::vector<QueuedRow> savedRows(const QString& path) {
  // A missing or unreadable file gives no value, which becomes an empty vector, so waits can poll
  // before the first save.
  const auto read = readQueueFile(utf8(path));
  return read ? *read : std::vector<QueuedRow>{};
}

// Plays the user in the part dialog: the two times typed, then OK.
std::function<void(QDialog&)> typeClip(const QString& start, const QString& end) {
  return [start, end](QDialog& d) {
    // The cast holds only while the modal dialog being played is the part dialog; the callback is
    // installed just before clipRangeClick.
    auto& clip = static_cast<TClipDialog&>(d);
    clip.startEdit->setText(start);
    clip.endEdit->setText(end);
    clip.okButton->click();
  };
}

// Test fixture that names the window's list file and the job model, so the tests can poll the
// saved list and check rows.
class QueueWindow : public RunTest {
 protected:
  QString queuePath() const { return program.places.queueFile; }
  JobTableModel& jobs() { return form().jobs(); }
};

// ---------------------------------------------------------------- the saved list

// The first run, in a process of its own: four files added in the order given,
// a part set on the third, another preset on the fourth, a batch in which the
// first finishes and the second fails while the third runs; then it waits to be
// killed. The list goes where XDG_STATE_HOME says.
int runQueueChild(const QStringList& files) {
  RunWindow w;
  // Takes the path from queueFilePath() rather than the fixture's place, so the XDG_STATE_HOME the
  // parent set decides where the list lands.
  w.program.places.queueFile = QString::fromStdString(queueFilePath());
  w.setUp();
  TForm1& form = w.form();
  // Each early return uses its own exit code, 3, 4 or 5, so the parent's assertion message shows
  // which step failed.
  if (!form.addPaths(files) || form.jobs().count() != 4) return 3;
  // Row 2 is the third given file, "c.mkv"; it gets the part from 0.5 s to 1.5 s, later expected
  // as ClipRange{500000, 1000000}.
  form.selectRow(2);
  w.dialogs().whileModal = typeClip(QStringLiteral("00:00:00.500"), QStringLiteral("00:00:01.500"));
  form.clipRangeClick();
  form.selectRow(3);
  // Row 3, "a.mkv", gets preset index 2 so that its restored preset key differs from the others.
  form.setPresetIndex(2);
  form.bsSkinButton2Click();
  if (!form.working()) return 4;
  // Each startTasks() is followed by the fake's events for one row: row 0 ends well, row 1 fails
  // as not media, row 2 is left at 30%.
  w.fake->startTasks();
  w.fake->progress(0, 50);
  w.fake->end(0, true);
  w.fake->startTasks();
  w.fake->end(1, false, "无法识别文件的格式", TFailureKind::NotMedia);
  w.fake->startTasks();
  w.fake->progress(2, 30);
  // Saving isn't checked at once but polled, and "ready" goes out only once the file shows four
  // rows with the first done and the second failed.
  const bool saved = waitUntil([&] {
    const std::vector<QueuedRow> rows = savedRows(w.program.places.queueFile);
    return rows.size() == 4 && rows[0].status == QueuedStatus::Done && rows[1].status == QueuedStatus::Failed;
  });
  if (!saved) return 5;
  // The flush is needed because stdout to a pipe is buffered; without it the parent could wait its
  // full 60 s.
  std::printf("ready\n");
  std::fflush(stdout);
  while (true) waitUntil([] { return false; }, 1000);  // until killed
}

TEST(QueueAcrossProcesses, AKilledBatchIsOfferedBackWithTheRowsNotDone) {
  // Calls clips() first so the shared clip exists before it is copied into the test directory.
  clips();
  QTemporaryDir dir;
  // The names are given out of alphabetical order so that a restore sorting them would show in the
  // expected row order.
  const QStringList files = copiesOfClip(dir, {"d.mkv", "b.mkv", "c.mkv", "a.mkv"});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess child;
  child.setProcessEnvironment(environment);
  // Starts this same test binary again with "--queue-child"; main sends that flag to
  // runQueueChild, with the files as the remaining arguments.
  child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--queue-child")} + files);
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray said;
  ASSERT_TRUE(waitUntil(
      [&] {
        // Output is gathered across polls because "ready" can arrive split over reads; the wait
        // also ends if the child exits early.
        said += child.readAllStandardOutput();
        return said.contains("ready") || child.state() == QProcess::NotRunning;
      },
      60000));
  ASSERT_TRUE(said.contains("ready")) << "child ended with " << child.exitCode();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  // The child is killed with SIGKILL, so it gets no chance to clean up; the list it last wrote is
  // all that is left.
  ASSERT_TRUE(child.waitForFinished(10000));

  // With XDG_STATE_HOME pointed at "state", the child's list is expected at this path below it.
  const QString queue = dir.filePath(QStringLiteral("state/Vantoro/queue.json"));
  const std::vector<QueuedRow> left = savedRows(queue);
  ASSERT_EQ(left.size(), 4u);

  struct Case {
    const char* name;
    bool answer;
    std::vector<std::string> rows;
  };
  // Answering no restores nothing; answering yes brings back b, c and a, the rows that were not
  // done, while d, done in the child, is dropped.
  const Case cases[] = {{"否", false, {}}, {"是", true, {"b.mkv", "c.mkv", "a.mkv"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written again for each case because the "no" answer deletes it and a restore
    // rewrites it.
    ASSERT_TRUE(writeQueueFile(utf8(queue), left));
    RunWindow w;
    w.program.places.queueFile = queue;
    w.setUp();
    w.dialogs().answer = c.answer;
    bool settled = false;
    // The callback must have run by the time restoreSavedQueue returns, since settled is checked
    // on the next line with no wait.
    w.form().restoreSavedQueue([&] { settled = true; });
    EXPECT_TRUE(settled);
    ASSERT_EQ(w.dialogs().questions.size(), 1u);
    EXPECT_EQ(w.dialogs().questions[0], QStringLiteral(u"提示|上次的转换列表没有正常结束，要恢复吗？"));
    EXPECT_EQ(inputs(w.form()), c.rows);
    if (!c.answer) {
      EXPECT_FALSE(QFileInfo::exists(queue));
      continue;
    }
    // Each row back with its preset, choices, output name and part, waiting.
    for (int i = 0; i < 3; ++i) {
      const JobRow row = w.form().jobs().row(i);
      // Restored row i matches saved row i + 1, because saved row 0, the finished one, is not
      // restored.
      const QueuedRow& before = left[static_cast<size_t>(i + 1)];
      const std::optional<ClipRange> clip = clipRangeOf(row);
      // Rebuilds a saved row from the restored one using the old status, so the comparison checks
      // preset, choices, output name and part, everything but the status.
      const std::optional<QueuedRow> now =
          queuedRowFrom(row, before.status, clip ? clip->startUs : -1, clip ? clip->lengthUs : -1);
      ASSERT_TRUE(now.has_value()) << i;
      EXPECT_EQ(*now, before) << i;
    }
    // Restored row 1 is c.mkv, the third given file: the part 0.5–1.5 s is 500000 µs from the
    // start for 1000000 µs.
    EXPECT_EQ(clipRangeOf(w.form().jobs().row(1)), (ClipRange{500'000, 1'000'000}));
    // Row 2 is a.mkv, whose preset was changed in the child, so its key differs from b.mkv's.
    EXPECT_NE(w.form().jobs().row(2)[kColPresetKey], w.form().jobs().row(0)[kColPresetKey]);
    EXPECT_TRUE(w.dialogs().informations.empty());
    // The file now holds the restored list, all waiting.
    ASSERT_TRUE(waitUntil([&] { return savedRows(queue).size() == 3; }));
    // The failed row b.mkv also comes back as waiting, like the rest.
    for (const QueuedRow& r : savedRows(queue)) EXPECT_EQ(r.status, QueuedStatus::Waiting);
    w.tearDown();
  }
}

// Each step waits for the file rather than reading it at once, because saving follows list changes
// with a delay the test polls for.
TEST_F(QueueWindow, EveryChangeOfTheListIsSavedAndACleanExitRemovesIt) {
  const QStringList files = copiesOfClip(program.dir, {"one.mkv", "two.mkv"});
  ASSERT_TRUE(form().addPaths(files));
  ASSERT_TRUE(waitUntil([&] { return savedRows(queuePath()).size() == 2; }));
  form().selectRow(1);
  // Moving row 1 up puts "two.mkv" first, which the saved list must show.
  form().bsSkinButton3Click();  // up
  ASSERT_TRUE(waitUntil([&] { return fs::path(savedRows(queuePath())[0].inputPath).filename() == "two.mkv"; }));
  form().selectRow(0);
  form().bsSkinButton7Click();  // remove
  ASSERT_TRUE(waitUntil([&] { return savedRows(queuePath()).size() == 1; }));
  // Emptying the list removes the file instead of saving an empty list.
  form().bsSkinButton8Click();  // empty: nothing to keep
  ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(queuePath()); }));

  ASSERT_TRUE(form().addPaths(files));
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(queuePath()); }));
  form().close();
  // A normal close must remove the file at once, and the check after settle(50) shows no pending
  // save writes it again.
  EXPECT_FALSE(QFileInfo::exists(queuePath()));
  settle(50);  // no late write brings it back
  EXPECT_FALSE(QFileInfo::exists(queuePath()));
}

TEST_F(QueueWindow, ADamagedOrForeignListIsLoggedRemovedAndNotOffered) {
  // A list cut off mid-row, a JSON object without the expected fields, and bytes that are not JSON
  // all take the same path.
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"torn", QByteArray(R"({"format":"vantoro-queue","version":1,"rows":[{"input":"/a.mkv")")},
      {"foreign", QByteArray(R"({"hello":"world"})")},
      {"binary", QByteArray("\x00\xff\xfe garbage", 11)},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    QDir().mkpath(QFileInfo(queuePath()).path());
    QFile file(queuePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QPlainTextEdit* const logBox = widget<QPlainTextEdit>(form(), "mmoLog");
    // Occurrences of the path are counted before the restore, so that log lines from earlier cases
    // don't count.
    const qsizetype said = logBox->toPlainText().count(queuePath());
    bool settled = false;
    form().restoreSavedQueue([&] { settled = true; });
    EXPECT_TRUE(settled);
    EXPECT_TRUE(dialogs().questions.empty());
    EXPECT_FALSE(QFileInfo::exists(queuePath()));
    // Exactly one new log line names the path, and it is the last text in the log.
    EXPECT_EQ(logBox->toPlainText().count(queuePath()), said + 1);  // one log line
    EXPECT_TRUE(logBox->toPlainText().endsWith(queuePath()));
    EXPECT_EQ(form().jobs().count(), 0);
  }
}

TEST_F(QueueWindow, FilesGoneSinceAreListedInOneBox) {
  const QStringList files = copiesOfClip(program.dir, {"kept.mkv", "gone1.mkv", "gone2.mkv", "folder.mkv"});
  ASSERT_TRUE(form().addPaths(files));
  ASSERT_TRUE(waitUntil([&] { return savedRows(queuePath()).size() == 4; }));
  const std::vector<QueuedRow> saved = savedRows(queuePath());
  QFile::remove(files[1]);
  QFile::remove(files[2]);
  // A folder where a saved file was is no file gone: it is said what it is.
  QFile::remove(files[3]);
  ASSERT_TRUE(QDir().mkdir(files[3]));
  // Emptying the list removes the saved file, so the saved rows are written back before the
  // restore.
  form().bsSkinButton8Click();
  ASSERT_TRUE(writeQueueFile(utf8(queuePath()), saved));
  // Cleared so that the one box counted below comes from the restore alone.
  dialogs().informations.clear();
  form().restoreSavedQueue();
  // Only kept.mkv comes back; the two missing files and the folder are reported in a single box
  // rather than one box each.
  EXPECT_EQ(inputs(form()), (std::vector<std::string>{"kept.mkv"}));
  ASSERT_EQ(dialogs().informations.size(), 1u);
  EXPECT_TRUE(dialogs().informations[0].contains(QStringLiteral(u"gone1.mkv：文件不存在")));
  EXPECT_TRUE(dialogs().informations[0].contains(QStringLiteral(u"gone2.mkv：文件不存在")));
  EXPECT_TRUE(dialogs().informations[0].contains(QStringLiteral(u"folder.mkv：这是一个文件夹，不是文件")))
      << dialogs().informations[0].toStdString();
}

TEST_F(QueueWindow, ASavedNameThatIsNotUtf8IsRestoredByItsBytes) {
  const QStringList files = copiesOfClip(program.dir, {"plain.mkv"});
  ASSERT_TRUE(form().addPaths(files));
  ASSERT_TRUE(waitUntil([&] { return savedRows(queuePath()).size() == 1; }));
  std::vector<QueuedRow> saved = savedRows(queuePath());
  form().bsSkinButton8Click();
  // The same file under a name of bytes that are not UTF-8, as the list keeps it.
  const std::string renamed = utf8(program.dir.path()) + "/bad\xff\xfe.mkv";
  fs::rename(utf8(files[0]), renamed);
  // Makes sure the renamed file is deleted when the test ends, because the temporary directory was
  // created under the old name.
  const RemovedAtEnd removed{{renamed}};
  saved[0].inputPath = renamed;
  ASSERT_TRUE(writeQueueFile(utf8(queuePath()), saved));
  // Checks that writing and reading the list keeps the bytes before the window restores from it.
  ASSERT_EQ(savedRows(queuePath())[0].inputPath, renamed);

  form().restoreSavedQueue();
  EXPECT_TRUE(dialogs().informations.empty()) << dialogs().informations.front().toStdString();
  ASSERT_EQ(form().jobs().count(), 1);
  // The row's input column must hold exactly the same bytes, so the file opens under its real
  // name.
  EXPECT_EQ(form().jobs().row(0)[kColInput], renamed);
  ASSERT_TRUE(waitUntil([&] { return savedRows(queuePath()).size() == 1; }));
  // Saving the restored list again must keep the same bytes.
  EXPECT_EQ(savedRows(queuePath())[0].inputPath, renamed);
}

TEST_F(QueueWindow, AnOutputFolderTheSystemCannotUseStopsTheStartAndSaysWhy) {
  ASSERT_TRUE(form().addPaths(copiesOfClip(program.dir, {"one.mkv"})));
  const QString base = program.dir.filePath(QStringLiteral("long"));
  QString deep = base;
  // Twenty segments of 250 characters plus slashes add over 5000 bytes, more than the 4095-byte
  // path limit the message names.
  for (int i = 0; i < 20; ++i) deep += QStringLiteral("/") + QString(250, u'd');
  const struct {
    const char* name;
    QString folder;
    QString reason;
  } cases[] = {
      {"a path longer than the system takes", deep, QStringLiteral(u"路径超过 4095 字节")},
      {"a folder name longer than the system takes", base + QStringLiteral("/") + QString(300, u'n'),
       QStringLiteral(u"文件夹名超过 255 字节")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs().informations.clear();
    // Sets both the field and the edit box, so the start sees the bad folder whichever of the two
    // it reads.
    form().FileOutPutPath = c.folder;
    widget<QLineEdit>(form(), "Video_OutPut_Folder_Edit")->setText(c.folder);
    form().btnStartClick();
    EXPECT_FALSE(form().working());
    ASSERT_EQ(dialogs().informations.size(), 1u);
    EXPECT_TRUE(dialogs().informations[0].contains(QStringLiteral(u"无法创建输出文件夹")));
    EXPECT_TRUE(dialogs().informations[0].contains(c.reason)) << dialogs().informations[0].toStdString();
    // No part of the path may be created, not even its short first folder.
    EXPECT_FALSE(QFileInfo::exists(base));
  }
}

// ---------------------------------------------------------------- order as given

TEST_F(QueueWindow, CommandLineAndDroppedFilesKeepTheirOrder) {
  const QString folder = program.dir.filePath(QStringLiteral("folder"));
  QDir().mkpath(folder);
  copiesOfClip(program.dir, {"folder/inside.mkv"});
  const QStringList files = copiesOfClip(program.dir, {"c.mkv", "a.mkv", "b.mkv"});
  // The folder is expanded where it was given, so its file comes between a.mkv and b.mkv instead
  // of being added at the end.
  ASSERT_TRUE(form().addPaths({files[0], files[1], folder, files[2]}));
  EXPECT_EQ(inputs(form()), (std::vector<std::string>{"c.mkv", "a.mkv", "inside.mkv", "b.mkv"}));
}

// ---------------------------------------------------------------- overall progress and failures

TEST_F(QueueWindow, TheOverallLineShowsWhileABatchRunsAndTheDockFollows) {
  addRows(clips().longClip, 2);
  QLabel* line = widget<QLabel>(form(), "overallLine");
  ASSERT_NE(line, nullptr);
  // The accessible name is checked so that screen readers get a label for the line.
  EXPECT_EQ(line->accessibleName(), QStringLiteral(u"总进度"));
  // Hidden while no batch runs.
  EXPECT_FALSE(line->isVisibleTo(&form()));

  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  EXPECT_TRUE(line->isVisibleTo(&form()));
  EXPECT_TRUE(line->text().startsWith(QStringLiteral(u"总进度 0%　已用 00:00:0"))) << line->text().toStdString();
  fake->startTasks();
  fake->progress(0, 50);  // half of one of two equal tasks
  // Two equal tasks, the first half done: 50% of one half of the batch is 25% overall.
  EXPECT_TRUE(line->text().startsWith(QStringLiteral(u"总进度 25%"))) << line->text().toStdString();
  ASSERT_FALSE(platform().taskbar.empty());
  // The desktop progress follows the same 0.25; its third field goes from 2 to 1 once the first
  // task ends.
  EXPECT_EQ(platform().taskbar.back(), (TaskbarProgress{true, 0.25, 2}));
  fake->end(0, true);
  EXPECT_EQ(platform().taskbar.back(), (TaskbarProgress{true, 0.5, 1}));

  // Pausing keeps the line shown, since the batch is not over.
  form().bsSkinButton11Click();  // paused: still shown
  EXPECT_TRUE(line->isVisibleTo(&form()));
  form().bsSkinButton12Click();
  ASSERT_TRUE(runToEnd());
  EXPECT_FALSE(line->isVisibleTo(&form()));
  // When the batch ends the desktop progress is reset to its default value.
  EXPECT_EQ(platform().taskbar.back(), TaskbarProgress{});

  // A stop takes it away as well.
  form().bsSkinButton2Click();
  fake->startTasks();
  EXPECT_TRUE(line->isVisibleTo(&form()));
  // A stop must hide the line and reset the desktop progress just as a normal end does.
  form().bsSkinButton10Click();
  EXPECT_FALSE(line->isVisibleTo(&form()));
  EXPECT_EQ(platform().taskbar.back(), TaskbarProgress{});
}

TEST_F(QueueWindow, FailuresAreMarkedInTheirRowsAndSummedUpInOneBoxAfterTheCompletionAction) {
  struct Case {
    const char* name;
    int rows;
    std::vector<int> failing;
    AfterDone action;
  };
  // The cases vary the number of rows, which rows fail, and the completion action, including the
  // case where every row fails.
  const Case cases[] = {
      {"one damaged file among good ones, then shut down", 4, {1}, kShutDown},
      {"two of three", 3, {0, 2}, kOpenFolder},
      {"a batch of one", 1, {0}, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunWindow t;
    t.setUp();
    t.addRows(clips().longClip, c.rows);
    t.setAfterDone(c.action);
    int completedBeforeBox = -1;
    // Records how many completion calls had been made when the warning appears, to show the order
    // of the two.
    t.dialogs().whileWarning = [&](const QString&) { completedBeforeBox = t.completionCalls(); };
    t.form().bsSkinButton2Click();
    ASSERT_TRUE(t.form().working());
    for (int i = 0; i < c.rows; ++i) {
      t.fake->startTasks();
      t.fake->progress(i, 40);
      // Checked while each task is running, so a box shown mid-batch would be caught before the
      // batch ends.
      EXPECT_TRUE(t.dialogs().warnings.empty()) << "no box during the batch, before task " << i << " ends";
      if (std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end())
        t.fake->end(i, false, "无法识别文件的格式", TFailureKind::NotMedia);
      else
        t.fake->end(i, true);
    }
    ASSERT_TRUE(waitUntil([&] { return !t.form().working(); }));
    ASSERT_EQ(t.dialogs().warnings.size(), 1u);
    EXPECT_EQ(t.dialogs().warningTitles[0], QString::fromUtf8(kApplicationTitle));
    // With a completion action it ran once before the box; with none, no call was made.
    EXPECT_EQ(completedBeforeBox, c.action == kNothing ? 0 : 1);
    std::vector<FailedTask> failed;
    for (int i : c.failing) {
      // The expected summary is built from the same input paths, kind and reason, in row order, to
      // compare against the shown box.
      failed.push_back({t.column(i, kColInput), TFailureKind::NotMedia, "无法识别文件的格式"});
      EXPECT_EQ(t.column(i, kColProgress), "失败");
      const QModelIndex cell = t.form().jobs().index(i, kColProgress);
      EXPECT_EQ(t.form().jobs().data(cell, Qt::ToolTipRole).toString(),
                QString::fromStdString(reasonInChinese(TFailureKind::NotMedia)));
      // A failed row keeps its time and size columns; only the progress cell gets the mark and the
      // reason as its tooltip.
      EXPECT_NE(t.column(i, kColPosition), "");  // time and size stay
    }
    const BoxText box = failureSummaryBox(failed);
    // Text and details must match failureSummaryBox exactly, so the box has a single source for
    // its wording.
    EXPECT_EQ(t.dialogs().warnings[0], QString::fromStdString(box.text));
    EXPECT_EQ(t.dialogs().warningDetails[0], QString::fromStdString(box.details));
    t.tearDown();
  }
}

TEST_F(QueueWindow, FailuresBeforeAStopAreToldOnceAfterIt) {
  addRows(clips().longClip, 3);
  form().bsSkinButton2Click();
  fake->startTasks();
  fake->end(0, false, "broken", TFailureKind::NotMedia);
  fake->startTasks();
  fake->progress(1, 10);
  EXPECT_TRUE(dialogs().warnings.empty());
  // Row 2 never started, so no batch end follows; the failure summary has to come from the stop
  // itself.
  form().bsSkinButton10Click();  // row 3 never started: no batch end follows
  ASSERT_EQ(dialogs().warnings.size(), 1u);
  EXPECT_TRUE(dialogs().warnings[0].contains(QStringLiteral("long.mkv")));
  EXPECT_EQ(column(0, kColProgress), "失败");
  // The row running at the stop is not marked failed.
  EXPECT_NE(column(1, kColProgress), "失败");  // stopped, not failed
  // After settling, still one box: the stop's summary isn't repeated later.
  settle(50);
  EXPECT_EQ(dialogs().warnings.size(), 1u);

  // The next start converts the failed row again: its mark and reason go.
  form().bsSkinButton2Click();
  // Starting again clears the failed mark and its tooltip, since the row is converted again.
  EXPECT_EQ(column(0, kColProgress), "");
  EXPECT_FALSE(form().jobs().data(form().jobs().index(0, kColProgress), Qt::ToolTipRole).isValid());
  form().bsSkinButton10Click();
}

// ---------------------------------------------------------------- estimates and free space

TEST_F(QueueWindow, EstimatesFollowTheRowAndTheFreeSpaceQuestionCanHoldTheStart) {
  // 512 MiB per second over the fake's 2 s is 1 GiB, shown as "1024MB".
  fake->estimatedBytesPerSecond = 512 * 1024 * 1024;  // 1 GiB for the fake's 2 s
  const QStringList files = copiesOfClip(program.dir, {"big.mkv"});
  ASSERT_TRUE(form().addPaths(files));
  EXPECT_EQ(column(0, kColEstimatedSize), "1024MB");
  // Shown right after 转换大小.
  QHeaderView* header = widget<QTableView>(form(), "lvFiles")->horizontalHeader();
  // The estimate column sits directly after the output-size column in the header's visual order.
  EXPECT_EQ(header->visualIndex(kColEstimatedSize), header->visualIndex(kColOutputSize) + 1);
  EXPECT_FALSE(header->isSectionHidden(kColEstimatedSize));

  // 300 MiB free is less than the 1 GiB needed, so the start asks first; answering no leaves the
  // engine unstarted.
  form().freeSpace = [](const std::string&) { return std::optional<int64_t>(int64_t{300} << 20); };
  dialogs().answer = false;
  form().bsSkinButton2Click();
  EXPECT_FALSE(form().working());
  EXPECT_EQ(fake->starts(), 0);
  ASSERT_EQ(dialogs().questions.size(), 1u);
  EXPECT_EQ(dialogs().questions[0],
            QStringLiteral(u"提示|输出文件夹所在磁盘的剩余空间可能不够（需要约 1.0GB，剩余 300MB）。仍然开始吗？"));

  // Answering yes starts the batch despite the low space.
  dialogs().answer = true;
  form().bsSkinButton2Click();
  EXPECT_TRUE(form().working());
  form().bsSkinButton10Click();

  // Enough room: no question.
  form().freeSpace = [](const std::string&) { return std::optional<int64_t>(int64_t{2} << 30); };
  form().bsSkinButton2Click();
  EXPECT_TRUE(form().working());
  EXPECT_EQ(dialogs().questions.size(), 2u);
  form().bsSkinButton10Click();

  // A row changed after the batch has lost its task, and with it the estimate;
  // Start rebuilds the tasks before it adds the estimates up.
  form().session().refreshEstimate(0);
  ASSERT_EQ(column(0, kColEstimatedSize), "");
  form().freeSpace = [](const std::string&) { return std::optional<int64_t>(int64_t{300} << 20); };
  dialogs().answer = false;
  form().bsSkinButton2Click();
  EXPECT_FALSE(form().working());
  ASSERT_EQ(dialogs().questions.size(), 3u);
  // The rebuilt estimate asks the same question as the first time, and the column shows "1024MB"
  // again.
  EXPECT_EQ(dialogs().questions[2], dialogs().questions[0]);
  EXPECT_EQ(column(0, kColEstimatedSize), "1024MB");
}

// The real engine estimates every added row, not only the one whose preset
// was applied again.
TEST(QueueRealEngine, EveryAddedRowHasItsEstimate) {
  RunWindow w;
  // Runs with the real engine, not the fake, so estimates come from the engine itself.
  w.setUp(Engine::Real);
  ASSERT_TRUE(w.form().addPaths(copiesOfClip(w.program.dir, {"x.mkv", "y.mkv", "z.mkv"})));
  // The last row, selected, had its preset applied again; the others are as added.
  for (int i = 0; i < 2; ++i) {
    // Rows 0 and 1 are compared with row 2, whose preset was applied again; equal extensions and
    // estimates show all three were estimated alike.
    EXPECT_EQ(w.column(i, kColFileExt), w.column(2, kColFileExt)) << i;
    EXPECT_EQ(w.column(i, kColEstimatedSize), w.column(2, kColEstimatedSize)) << i;
  }
  // Guards against all three being equally empty.
  EXPECT_NE(w.column(0, kColEstimatedSize), "");
  w.tearDown();
}

// ---------------------------------------------------------------- a part of the file

TEST_F(QueueWindow, ThePartDialogRefusesBadPartsStoresGoodOnesAndGoesBackToTheWholeFile) {
  // 1 MiB per second: the 2 s file estimates as "2MB", a 1 s part as "1MB".
  fake->estimatedBytesPerSecond = 1 << 20;
  const QStringList files = copiesOfClip(program.dir, {"part.mkv"});
  ASSERT_TRUE(form().addPaths(files));
  widget<QTableView>(form(), "lvFiles")->clearSelection();
  // The part action needs a selected row.
  EXPECT_FALSE(enabled(form(), "clipAction"));  // no row selected
  form().selectRow(0);
  ASSERT_TRUE(enabled(form(), "clipAction"));
  EXPECT_EQ(column(0, kColEstimatedSize), "2MB");

  // Pre-filled with the whole file; the preview's position fills a field.
  form().FFPlayerPosition(1'250'000);
  std::vector<std::pair<QString, QString>> opened;
  int step = 0;
  dialogs().whileModal = [&](QDialog& d) {
    auto& clip = static_cast<TClipDialog&>(d);
    opened.emplace_back(clip.startText(), clip.endText());
    // The dialog opens again after each refusal, so step counts the openings: two refused inputs,
    // then a good one.
    switch (step++) {
      // Start becomes 1.25 s from the preview and end 1.0 s, which is refused because the end
      // isn't after the start.
      case 0:  // end before start: refused
        clip.startHereButton->click();
        clip.endEdit->setText(QStringLiteral("00:00:01.000"));
        break;
      // The clip is 2 s long, so a start at 3 s is refused.
      case 1:  // starting past the end of the file: refused
        clip.startEdit->setText(QStringLiteral("00:00:03"));
        clip.endEdit->setText(QStringLiteral("00:00:04"));
        break;
      default:
        // Plain seconds are accepted as well as hh:mm:ss.
        clip.startEdit->setText(QStringLiteral("0.5"));
        clip.endEdit->setText(QStringLiteral("1.5"));
        break;
    }
    clip.okButton->click();
  };
  action(form(), "clipAction")->trigger();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], std::pair(QStringLiteral("00:00:00.000"), QStringLiteral("00:00:02.000")));
  // A refused input is shown again as typed, not reset to the whole file.
  EXPECT_EQ(opened[1], std::pair(QStringLiteral("00:00:01.250"), QStringLiteral("00:00:01.000")));  // as typed
  ASSERT_EQ(dialogs().informations.size(), 2u);
  const auto text = [](ClipRangeError e) {
    const std::string_view t = clipRangeErrorText(e);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
  };
  EXPECT_EQ(dialogs().informations[0], text(ClipRangeError::EndNotAfterStart));
  EXPECT_EQ(dialogs().informations[1], text(ClipRangeError::StartPastEnd));
  EXPECT_EQ(clipRangeOf(form().jobs().row(0)), (ClipRange{500'000, 1'000'000}));
  // The duration and estimate now follow the 1 s part: "00:00:01" and "1MB".
  EXPECT_EQ(column(0, kColDuration), "00:00:01");
  EXPECT_EQ(column(0, kColEstimatedSize), "1MB");
  // The part is saved with the row as start and length in microseconds.
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<QueuedRow> rows = savedRows(queuePath());
    return rows.size() == 1 && rows[0].clipStartUs == 500'000 && rows[0].clipLengthUs == 1'000'000;
  }));

  // An end past the file's end converts to its end, and says so.
  dialogs().informations.clear();
  dialogs().whileModal = [&](QDialog& d) {
    auto& clip = static_cast<TClipDialog&>(d);
    clip.startEdit->setText(QStringLiteral("1.5"));
    clip.endEdit->setText(QStringLiteral("00:00:09"));
    clip.okButton->click();
  };
  form().clipRangeClick();
  // Start 1.5 s with an end of 9 s is cut at the file's 2 s end, leaving a length of 500000 µs,
  // and a note says so.
  EXPECT_EQ(clipRangeOf(form().jobs().row(0)), (ClipRange{1'500'000, 500'000}));
  ASSERT_EQ(dialogs().informations.size(), 1u);
  EXPECT_TRUE(dialogs().informations[0].startsWith(QString::fromUtf8(kPartCutAtEndNote.data(),
                                                                     static_cast<qsizetype>(kPartCutAtEndNote.size()))))
      << dialogs().informations[0].toStdString();
  // Back to the part the rest of the test expects.
  dialogs().whileModal = [&](QDialog& d) {
    auto& clip = static_cast<TClipDialog&>(d);
    clip.startEdit->setText(QStringLiteral("0.5"));
    clip.endEdit->setText(QStringLiteral("1.5"));
    clip.okButton->click();
  };
  form().clipRangeClick();
  ASSERT_EQ(clipRangeOf(form().jobs().row(0)), (ClipRange{500'000, 1'000'000}));

  // Opened again it shows the part; "整个文件" takes it away.
  opened.clear();
  dialogs().whileModal = [&](QDialog& d) {
    auto& clip = static_cast<TClipDialog&>(d);
    opened.emplace_back(clip.startText(), clip.endText());
    clip.wholeFileButton->click();
    clip.okButton->click();
  };
  form().clipRangeClick();
  ASSERT_EQ(opened.size(), 1u);
  // Reopened, the dialog is filled with the stored part rather than the whole file.
  EXPECT_EQ(opened[0], std::pair(QStringLiteral("00:00:00.500"), QStringLiteral("00:00:01.500")));
  // The whole-file button clears the part, and the estimate goes back to "2MB".
  EXPECT_EQ(clipRangeOf(form().jobs().row(0)), std::nullopt);
  EXPECT_EQ(column(0, kColEstimatedSize), "2MB");

  // Not while a batch runs.
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  // The part action is disabled while a batch runs and enabled again after the stop.
  EXPECT_FALSE(enabled(form(), "clipAction"));
  form().bsSkinButton10Click();
  EXPECT_TRUE(enabled(form(), "clipAction"));
}

}  // namespace
}  // namespace vantoro::app::testing

int main(int argc, char** argv) {
  // Runs offscreen unless a platform was chosen, so the tests and the child need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool child = argc >= 2 && std::strcmp(argv[1], "--queue-child") == 0;
  // The child skips gtest's setup, so the flag and file paths are not read as gtest options.
  if (!child) ::testing::InitGoogleTest(&argc, argv);
  vantoro::app::VantoroApplication app(argc, argv);
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // mid(2) drops the program path and the flag, leaving the four files.
  if (child) return vantoro::app::testing::runQueueChild(QCoreApplication::arguments().mid(2));
  return RUN_ALL_TESTS();
}
