// The conversion run in the main window against the fake engine, which the
// tests drive report by report; a few batches go through the real engine with
// short generated clips. Dialogs, shell, shutdown and sound are fakes.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "add_file.h"
#include "app_fakes.h"
#include "app_run_window.h"
#include "catalogue.h"
#include "fake_engine.h"
#include "ffmpeg_engine.h"
#include "media_fixtures.h"
#include "office_combo.h"
#include "qt_owner_loop.h"
#include "queue_file.h"
#include "tform1.h"
#include "tform5.h"
#include "termination_signals.h"

namespace vantoro::app::testing {
namespace {

// ---------------------------------------------------------------- whole batches

TEST_F(RealRunTest, TenRowsAtFourAtOnceAllFinishWithOneBatchEnd) {
  // Ten medium rows with four threads and "open folder" as the completion action.
  addRows(realMediumClip(), 10);
  setThreads(4);
  setAfterDone(kOpenFolder);

  // Watch the engine's own start and end reports around the window's handler.
  std::atomic<int> running{0}, most{0};
  // The run test uses the real engine. The cast reaches its vcl so the test can hook the start and
  // end callbacks.
  engine::TFFmpegVCL& vcl = static_cast<engine::FFmpegEngine&>(*program.engine).vcl();
  vcl.OnTaskStart = [&](int) {
    // running counts the tasks in flight. most keeps their peak.
    const int now = ++running;
    int seen = most.load();
    // On failure, compare_exchange_weak reloads seen. The loop ends once most holds a value at
    // least as large as now, even when several starts race.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  };
  // The window's handler is saved and called after the count, so the window still gets every end
  // report.
  auto windowEnd = vcl.OnTerminate;
  vcl.OnTerminate = [&, windowEnd](const TTerminateInfo& info) {
    // Only reports with a task index of 0 or more count down, because the others belong to no
    // task.
    if (info.TaskIndex >= 0) --running;
    windowEnd(info);
  };

  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  // Sleep is held off while the batch works.
  EXPECT_TRUE(platform().sleepInhibited);
  ASSERT_TRUE(runToEnd());
  settle(300);  // a second batch end would arrive now

  // The peak may not exceed the four threads. At least two shows that tasks did overlap.
  EXPECT_LE(most.load(), 4);
  EXPECT_GE(most.load(), 2);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(column(i, kColProgress), "100%") << "row " << i;
    // Every row reaches 100%, and its output file exists under the name its row shows.
    EXPECT_TRUE(QFileInfo::exists(out + u'/' + QString::fromStdString(column(i, kColOutputName)))) << i;
  }
  // The folder is opened once, the completion runs once, sleep is allowed again and the engine
  // holds no tasks.
  ASSERT_EQ(platform().folders.size(), 1u);
  EXPECT_EQ(platform().folders[0], out);
  EXPECT_EQ(completionCalls(), 1);
  EXPECT_FALSE(platform().sleepInhibited);
  EXPECT_TRUE(dialogs().warnings.empty());
  EXPECT_EQ(engine().TaskCount(), 0);

  // The idle state of a batch end.
  EXPECT_TRUE(enabled(form(), "bsSkinMenuSpeedButton1"));
  // picture gives the index of the image a button shows. The idle images are 0, 3, 14, 15 and 16.
  EXPECT_EQ(picture("bsSkinMenuSpeedButton1"), 0);
  EXPECT_TRUE(enabled(form(), "bsSkinButton2"));
  EXPECT_EQ(picture("bsSkinButton2"), 3);
  EXPECT_FALSE(enabled(form(), "bsSkinButton10"));
  EXPECT_EQ(picture("bsSkinButton10"), 14);
  EXPECT_FALSE(enabled(form(), "bsSkinButton11"));
  EXPECT_EQ(picture("bsSkinButton11"), 15);
  EXPECT_FALSE(enabled(form(), "bsSkinButton12"));
  EXPECT_EQ(picture("bsSkinButton12"), 16);
  for (const char* name : {"N11111", "N2222", "N3331", "Item111", "Item121", "N21", "N7", "N14"})
    EXPECT_TRUE(enabled(form(), name)) << name;
  for (const char* name : {"N8", "N10", "N11", "N13", "N26"}) EXPECT_FALSE(enabled(form(), name)) << name;
  EXPECT_TRUE(enabled(form(), "bsSkinButton8"));
  EXPECT_FALSE(enabled(form(), "bsSkinButton7"));
  EXPECT_FALSE(enabled(form(), "bsSkinButton21"));
  EXPECT_TRUE(enabled(form(), "bsSkinOfficeComboBox2"));
  EXPECT_TRUE(enabled(form(), "bsSkinButton5"));
}

TEST_F(RunTest, EachCompletionActionReachesTheDesktopOnce) {
  QTemporaryDir sounds;
  const QString present = sounds.filePath(QStringLiteral("ring001.wav"));
  // Opening the file for writing creates an empty ring001.wav. The temporary QFile closes at the
  // end of the statement.
  QFile(present).open(QIODevice::WriteOnly);
  struct Case {
    const char* name;
    AfterDone action;
    QString soundFile;
    int folders, shutdowns, sounds;
  };
  // Each case gives the action, the sound file, and how many folders, shutdowns and sounds the
  // fake platform must record.
  const Case cases[] = {
      {"open folder", kOpenFolder, present, 1, 0, 0},
      {"shut down", kShutDown, present, 0, 1, 0},
      {"sound", kSound, present, 0, 0, 1},
      {"sound file missing", kSound, sounds.filePath(QStringLiteral("none.wav")), 0, 0, 0},
      {"nothing", kNothing, present, 0, 0, 0},
  };
  // A single short row serves every case and is run again in each one.
  addRow(clips().shortClip);
  for (const Case& c : cases) {
    // A fresh FakePlatform makes each case's counts its own.
    platform() = FakePlatform{};
    setAfterDone(c.action);
    form().completionSoundFile = c.soundFile;
    form().bsSkinButton2Click();
    ASSERT_TRUE(runToEnd()) << c.name;
    EXPECT_EQ(platform().folders.size(), static_cast<size_t>(c.folders)) << c.name;
    EXPECT_EQ(platform().shutdowns, c.shutdowns) << c.name;
    EXPECT_EQ(platform().sounds.size(), static_cast<size_t>(c.sounds)) << c.name;
    // The sound played must be the file that exists.
    if (c.sounds) EXPECT_EQ(platform().sounds[0], present);
  }
}

TEST_F(RealRunTest, TaskErrorShowsOneBoxAndTheBatchGoesOn) {
  addRows(clips().shortClip, 3);
  // A folder where the second output should go: it cannot be replaced by a file.
  setOverwrite(true);
  // A folder named taken.avi cannot be replaced by a file, even with overwrite on, so only the
  // second row fails.
  QDir(out).mkdir(QStringLiteral("taken.avi"));
  setOutputName(0, "a.avi");
  setOutputName(1, "taken.avi");
  setOutputName(2, "c.avi");
  // Shutdown is chosen to show that the completion action still runs after a failed row.
  setAfterDone(kShutDown);
  form().bsSkinButton2Click();
  ASSERT_TRUE(runToEnd());
  settle(200);
  // The failure gives one warning box, and rows 0 and 2 still finish.
  ASSERT_EQ(dialogs().warnings.size(), 1u);
  EXPECT_FALSE(dialogs().warnings[0].isEmpty());
  EXPECT_EQ(column(0, kColProgress), "100%");
  EXPECT_NE(column(1, kColProgress), "100%");
  EXPECT_EQ(column(2, kColProgress), "100%");
  EXPECT_EQ(platform().shutdowns, 1);
}

// Ends with text in Latin letters beyond the file names the text names: the
// engine's and the system's own words, which belong in the details.
bool latinBeyond(QString text, const QStringList& names) {
  // The names are removed first, so letters in the file names themselves do not count.
  for (const QString& name : names) text.remove(name);
  for (const QChar c : text)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  return false;
}

TEST_F(RealRunTest, AnInputGoneByTheStartFailsAloneAndTheOthersConvert) {
  namespace fs = std::filesystem;
  const QString in = program.dir.filePath(QStringLiteral("in"));
  QDir().mkpath(in);
  std::vector<std::string> inputs;
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
    inputs.push_back((in + u'/' + QLatin1String(name)).toStdString());
    // Copies of the short clip under the program's own folder, so they can be removed and
    // restored.
    fs::copy_file(clips().shortClip, inputs.back());
    addRow(inputs.back());
  }
  // The second input disappears after its row was added and before the start.
  fs::remove(inputs[1]);
  setAfterDone(kOpenFolder);
  form().bsSkinButton2Click();
  // Row 1 is marked failed at once, before any task runs.
  EXPECT_EQ(column(1, kColProgress), "失败");
  ASSERT_TRUE(runToEnd());
  settle(200);
  EXPECT_EQ(column(0, kColProgress), "100%");
  EXPECT_EQ(column(1, kColProgress), "失败");
  EXPECT_EQ(column(2, kColProgress), "100%");
  // The progress cell's tooltip carries the reason.
  EXPECT_EQ(form().jobs().data(form().jobs().index(1, kColProgress), Qt::ToolTipRole).toString(),
            QStringLiteral(u"找不到输入文件"));
  ASSERT_EQ(dialogs().warnings.size(), 1u);
  EXPECT_EQ(dialogs().warnings[0], QStringLiteral(u"文件“b.mkv”转换失败。\n\n原因：找不到输入文件"));
  EXPECT_TRUE(dialogs().informations.empty());
  EXPECT_EQ(platform().folders.size(), 1u);  // two files were converted
  // The log names the missing input by its full path.
  EXPECT_TRUE(widget<QPlainTextEdit>(form(), "mmoLog")->toPlainText().contains(QString::fromStdString(inputs[1])));
  // The check is polled rather than read once, so it does not depend on when the queue file is
  // written.
  ASSERT_TRUE(waitUntil([&] {
    const auto saved = readQueueFile(program.places.queueFile.toStdString());
    return saved && saved->size() == 3 && (*saved)[1].status == QueuedStatus::Failed &&
           (*saved)[0].status == QueuedStatus::Done;
  }));

