// The batch as both faces drive it, against the fake engine: no file is
// converted, every report comes from a thread of its own and lands on the
// owner's loop.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch_run.h"
#include "clip_range.h"
#include "fake_engine.h"
#include "output_folder.h"

namespace vantoro::testing {
namespace {

namespace fs = std::filesystem;

// 202 "高清H264视频格式(*.mp4)" with 128 kbps sound.
Job rowFor(const std::string& input, const std::string& outputName) {
  Job job;
  job.input = input;
  job.outputName = outputName;
  job.categoryIndex = 0;
  job.presetIndex = 2;
  job.positions = {2, 1, 2, 10, 5, 0};
  return job;
}

// A batch over the fake engine with everything it tells its owner recorded.
class Batch : public ::testing::Test {
 protected:
  Batch() {
    folder = fs::temp_directory_path() /
             ("vantoro-batch-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~Batch() override {
    run.reset();
    fs::remove_all(folder);
  }

  void makeRun() {
    BatchEvents events;
    events.progress = [this](const TProgressInfo& info) { said.push_back("progress " + std::to_string(info.TaskIndex)); };
    events.taskEnded = [this](const TTerminateInfo& info) {
      said.push_back("end " + std::to_string(info.TaskIndex) + (info.Finished ? " finished" : ""));
      if (onTaskEnded) onTaskEnded(info);
    };
    events.batchEnded = [this](const TTerminateInfo&) {
      said.push_back("batch end");
      tasksAtBatchEnd = engine.TaskCount();
    };
    events.previewFrame = [this](const engine::TPreviewFrame& frame) {
      said.push_back("frame " + std::to_string(frame.PositionUs));
    };
    run = std::make_unique<BatchRun>(engine, loop, std::move(events), [this] { return nowMs; });
  }
  std::vector<Job> rows(int count) {
    std::vector<Job> made;
    for (int i = 0; i < count; ++i)
      made.push_back(rowFor("/in/clip" + std::to_string(i) + ".mkv", "clip" + std::to_string(i) + ".avi"));
    return made;
  }
  BatchSettings settings(int threads = 1) const { return {.outputFolder = folder.string(), .threadCount = threads}; }

  fs::path folder;
  QueueLoop loop;
  FakeEngine engine{loop};
  std::unique_ptr<BatchRun> run;
  std::vector<std::string> said;
  std::function<void(const TTerminateInfo&)> onTaskEnded;
  int tasksAtBatchEnd = -1;
  int64_t nowMs = 50'000;  // the batch's clock, moved by the tests
};

TEST_F(Batch, RowsBecomeTasksInListOrderAndRunToOneBatchEnd) {
  makeRun();
  const StartOutcome start = run->start(rows(3), {.outputFolder = folder.string(), .priority = tpLower, .threadCount = 2});
  ASSERT_TRUE(start.started()) << start.message;
  EXPECT_EQ(run->state(), BatchState::Running);
  EXPECT_TRUE(run->working());
  EXPECT_EQ(engine.startedWith(), 2);
  EXPECT_EQ(engine.priority(), tpLower);
  const auto tasks = engine.tasks();
  ASSERT_EQ(tasks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tasks[i].input.FileName, "/in/clip" + std::to_string(i) + ".mkv");
    EXPECT_EQ(tasks[i].outputFile, (folder / ("clip" + std::to_string(i) + ".avi")).string());
    EXPECT_EQ(tasks[i].output.VideoPreset, "libx264-default");  // the row's own mapping
    EXPECT_EQ(tasks[i].output.AudioBitrate, 128000);
  }

  engine.runToEnd();
  EXPECT_EQ(said, (std::vector<std::string>{"progress 0", "end 0 finished", "progress 1", "end 1 finished",
                                            "progress 2", "end 2 finished", "batch end"}));
  EXPECT_EQ(run->state(), BatchState::Done);
  EXPECT_FALSE(run->working());
  EXPECT_EQ(tasksAtBatchEnd, 0);  // the engine's tasks are gone before the completion step
  EXPECT_LE(engine.mostRunning(), 2);