  // Every input gone or no media any more: the batch ends at once, the
  // chosen completion action still runs, and the list can be started again.
  fs::remove(inputs[0]);
  // c.mkv is overwritten with plain text, so it exists but is no longer media.
  std::ofstream(inputs[2]) << "just text, nothing to play\n";
  dialogs().warnings.clear();
  dialogs().warningDetails.clear();
  // The platform and the dialogs are reset so the counts below belong to this second start alone.
  platform() = FakePlatform{};
  setAfterDone(kShutDown);
  form().bsSkinButton2Click();
  // Waits up to five seconds for the window to leave the working state.
  ASSERT_TRUE(waitUntil([&] { return !form().working(); }, 5000));
  settle(100);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(column(i, kColProgress), "失败") << i;
  ASSERT_EQ(dialogs().warnings.size(), 1u);
  const QString text = dialogs().warnings[0];
  // One summary box counts the three failures and gives c.mkv's reason.
  EXPECT_TRUE(text.startsWith(QStringLiteral(u"有 3 个文件转换失败："))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(u"c.mkv：不是可以识别的视频或音频文件"))) << text.toStdString();
  // Only the file names may be in Latin letters. The engine's words go to the details instead.
  EXPECT_FALSE(latinBeyond(text, {QStringLiteral("a.mkv"), QStringLiteral("b.mkv"), QStringLiteral("c.mkv")}))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral(u"详细信息"))) << text.toStdString();
  // The details hold one text, and it starts with c.mkv.
  ASSERT_EQ(dialogs().warningDetails.size(), 1u);
  EXPECT_TRUE(dialogs().warningDetails[0].startsWith(QStringLiteral(u"c.mkv：")))
      << dialogs().warningDetails[0].toStdString();
  EXPECT_EQ(platform().shutdowns, 1);
  // The shutdown still ran, but no folder was opened because nothing was converted.
  EXPECT_TRUE(platform().folders.empty());
  EXPECT_FALSE(platform().sleepInhibited);
  EXPECT_FALSE(enabled(form(), "bsSkinButton10"));
  EXPECT_TRUE(enabled(form(), "bsSkinButton2"));
  // Sleep is released, Stop is disabled, Start is enabled and the overall progress line is hidden
  // again.
  EXPECT_FALSE(widget<QWidget>(form(), "overallLine")->isVisible());

  // Back again, the files convert.
  fs::copy_file(clips().shortClip, inputs[0]);
  fs::copy_file(clips().shortClip, inputs[1]);
  // c.mkv now holds text, so it is overwritten with media again.
  fs::copy_file(clips().shortClip, inputs[2], fs::copy_options::overwrite_existing);
  dialogs().warnings.clear();
  setAfterDone(kNothing);
  // With all three inputs back, the same list converts without a warning.
  form().bsSkinButton2Click();
  ASSERT_TRUE(runToEnd());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(column(i, kColProgress), "100%") << i;
  EXPECT_TRUE(dialogs().warnings.empty());
}

TEST_F(RealRunTest, AMissingOutputFolderIsMadeAgainAndAnImpossibleOneStopsTheStart) {
  addRows(clips().shortClip, 2);
  // The output folder is removed before the start, and the start creates it again.
  QDir(out).removeRecursively();
  form().bsSkinButton2Click();
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(column(0, kColProgress), "100%");
  EXPECT_EQ(column(1, kColProgress), "100%");
  // The second row's output was written into the recreated folder.
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/") + QString::fromStdString(column(1, kColOutputName))));

  // A file where the folder should be: the start is refused with a message.
  QDir(out).removeRecursively();
  // An empty plain file at the folder's path keeps the folder from being created.
  QFile blocker(out);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  form().bsSkinButton2Click();
  // The start is refused. The window stays idle, and one information box carries the expected
  // text.
  EXPECT_FALSE(form().working());
  ASSERT_EQ(dialogs().informations.size(), 1u);
  EXPECT_TRUE(dialogs().informations[0].contains(QStringLiteral(u"无法创建输出文件夹")));
}

// ---------------------------------------------------------------- pause, resume, stop

TEST_F(RunTest, PauseHoldsTheTaskAndResumeFinishesIt) {
  // A long clip keeps the task running while it is paused.
  addRow(clips().longClip);
  form().bsSkinButton2Click();
  // someProgress waits for a first report, so the pause meets a running task.
  ASSERT_TRUE(someProgress());

  // Pause hides and disables its button, shows it with image 15, and shows the resume button
  // enabled with image 6. The menu items swap the same way.
  form().bsSkinButton11Click();
  EXPECT_FALSE(enabled(form(), "bsSkinButton11"));
  EXPECT_FALSE(shown(form(), "bsSkinButton11"));
  EXPECT_EQ(picture("bsSkinButton11"), 15);
  EXPECT_TRUE(enabled(form(), "bsSkinButton12"));
  EXPECT_TRUE(shown(form(), "bsSkinButton12"));
  EXPECT_EQ(picture("bsSkinButton12"), 6);
  EXPECT_FALSE(enabled(form(), "N10"));
  EXPECT_TRUE(enabled(form(), "N11"));
  // Position and output size are kept together to show that nothing moves while held.
  const std::string held = column(0, kColPosition) + column(0, kColOutputSize);
  EXPECT_TRUE(fake->paused());
  fake->startTasks();  // no task starts while the batch is held
  EXPECT_EQ(column(0, kColPosition) + column(0, kColOutputSize), held);
  EXPECT_TRUE(form().working());

  // Resume reverses each state and releases the fake engine, which then runs the task to its end.
  form().bsSkinButton12Click();
  EXPECT_TRUE(enabled(form(), "bsSkinButton11"));
  EXPECT_TRUE(shown(form(), "bsSkinButton11"));
  EXPECT_EQ(picture("bsSkinButton11"), 5);
  EXPECT_FALSE(enabled(form(), "bsSkinButton12"));
  EXPECT_FALSE(shown(form(), "bsSkinButton12"));
  EXPECT_EQ(picture("bsSkinButton12"), 16);
  EXPECT_TRUE(enabled(form(), "N10"));
  EXPECT_FALSE(enabled(form(), "N11"));
  EXPECT_FALSE(fake->paused());
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(column(0, kColProgress), "100%");
}