  // A finished batch starts again from the rows.
  said.clear();
  ASSERT_TRUE(run->start(rows(1), settings()).started());
  engine.runToEnd();
  EXPECT_EQ(said.back(), "batch end");
  EXPECT_EQ(engine.starts(), 2);
}

// The engine's ids are not the rows' places: tasks made before (a prepared
// start here, rows added in the program) keep theirs. Each report still counts
// for its own row, and reaches the owner with the engine's id.
TEST_F(Batch, ReportsCountForTheRowWhoseTaskTheyName) {
  makeRun();
  std::vector<Job> r = rows(3);
  r[0].durationUs = 10000000;
  r[1].durationUs = 30000000;
  r[2].durationUs = 60000000;
  const StartOutcome prepared = run->prepare(r, settings());
  ASSERT_TRUE(prepared.started());
  const StartOutcome start = run->start(r, settings(3));
  ASSERT_TRUE(start.started());
  ASSERT_EQ(start.taskIds.size(), 3u);
  const auto tasks = engine.tasks();
  ASSERT_EQ(tasks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tasks[i].id, start.taskIds[i]);
    EXPECT_EQ(tasks[i].input.FileName, r[i].input);
    EXPECT_EQ(run->positionOfTask(start.taskIds[i]), static_cast<int>(i));
    EXPECT_EQ(run->positionOfTask(prepared.taskIds[i]), -1) << "a task of the prepared start is gone";
  }
  EXPECT_EQ(run->positionOfTask(-1), -1);