TEST_F(RunTest, PauseThenStopLeavesTheStoppedStates) {
  addRows(clips().longClip, 2);
  setAfterDone(kOpenFolder);
  form().bsSkinButton2Click();
  ASSERT_TRUE(someProgress());
  form().bsSkinButton11Click();
  // Stop is pressed while the batch is paused.
  form().bsSkinButton10Click();

  EXPECT_FALSE(form().working());
  EXPECT_FALSE(platform().sleepInhibited);
  EXPECT_EQ(engine().TaskCount(), 0);
  // The run ends at once. Sleep is allowed again, the engine holds no tasks and the fake saw the
  // stop request.
  EXPECT_TRUE(fake->stopRequested());
  EXPECT_TRUE(shown(form(), "bsSkinButton11"));     // "暂停" shown
  EXPECT_FALSE(enabled(form(), "bsSkinButton11"));  // with its state kept
  EXPECT_FALSE(shown(form(), "bsSkinButton12"));    // "继续" hidden
  EXPECT_FALSE(enabled(form(), "bsSkinButton12"));
  EXPECT_EQ(picture("bsSkinButton12"), 16);
  EXPECT_TRUE(enabled(form(), "N11"));  // "继续继续" keeps its state
  EXPECT_TRUE(enabled(form(), "bsSkinButton2"));
  EXPECT_EQ(picture("bsSkinButton2"), 3);
  EXPECT_FALSE(enabled(form(), "bsSkinButton10"));
  EXPECT_EQ(picture("bsSkinButton10"), 14);
  EXPECT_TRUE(enabled(form(), "bsSkinMenuSpeedButton1"));
  EXPECT_TRUE(enabled(form(), "Item111"));
  EXPECT_FALSE(enabled(form(), "bsSkinButton8"));  // "清空" stays disabled
  EXPECT_FALSE(enabled(form(), "bsSkinButton7"));
  EXPECT_TRUE(enabled(form(), "bsSkinOfficeComboBox1"));
  EXPECT_TRUE(enabled(form(), "bsSkinButton5"));
  EXPECT_EQ(completionCalls(), 0);  // the second task was still waiting: no batch end
}

TEST_F(RunTest, StopWhileTasksWaitSendsNoBatchEndAndANewStartWorks) {
  addRows(clips().longClip, 3);
  setAfterDone(kSound);
  form().completionSoundFile = QString::fromStdString(clips().shortClip);  // any existing file
  form().bsSkinButton2Click();
  ASSERT_TRUE(someProgress());
  // Stopping with tasks still waiting gives no completion call, and the Clear button stays
  // disabled.
  form().bsSkinButton10Click();
  EXPECT_EQ(completionCalls(), 0);
  EXPECT_FALSE(enabled(form(), "bsSkinButton8"));

  // The next Start converts every row again, a short one this time.
  for (int i = 0; i < 3; ++i) form().session().remove(0);
  addRow(clips().shortClip);
  form().bsSkinButton2Click();
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(column(0, kColProgress), "100%");
  // The new batch ends normally, so its sound plays once.
  EXPECT_EQ(platform().sounds.size(), 1u);
}