  engine.startTasks();
  engine.durationUs = 30'000'000;
  engine.progress(1, 50);  // 15 s of row 1's 30; 100 s in all
  EXPECT_EQ(said, std::vector<std::string>{"progress " + std::to_string(start.taskIds[1])});
  EXPECT_EQ(run->overallProgress().at(0).percent, 15);
  engine.end(2, false, "broken", TFailureKind::NotMedia);
  EXPECT_EQ(said.back(), "end " + std::to_string(start.taskIds[2]));
  ASSERT_EQ(run->failures().size(), 1u);
  EXPECT_EQ(run->failures()[0].inputPath, r[2].input);
  EXPECT_EQ(run->tasksLeft(), 2);
  engine.end(1, true);
  engine.end(0, true);
  EXPECT_EQ(said.back(), "batch end");
  EXPECT_DOUBLE_EQ(run->overallProgress().fraction(), 0.4);
}

TEST_F(Batch, PreparingBuildsTheTasksAndStartsNothing) {
  makeRun();
  const StartOutcome prepared = run->prepare(rows(2), settings());
  ASSERT_TRUE(prepared.started()) << prepared.message;
  EXPECT_EQ(engine.TaskCount(), 2);
  EXPECT_EQ(engine.starts(), 0);
  EXPECT_EQ(run->state(), BatchState::Idle);
}

TEST_F(Batch, NamesAreSettledAgainstTheDiskBeforeTheTasksAreMade) {
  makeRun();
  std::ofstream(folder / "clip0.avi") << "keep me";
  std::vector<Job> list = rows(2);
  list[1].outputName = "clip0.avi";
  const StartOutcome start = run->start(list, settings());
  ASSERT_TRUE(start.started());
  EXPECT_EQ(start.outputNames, (std::vector<std::string>{"clip0_1.avi", "clip0_2.avi"}));
  EXPECT_EQ(engine.tasks()[1].outputFile, (folder / "clip0_2.avi").string());
}

TEST_F(Batch, RefusedStartsSayWhyAndLeaveTheBatchIdle) {
  using Arrange = std::function<void(FakeEngine&, const fs::path&, std::vector<Job>&, BatchSettings&)>;
  struct Case {
    const char* name;
    Arrange arrange;
    StartRefusal refusal;
    std::vector<std::string> mentions;
    int tasksLeft;    // in the engine afterwards
    bool namesKnown;  // the outcome carries the settled names
  };
  const std::vector<Case> cases = {
      {"a file where the folder should be",
       [](FakeEngine&, const fs::path& folder, std::vector<Job>&, BatchSettings& s) {
         s.outputFolder = (folder / "file").string();
         std::ofstream(folder / "file") << "x";
       },
       StartRefusal::OutputFolder, {}, 0, false},
      {"two rows writing one file while overwriting",
       [](FakeEngine&, const fs::path&, std::vector<Job>& r, BatchSettings& s) {
         s.overwrite = true;
         r[1].outputName = r[0].outputName;
       },
       StartRefusal::OutputNames, {"第 1 行", "第 2 行"}, 0, false},
      // An input that can no longer be opened refuses nothing: its job fails
      // alone (see the session's tests).
      {"an output the engine refuses",
       [](FakeEngine& e, const fs::path& folder, std::vector<Job>&, BatchSettings&) {
         e.refusedOutputs.insert((folder / "clip2.avi").string());
       },
       StartRefusal::Tasks, {"第 3 行", "clip2.avi"}, 3, true},
      {"the last batch still winding down",
       [](FakeEngine& e, const fs::path&, std::vector<Job>&, BatchSettings&) { e.busy = true; },
       StartRefusal::EngineBusy, {"上一批转换仍在进行"}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueLoop owner;
    FakeEngine fake(owner);
    BatchRun batch(fake, owner, {});
    std::vector<Job> list = rows(3);
    BatchSettings s = settings();
    c.arrange(fake, folder, list, s);
    const StartOutcome start = batch.start(list, s);
    EXPECT_EQ(start.refusal, c.refusal);
    EXPECT_FALSE(start.started());
    for (const std::string& m : c.mentions) EXPECT_NE(start.message.find(m), std::string::npos) << start.message;
    EXPECT_EQ(batch.state(), BatchState::Idle);
    EXPECT_EQ(fake.starts(), 0);
    EXPECT_EQ(fake.TaskCount(), c.tasksLeft);
    // The rows whose tasks were made know them, the refused one included.
    std::vector<int> made;
    for (const auto& task : fake.tasks()) made.push_back(task.id);
    EXPECT_EQ(start.taskIds, made);
    EXPECT_EQ(!start.outputNames.empty(), c.namesKnown);
  }
}

TEST_F(Batch, AnOutputFolderThatCannotBeMadeIsRefusedWithItsReasonAndNothingThrows) {
  std::ofstream(folder / "file") << "x";
  std::string tooLong = folder.string();
  for (int i = 0; i < 25; ++i) tooLong += "/" + std::string(200, 'd');
  struct Case {
    const char* name;
    std::string outputFolder;
    TFailureKind kind;
  };
  const Case cases[] = {
      {"no folder at all", "", TFailureKind::NoOutput},
      {"under a regular file", (folder / "file" / "sub").string(), TFailureKind::NotAFolder},
      {"a regular file itself", (folder / "file").string(), TFailureKind::NotAFolder},
      {"a path longer than the system takes", tooLong, TFailureKind::NameTooLong},
      {"a name longer than the file system takes", (folder / std::string(256, 'n') / "out").string(),
       TFailureKind::NameTooLong},
      {"a link that leads nowhere", (folder / "dangling").string(), TFailureKind::NotAFolder},
  };
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Asked without making anything, then at a start: the same answer.
    EXPECT_EQ(checkOutputFolder(c.outputFolder).kind, c.kind);
    QueueLoop owner;
    FakeEngine fake(owner);
    BatchRun batch(fake, owner, {});
    BatchSettings s = settings();
    s.outputFolder = c.outputFolder;
    const StartOutcome start = batch.start(rows(1), s);
    EXPECT_EQ(start.refusal, StartRefusal::OutputFolder);
    EXPECT_EQ(start.problem.what, StartProblem::What::OutputFolder);
    EXPECT_EQ(start.problem.kind, c.kind);
    EXPECT_EQ(start.problem.path, c.outputFolder);
    EXPECT_EQ(fake.starts(), 0);
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dangling", "file"}));

  // A folder that can be made is not made by the question, and is by the start.
  const std::string deeper = (folder / "new" / "deeper").string();
  const FolderCheck missing = checkOutputFolder(deeper);
  EXPECT_TRUE(missing.ok());
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(fs::exists(folder / "new"));
  makeRun();
  ASSERT_TRUE(run->start(rows(1), {.outputFolder = deeper, .threadCount = 1}).started());
  EXPECT_TRUE(fs::is_directory(deeper));
  EXPECT_TRUE(checkOutputFolder(deeper).exists);
}

TEST_F(Batch, PauseAndResumeOnlyActOnARunningBatch) {
  makeRun();
  run->pause();
  EXPECT_EQ(run->state(), BatchState::Idle);
  EXPECT_FALSE(engine.paused());
  ASSERT_TRUE(run->start(rows(2), settings()).started());
  run->pause();
  EXPECT_EQ(run->state(), BatchState::Paused);
  EXPECT_TRUE(run->working());
  EXPECT_TRUE(engine.paused());
  run->resume();
  EXPECT_EQ(run->state(), BatchState::Running);
  EXPECT_FALSE(engine.paused());
}

TEST_F(Batch, StopWaitsForTheRunningTasksThenSettlesAndClears) {
  makeRun();
  ASSERT_TRUE(run->start(rows(3), settings(1)).started());
  engine.startTasks();
  engine.progress(0, 30);
  std::vector<std::string> whenTasksEnded;
  run->stop(0, [&] { whenTasksEnded = said; });
  // The running task's end reached the owner before the stop went on; the
  // waiting tasks never started, so no batch end follows.
  EXPECT_EQ(whenTasksEnded, (std::vector<std::string>{"progress 0", "end 0"}));
  EXPECT_EQ(said, whenTasksEnded);
  EXPECT_TRUE(engine.stopRequested());
  EXPECT_EQ(engine.TaskCount(), 0);
  EXPECT_EQ(run->state(), BatchState::Idle);

  // A new start converts again.
  said.clear();
  ASSERT_TRUE(run->start(rows(1), settings()).started());
  engine.runToEnd();
  EXPECT_EQ(said.back(), "batch end");
}

TEST_F(Batch, AStopAfterTheLastTaskStartedStillEndsTheBatch) {
  makeRun();
  ASSERT_TRUE(run->start(rows(2), settings(2)).started());
  engine.startTasks();
  run->stop(0);
  EXPECT_EQ(said, (std::vector<std::string>{"end 0", "end 1", "batch end"}));
  EXPECT_EQ(run->state(), BatchState::Done);
}

TEST_F(Batch, TaskEndsAreHandledOneAfterAnother) {
  makeRun();
  ASSERT_TRUE(run->start(rows(2), settings(2)).started());
  engine.startTasks();
  // The first end opens a box with a loop of its own, in which the second end arrives.
  onTaskEnded = [&](const TTerminateInfo& info) {
    if (info.TaskIndex != 0) return;
    engine.end(1, true);
    said.push_back("box closed");
  };
  engine.end(0, true);
  EXPECT_EQ(said, (std::vector<std::string>{"end 0 finished", "box closed", "end 1 finished", "batch end"}));
}

TEST_F(Batch, OnlyTheNewestPreviewFrameOfABurstIsShown) {
  makeRun();
  ASSERT_TRUE(run->start(rows(1), settings()).started());
  engine::TPreviewFrame first, second;
  first.PositionUs = 1;
  second.PositionUs = 2;
  engine.previewFrames({first, second});
  EXPECT_EQ(said, std::vector<std::string>{"frame 2"});
}

TEST_F(Batch, AfterShutdownNothingReachesTheOwnerAndTheEngineIsStopped) {
  makeRun();
  ASSERT_TRUE(run->start(rows(2), settings(2)).started());
  engine.startTasks();
  run->shutdown();
  EXPECT_TRUE(engine.stopRequested());
  EXPECT_FALSE(engine.Working());
  engine.progress(1, 50);
  engine.previewFrames({engine::TPreviewFrame{}});
  EXPECT_TRUE(said.empty());
}

}  // namespace
}  // namespace vantoro::testing

namespace vantoro::testing {
namespace {

// What the faces read of a batch: each task weighs by the part it converts,
// paused time is left out of the elapsed time, and the failures are collected
// with a kind even when the engine gave none.
TEST_F(Batch, OverallProgressElapsedTimeAndFailuresOfTheBatch) {
  makeRun();
  std::vector<Job> r = rows(4);
  r[0].durationUs = 10000000;  // 10 s
  r[1].durationUs = 60000000;
  r[1].part = ClipRange{20'000'000, 30'000'000};  // 30 s of 60
  // Row 2: duration unknown, weighs as an average task (20 s); row 3: 20 s.
  r[3].durationUs = 20000000;
  ASSERT_TRUE(run->start(r, settings(4)).started());
  EXPECT_EQ(run->tasksLeft(), 4);
  EXPECT_EQ(run->elapsedMs(), 0);
  engine.startTasks();

  engine.durationUs = 10'000'000;
  engine.progress(0, 50);  // 5 s of 80
  EXPECT_EQ(run->overallProgress().at(0).percent, 6);
  EXPECT_EQ(said.back(), "progress 0");  // the owner hears of it after the batch has counted it

  nowMs += 2000;
  run->pause();
  nowMs += 60'000;  // paused: not counted
  EXPECT_EQ(run->elapsedMs(), 2000);
  run->resume();
  nowMs += 2000;
  engine.end(0, true);  // 10 s of 80 after 4 s: 28 s left at this rate
  EXPECT_EQ(run->elapsedMs(), 4000);
  EXPECT_EQ(run->overallText(), "总进度 12%　已用 00:00:04　剩余约 00:00:28");
  EXPECT_EQ(run->tasksLeft(), 3);

  engine.end(1, false, "无法写入输出文件“/out/clip1.mp4”（磁盘空间已满）", TFailureKind::DiskFull);
  engine.end(2, false, "something broke");  // no kind given
  engine.end(3, false, "转换已停止", TFailureKind::Stopped);
  ASSERT_EQ(run->state(), BatchState::Done);
  EXPECT_EQ(run->tasksLeft(), 0);
  // Only the finished task is converted: 10 s of 80.
  EXPECT_DOUBLE_EQ(run->overallProgress().fraction(), 0.125);
  EXPECT_EQ(run->overallText(), "总进度 12%　已用 00:00:04　剩余约 00:00:00");
  const std::vector<FailedTask>& failed = run->failures();
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].inputPath, "/in/clip1.mkv");
  EXPECT_EQ(failed[0].kind, TFailureKind::DiskFull);
  EXPECT_EQ(failed[0].detail, "无法写入输出文件“/out/clip1.mp4”（磁盘空间已满）");
  EXPECT_EQ(failed[1].inputPath, "/in/clip2.mkv");
  EXPECT_EQ(failed[1].kind, TFailureKind::Other);

  // The ended batch's time stands still; a new start begins afresh.
  nowMs += 9000;
  EXPECT_EQ(run->elapsedMs(), 4000);
  ASSERT_TRUE(run->start(rows(1), settings()).started());
  EXPECT_TRUE(run->failures().empty());
  EXPECT_EQ(run->tasksLeft(), 1);
  EXPECT_EQ(run->overallText(), "总进度 0%　已用 00:00:00");

  // A stop while paused stops the clock too.
  engine.startTasks();
  nowMs += 1500;
  run->pause();
  nowMs += 5000;
  run->stop(0);
  nowMs += 5000;
  EXPECT_EQ(run->elapsedMs(), 1500);
}

}  // namespace
}  // namespace vantoro::testing