// ---------------------------------------------------------------- output names at Start

TEST_F(RealRunTest, AutoRenameRenumbersAgainstDiskAndEarlierRows) {
  addRows(clips().shortClip, 2);
  // Both rows ask for the same name, and a file of that name already exists on disk.
  setOutputName(0, "same.avi");
  setOutputName(1, "same.avi");
  {
    QFile existing(out + QStringLiteral("/same.avi"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
  }
  // With overwrite off, names are renumbered at Start instead.
  setOverwrite(false);
  form().bsSkinButton2Click();
  EXPECT_EQ(column(0, kColOutputName), "same_1.avi");
  // The first row skips the file on disk, and the second skips the first row's new name.
  EXPECT_EQ(column(1, kColOutputName), "same_2.avi");
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(program.dialogs.warnings.size(), 0u);
  QFile kept(out + QStringLiteral("/same.avi"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The existing file keeps its contents, and both numbered files are written.
  EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/same_1.avi")));
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/same_2.avi")));
}

// Starts that are refused: the window stays idle and the box names the rows.
TEST_F(RunTest, RefusedStartsNameTheRowAndStayIdle) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool overwrite;
    std::function<void(RunWindow&)> arrange;
    bool warning;  // else an information box
    std::vector<QString> mentions;
  };
  const std::vector<Case> cases = {
      {"two rows write one file under overwrite", true,
       [](RunWindow& t) {
         t.setOutputName(0, "one.avi");
         t.setOutputName(1, "one.avi");
       },
       false, {QStringLiteral(u"第 1 行"), QStringLiteral(u"第 2 行")}},
      {"output is an input (overwrite)", true,
       [](RunWindow& t) {
         // The output folder becomes the folder of the short clip, so row 1's output would be its
         // own input.
         t.form().FileOutPutPath = QFileInfo(QString::fromStdString(clips().shortClip)).absolutePath();
         t.setOutputName(1, "short.mkv");
       },
       false, {QStringLiteral(u"第 2 行")}},
      {"output is an input through a link", true,
       [](RunWindow& t) {
         // A symbolic link in the output folder points at the input, and row 1 is set to write
         // through it.
         fs::create_symlink(clips().shortClip, (t.out + QStringLiteral("/link.mkv")).toStdString());
         t.setOutputName(1, "link.mkv");
       },
       false, {QStringLiteral(u"第 2 行")}},
      // An input gone since it was added refuses no start: its row fails alone.
      {"output taken by a link to an input after the names were settled", true,
       [](RunWindow& t) {
         // The name is free when names are settled. The hard link only appears inside the engine's
         // clear step.
         t.setOutputName(1, "late.mkv");
         // Building the tasks begins by clearing the engine's: the moment
         // another program could still put a file in the way.
         t.fake->onClearTasks = [&t] {
           fs::create_hard_link(clips().shortClip, (t.out + QStringLiteral("/late.mkv")).toStdString());
         };
       },
       true, {QStringLiteral(u"第 2 行"), QStringLiteral("late.mkv")}},
  };
  for (const Case& c : cases) {
    // Each case gets its own window, set up and torn down here, because the cases leave files,
    // links and engine hooks behind.
    RunWindow t;
    t.setUp();
    t.setOverwrite(c.overwrite);
    t.addRows(clips().shortClip, 2);
    c.arrange(t);
    t.form().bsSkinButton2Click();
    EXPECT_FALSE(t.form().working()) << c.name;
    EXPECT_FALSE(t.platform().sleepInhibited) << c.name;
    EXPECT_FALSE(enabled(t.form(), "bsSkinButton10")) << c.name;
    EXPECT_TRUE(enabled(t.form(), "bsSkinOfficeComboBox1")) << c.name;
    // The flag picks which box kind must hold exactly one message. The other kind must stay empty.
    const auto& boxes = c.warning ? t.dialogs().warnings : t.dialogs().informations;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    // Each listed row or file name must appear in the box.
    for (const QString& m : c.mentions) EXPECT_TRUE(boxes[0].contains(m)) << c.name << ": " << boxes[0].toStdString();
    EXPECT_EQ((c.warning ? t.dialogs().informations : t.dialogs().warnings).size(), 0u) << c.name;
    EXPECT_EQ(t.completionCalls(), 0) << c.name;
    t.tearDown();
  }
}

// ---------------------------------------------------------------- the working state

TEST_F(RunTest, WorkingStateLocksTheSettingsAndTheList) {
  addRows(clips().longClip, 2);
  // Row 1 is selected before the start, so its choices fill the lists during the run.
  form().selectRow(1);
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  // Every advanced slot is locked while the batch works.
  for (int s = 0; s < kAdvancedSlotCount; ++s)
    EXPECT_FALSE(advancedList(form(), static_cast<AdvancedSlot>(s))->isEnabled()) << s;
  EXPECT_FALSE(enabled(form(), "bsSkinOfficeComboBox2"));
  EXPECT_FALSE(enabled(form(), "bsSkinOfficeComboBox1"));
  EXPECT_FALSE(enabled(form(), "bsSkinButton5"));
  EXPECT_FALSE(enabled(form(), "bsSkinMenuSpeedButton1"));
  // The working images are 17, 13, 4 and 5.
  EXPECT_EQ(picture("bsSkinMenuSpeedButton1"), 17);
  EXPECT_EQ(picture("bsSkinButton2"), 13);
  EXPECT_EQ(picture("bsSkinButton10"), 4);
  EXPECT_EQ(picture("bsSkinButton11"), 5);
  // Remove, Clear and bsSkinButton21 are locked during the run.
  for (const char* name : {"bsSkinButton7", "bsSkinButton8", "bsSkinButton21"})
    EXPECT_FALSE(enabled(form(), name)) << name;
  EXPECT_TRUE(enabled(form(), "bsSkinButton19"));  // options stay available
  EXPECT_TRUE(enabled(form(), "bsSkinButton6"));

  // Restoring a row's choices refills the lists; they stay locked.
  form().Button18Click();
  for (int s = 0; s < kAdvancedSlotCount; ++s)
    EXPECT_FALSE(advancedList(form(), static_cast<AdvancedSlot>(s))->isEnabled()) << s;
  // The rows may still move: each keeps its own task's reports.
  const std::string first = column(0, kColOutputName), second = column(1, kColOutputName);
  form().selectRow(1);
  form().bsSkinButton3Click();
  // bsSkinButton3Click swaps rows 0 and 1, and bsSkinButton4Click swaps them back.
  EXPECT_EQ(column(0, kColOutputName), second);
  EXPECT_EQ(column(1, kColOutputName), first);
  form().bsSkinButton4Click();
  EXPECT_EQ(column(0, kColOutputName), first);

  form().bsSkinButton10Click();
  bool anyEnabled = false;
  for (int s = 0; s < kAdvancedSlotCount; ++s)
    anyEnabled |= advancedList(form(), static_cast<AdvancedSlot>(s))->isEnabled();
  // After Stop, at least one advanced list is enabled again. The check asks for any, not every.
  EXPECT_TRUE(anyEnabled);
  EXPECT_TRUE(enabled(form(), "bsSkinOfficeComboBox1"));
}

TEST_F(RunTest, ClosingDuringARunReturnsAndReleasesEverything) {
  addRows(clips().longClip, 3);
  setThreads(3);
  setAfterDone(kShutDown);
  form().bsSkinButton2Click();
  ASSERT_TRUE(someProgress());
  QElapsedTimer clock;
  // Time is measured from the close call.
  clock.start();
  form().close();
  // Generous: only a deadlock or a wait for the whole conversion would miss it.
  EXPECT_LT(clock.elapsed(), 10000);
  // The engine is stopped and sleep is released, with no completion call and no warning.
  EXPECT_TRUE(form().engineStopped());
  EXPECT_FALSE(platform().sleepInhibited);
  QCoreApplication::processEvents();  // whatever the engine's last reports queued
  EXPECT_FALSE(engine().Working());
  EXPECT_EQ(completionCalls(), 0);
  EXPECT_TRUE(dialogs().warnings.empty());
}

TEST(RunSignals, KillTerminalCloseOrCtrlCEndTheRunAndLeaveNoTemporaryFile) {
  // Each signal gets its own window and real engine with two long rows on two threads.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    RunWindow w;
    w.setUp(Engine::Real);
    w.addRows(realLongClip(), 2);
    w.setThreads(2);
    int received = 0;
    // As the program's entry wires it, without ending the test's process.
    const TerminationSignals watcher([&](int s) {
      received = s;
      w.form().close();
    });
    w.form().bsSkinButton2Click();
    ASSERT_TRUE(w.someProgress());
    ASSERT_EQ(QDir(w.out).entryList(QDir::Files | QDir::Hidden).size(), 2);  // the two temporary files
    ::kill(::getpid(), signal);
    // Waits up to ten seconds for the handler to run.
    ASSERT_TRUE(waitUntil([&] { return received != 0; }, 10000));
    EXPECT_EQ(received, signal);
    EXPECT_TRUE(w.form().engineStopped());
    EXPECT_FALSE(w.engine().Working());
    // No file of any kind, hidden files included, is left in the output folder.
    EXPECT_EQ(QDir(w.out).entryList(QDir::Files | QDir::Hidden), QStringList{});
    w.tearDown();
  }
}

TEST_F(RealRunTest, TheRowShowsTheNameReallyWritten) {
  addRow(clips().shortClip);
  // The name the row planned, and its full path in the output folder.
  const std::string planned = column(0, kColOutputName);
  const QString plannedPath = out + u'/' + QString::fromStdString(planned);
  // Someone saves a file of that name while the row converts.
  static_cast<engine::FFmpegEngine&>(engine()).vcl().OnTaskStart = [&](int) {
    QFile file(plannedPath);
    // An ASSERT inside the lambda returns only from the lambda.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's file");
  };
  form().bsSkinButton2Click();
  ASSERT_TRUE(runToEnd());
  const std::string written = column(0, kColOutputName);
  // The written name differs from the planned one, and its base name is the planned base with "_1"
  // added.
  EXPECT_NE(written, planned);
  EXPECT_EQ(QFileInfo(out + u'/' + QString::fromStdString(written)).completeBaseName(),
            QFileInfo(plannedPath).completeBaseName() + QStringLiteral("_1"));
  // The file made during the run keeps its contents.
  QFile kept(plannedPath);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("the user's file"));
  EXPECT_TRUE(dialogs().warnings.empty());
}

TEST_F(RunTest, LivePreviewFollowsTheOptionAtOnce) {
  addRow(clips().longClip);
  // Checking the option must switch the engine's preview on at once.
  options().bsSkinCheckRadioBox8->setChecked(true);
  ASSERT_TRUE(form().enginePreview());
  form().bsSkinButton2Click();
  fake->startTasks();
  engine::TPreviewFrame frame;
  // The frame belongs to the first row's task.
  frame.TaskIndex = fake->taskId(0);
  frame.Width = 64;
  frame.Height = 48;
  // 64 by 48 pixels at 3 bytes each gives 9216 bytes, all at the grey value 128.
  frame.Rgb.assign(64 * 48 * 3, 128);
  fake->previewFrames({frame});
  const QWidget* window = widget<QWidget>(form(), "conversionPreview");
  ASSERT_TRUE(window->isVisible());
  // The preview window stays on top, and its title names the input.
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("long.mkv")));
  // Unchecking the option hides the window at once.
  options().bsSkinCheckRadioBox8->setChecked(false);
  EXPECT_FALSE(window->isVisible());
  fake->previewFrames({frame});  // a frame already on its way when the preview was switched off
  EXPECT_FALSE(window->isVisible());
  // Stop ends the batch the test left running.
  form().bsSkinButton10Click();
}

// ---------------------------------------------------------------- reports and log

TEST_F(RunTest, ProgressLandsInTheTasksRowOnly) {
  addRows(clips().shortClip, 2);
  setThreads(2);
  form().bsSkinButton2Click();
  fake->startTasks();
  // 1572864 bytes is 1.5 times 1048576, so the size cell reads "1.5MB".
  fake->progress(1, 25, 1572864);
  EXPECT_EQ(column(1, kColProgress), "25%");
  EXPECT_NE(column(1, kColPosition), "");
  EXPECT_EQ(column(1, kColOutputSize), "1.5MB");
  // Row 0's task got no report, so its cell stays empty.
  EXPECT_EQ(column(0, kColProgress), "");
  // A report of a task no row has changes nothing.
  TProgressInfo stray;
  // 999 matches no task of either row.
  stray.TaskIndex = 999;
  form().FFVCLProgress(stray);
  EXPECT_EQ(form().jobs().count(), 2);
  EXPECT_EQ(column(0, kColProgress), "");
  form().bsSkinButton10Click();
}

// A row keeps its own task's reports when it moves during a run.
TEST_F(RunTest, AMovedRowKeepsReceivingItsOwnTasksReports) {
  addRow(clips().shortClip);
  addRow(clips().longClip);
  setThreads(2);
  form().bsSkinButton2Click();
  ASSERT_TRUE(form().working());
  fake->startTasks();
  // Row 0 moves down, so the long clip is now first.
  form().selectRow(0);
  form().bsSkinButton4Click();  // "下移"
  ASSERT_EQ(column(0, kColInput), clips().longClip);
  fake->progress(0, 30);  // the short clip's task
  // The report of the short clip's task reaches that clip's new row 1.
  EXPECT_EQ(column(1, kColProgress), "30%");
  EXPECT_EQ(column(0, kColProgress), "");
  fake->end(1, false, "无法识别文件的格式", TFailureKind::NotMedia);  // the long clip's
  // The long clip's failure marks row 0 in both the view and the session.
  EXPECT_EQ(column(0, kColProgress), "失败");
  EXPECT_EQ(form().session().job(0).status, QueuedStatus::Failed);
  EXPECT_EQ(column(1, kColProgress), "30%");
  fake->end(0, true);
  EXPECT_EQ(column(1, kColProgress), "100%");
  EXPECT_EQ(form().session().job(1).status, QueuedStatus::Done);
  EXPECT_EQ(column(0, kColProgress), "失败");
  // Both tasks have ended, so the window leaves the working state.
  EXPECT_FALSE(form().working());
}

// The bar of column 4 against the row behind it, on the selected row and on
// another, in every skin: the selected row's bar must stand out from the
// selection's colour (it was a faint green on red).
TEST_F(RunTest, TheProgressBarStandsOutOnTheSelectedRow) {
  addRows(clips().shortClip, 2);
  setThreads(2);
  form().bsSkinButton2Click();
  fake->startTasks();
  fake->progress(0, 60);
  fake->progress(1, 60);
  ASSERT_EQ(column(0, kColProgress), "60%");
  ASSERT_EQ(column(1, kColProgress), "60%");
  form().show();
  // Row 0 is selected on a shown window, so the grab paints the selection's colour.
  form().selectRow(0);
  // Relative luminance and contrast ratio as the accessibility guidelines define them.
  const auto luminance = [](QRgb c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      // For example, white against black gives (1 + 0.05) / (0 + 0.05) = 21, the largest possible
      // ratio.
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
  };
  const auto contrast = [&](QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  for (int skin = 0; skin < kSkinCount; ++skin) {
    // Each skin gets a short settle so the list repaints before it is grabbed.
    form().setSkinIndex(skin);
    settle(20);
    for (int r : {0, 1}) {
      QTableView* const list = widget<QTableView>(form(), "lvFiles");
      const QRect cell = list->visualRect(list->model()->index(r, kColProgress));
      const QImage image = list->viewport()->grab(cell).toImage();
      // Above the text: inside the bar at a third of the cell, beside it at nine tenths.
      const int y = 4;
      const QRgb onBar = image.pixel(image.width() / 3, y);
      const QRgb beside = image.pixel(image.width() * 9 / 10, y);
      if (r == 0) {
        // The selected row's bar must reach a contrast of at least 2 against the background beside
        // it.
        EXPECT_GE(contrast(onBar, beside), 2.0) << "skin " << skin;
      } else {
        // On the other row, the bar only has to differ from the background beside it.
        EXPECT_NE(onBar, beside) << "skin " << skin;
      }
    }
  }
}

TEST_F(RunTest, LogLinesFromAnyThread) {
  // Both lines are logged from a second thread, and settle lets them reach the widget.
  std::thread worker([&] {
    form().FFLoggerLog(3124, llWarning, "abc\n");
    form().FFLoggerLog(7, llError, "  Stream #0:0: Video");
  });
  worker.join();
  settle(50);
  const QStringList lines = widget<QPlainTextEdit>(form(), "mmoLog")->toPlainText().split(u'\n');
  ASSERT_GE(lines.size(), 2);
  // Each line reads "#" followed by the first number, a dot, a level digit (4 for a warning, 3 for
  // an error), a colon and the text. The trailing newline is dropped and leading spaces are kept.
  EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("#3124.4: abc"));
  EXPECT_EQ(lines.last(), QStringLiteral("#7.3:   Stream #0:0: Video"));
}

// ---------------------------------------------------------------- output folder controls

TEST_F(RunTest, BrowseForTheOutputFolder) {
  const QString chosen = program.dir.filePath(QStringLiteral("chosen"));
  QDir().mkpath(chosen);
  struct Step {
    QString answer;  // empty: cancelled
    QString expectedFolder;
  };
  const QString before = form().FileOutPutPath;
  const QString missing = program.dir.filePath(QStringLiteral("missing"));
  // Cancelling, or answering with a folder that does not exist, keeps the folder. An existing
  // folder replaces it.
  const Step steps[] = {{QString(), before}, {missing, before}, {chosen, chosen}};
  for (const Step& s : steps) {
    dialogs().nextFolder = s.answer;
    form().bsSkinButton5Click();
    EXPECT_EQ(form().FileOutPutPath, s.expectedFolder);
    EXPECT_EQ(widget<QLineEdit>(form(), "Video_OutPut_Folder_Edit")->text(), s.expectedFolder);
  }
  ASSERT_EQ(dialogs().folderTitles.size(), 3u);
  EXPECT_EQ(dialogs().folderTitles[0], QStringLiteral(u"选择输出目录"));
  // The first request starts at the top of the file system. A later request starts at the folder
  // the dialog returned last, even one that was refused.
  EXPECT_EQ(dialogs().folderStarts[0], QString());    // the top of the file system
  EXPECT_EQ(dialogs().folderStarts[2], missing);       // the folder it returned last
  // The chosen folder is written to the settings.
  EXPECT_TRUE(program.iniText().contains(chosen));  // "OutPath" written
  // bsSkinButton6Click opens the chosen folder once.
  form().bsSkinButton6Click();
  ASSERT_EQ(platform().folders.size(), 1u);
  EXPECT_EQ(platform().folders[0], chosen);
}

}  // namespace
}  // namespace vantoro::app::testing
