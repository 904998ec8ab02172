// TFFmpegVCL's task list and batch control: task ids, refused outputs, the
// thread limit, pause, stop, priority, preview and the log.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <new>
#include <set>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "engine_test_util.h"
#include "ff_logger.h"
#include "ffmpeg_engine.h"
#include "ffmpeg_vcl.h"

namespace vantoro::engine {
namespace {

using namespace std::chrono_literals;
using enginetest::ScratchDir;
using enginetest::TerminateLog;

// Fixture for the batch tests. The clips are built once per suite and shared by every test, while
// m_out is a fresh output directory for each test, so fileCount() sees only what that test wrote.
class Batch : public ::testing::Test {
 protected:
  // Builds the shared directory and two clips once. long.mkv runs 8 s, which gives tests time to
  // catch a task while it is still running. makeClipOrFail fails the setup when a clip cannot be
  // made.
  static void SetUpTestSuite() {
    s_dir = new ScratchDir;
    enginetest::makeClipOrFail(*s_dir / "clip.mkv");
    testmedia::ClipSpec longer;
    longer.seconds = 8;
    enginetest::makeClipOrFail(*s_dir / "long.mkv", longer);
  }
  // Frees the shared directory after the last test and resets the pointer to null.
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  // The path from ScratchDir's operator/ becomes a std::string here, which is the form AddTask and
  // the comparisons take.
  static std::string clip() { return *s_dir / "clip.mkv"; }
  static std::string longClip() { return *s_dir / "long.mkv"; }
  // Slow enough to be caught while running: 8 s scaled up and encoded with x264.
  static TOutputOptions slowOptions() {
    // Starts from the MP4 options so that only the codec and frame size differ from the fast runs.
    TOutputOptions o = enginetest::mp4Options();
    o.VideoCodec = "libx264";
    o.FrameSize = "1280*720";
    return o;
  }
  // Declared inline static so it needs no out-of-class definition; it is null outside the suite.
  static inline ScratchDir* s_dir = nullptr;
  ScratchDir m_out;
};

// Ids stay bound to their task across removal and clearing. Looking up an unknown id gives an
// empty or failed result instead of another task's data.
TEST_F(Batch, TaskIdsStayWithTheirTasksAndAreNeverReused) {
  FFmpegEngine engine;
  TFFmpegVCL& vcl = engine.vcl();
  // A default-constructed engine is expected to report the libraries as already loaded, and
  // loading them again still succeeds.
  EXPECT_TRUE(vcl.AVLibLoaded());
  EXPECT_TRUE(vcl.LoadAVLib("LibAV"));
  TInputOptions in;
  // Given a TInputOptions pointer, AddTask fills in its FileName; the next call shows that a null
  // pointer is accepted too.
  const int a = vcl.AddTask(clip(), &in);
  EXPECT_GE(a, 0);
  EXPECT_EQ(in.FileName, clip());
  const int b = vcl.AddTask(longClip(), nullptr);
  EXPECT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(vcl.FileInfoText(b).find("320x240"), std::string::npos);
  // b + 7 was never handed out, so the info text is empty rather than an error.
  EXPECT_EQ(vcl.FileInfoText(b + 7), "");

  TOutputOptions o = enginetest::mp4Options();
  EXPECT_TRUE(vcl.SetOutputFile(a, m_out / "a.mp4", &o));
  EXPECT_TRUE(vcl.SetOutputFile(b, m_out / "b.mp4", &o));
  // Changing the caller's options after SetOutputFile must not reach the options the engine
  // stored.
  o.FileExt = ".changed";  // the engine keeps its own copy
  EXPECT_EQ(vcl.OutputOptions(a)->FileExt, ".mp4");
  EXPECT_EQ(vcl.OutputOptions(a)->FileName, m_out / "a.mp4");

  // Removing the earlier task leaves the later one under its own id.
  EXPECT_TRUE(vcl.RemoveTask(a));
  // The count drops to one. A second removal of the same id then fails, and its output options are
  // gone.
  EXPECT_EQ(vcl.TaskCount(), 1);
  EXPECT_FALSE(vcl.RemoveTask(a));
  EXPECT_FALSE(vcl.OutputOptions(a));
  // Lookups by b still work after a was removed ahead of it, so an id is not a position in the
  // list.
  const std::optional<TOutputOptions> kept = vcl.OutputOptions(b);
  const std::optional<TAVProbe> keptInput = vcl.InputProbe(b);
  ASSERT_TRUE(kept && keptInput);
  EXPECT_EQ(kept->FileName, m_out / "b.mp4");
  EXPECT_EQ(keptInput->FileName(), longClip());
  EXPECT_EQ(engine.TaskInputFile(b), longClip());
  // EstimateOutputBytes needs a live task; for the removed id a it gives nullopt.
  EXPECT_TRUE(engine.EstimateOutputBytes(b, *kept).has_value());
  EXPECT_FALSE(vcl.InputProbe(a));
  EXPECT_EQ(engine.TaskInputFile(a), "");
  EXPECT_FALSE(engine.EstimateOutputBytes(a, *kept).has_value());
  EXPECT_FALSE(vcl.SetOutputFile(a, m_out / "x.mp4", &o));
  // The error text for an unknown id contains the id in decimal, built here with std::to_string.
  EXPECT_EQ(vcl.LastErrMsg(), "没有编号为 " + std::to_string(a) + " 的任务");
  EXPECT_FALSE(vcl.RemoveTask(b + 5));
  EXPECT_EQ(vcl.TaskCount(), 1);

  // Nor does emptying the list give an id out again.
  vcl.ClearTasks();
  // Clearing empties the list, and every earlier id stops resolving.
  EXPECT_EQ(vcl.TaskCount(), 0);
  EXPECT_FALSE(vcl.InputProbe(b));
  // The first id handed out after ClearTasks must differ from both earlier ids.
  const int c = vcl.AddTask(clip(), nullptr);
  EXPECT_GE(c, 0);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  // A task added without SetOutputFile has no output options at all, not defaults.
  EXPECT_FALSE(vcl.OutputOptions(c));  // a task without an output
  EXPECT_FALSE(vcl.OutputOptions(b));

  // A missing input is refused with a negative id and an error text, and the list keeps its single
  // task.
  EXPECT_LT(vcl.AddTask(m_out / "missing.mkv", nullptr), 0);
  EXPECT_EQ(vcl.LastErrMsg(), "文件不存在");
  EXPECT_EQ(vcl.TaskCount(), 1);
}

// Every report names its task by the id AddTask gave it, also once an earlier
// task has gone; the tasks still start in the order they were added.
TEST_F(Batch, ReportsNameTheirTaskByItsId) {
  // m guards the three containers, which the handlers fill from worker threads.
  std::mutex m;
  std::vector<int> starts;
  std::set<int> progressed, previewed;
  TerminateLog log;
  TFFmpegVCL vcl;
  // gone is added first and then removed. If reports used list positions instead of ids, first
  // would be reported under an id that is no longer valid.
  const int gone = enginetest::addTask(vcl, clip(), m_out / "gone.mp4", enginetest::mp4Options());
  const int first = enginetest::addTask(vcl, clip(), m_out / "first.mp4", enginetest::mp4Options());
  const int second = enginetest::addTask(vcl, clip(), m_out / "second.mp4", enginetest::mp4Options());
  ASSERT_TRUE(vcl.RemoveTask(gone));
  // Preview is switched on so that OnPreviewFrame fires and its TaskIndex can be checked as well.
  vcl.SetPreview(true);
  vcl.OnTaskStart = [&](int task) {
    std::lock_guard lock(m);
    starts.push_back(task);
  };
  vcl.OnProgress = [&](const TProgressInfo& info) {
    std::lock_guard lock(m);
    progressed.insert(info.TaskIndex);
  };
  vcl.OnPreviewFrame = [&](const TPreviewFrame& frame) {
    std::lock_guard lock(m);
    previewed.insert(frame.TaskIndex);
  };
  log.attach(vcl);
  // With one worker the tasks run one after the other, so the start order must match the order
  // they were added.
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  // Locks the containers for the reads below, since the handlers wrote them from worker threads.
  std::lock_guard lock(m);
  EXPECT_EQ(starts, (std::vector<int>{first, second}));
  EXPECT_EQ(progressed, (std::set<int>{first, second}));
  EXPECT_FALSE(previewed.empty());
  for (const int task : previewed) EXPECT_TRUE(task == first || task == second) << task;
  std::vector<int> ended;
  for (const TTerminateInfo& info : log.infos()) ended.push_back(info.TaskIndex);
  // The batch end arrives last and carries TaskIndex -1, after one end for each task.
  EXPECT_EQ(ended, (std::vector<int>{first, second, -1}));
  EXPECT_EQ(log.of(first).OutputFileName, m_out / "first.mp4");
  EXPECT_EQ(log.of(second).OutputFileName, m_out / "second.mp4");
  // Exactly two outputs are expected; the removed task wrote none.
  EXPECT_EQ(m_out.fileCount(), 2);
}

// An output is refused when it would overwrite any task's input. Paths are compared by the file
// they reach, not by their spelling.
TEST_F(Batch, RefusesAnOutputThatIsAnInput) {
  ScratchDir dir;
  const std::string a = enginetest::makeClipOrFail(dir / "a.mkv");
  const std::string b = enginetest::makeClipOrFail(dir / "b.mkv");
  // The hard link shares a's file and the symlink resolves to a, so both must count as a's input.
  std::filesystem::create_hard_link(a, dir / "hardlink.mkv");
  std::filesystem::create_symlink(a, dir / "symlink.mkv");
  TFFmpegVCL vcl;
  const int ta = vcl.AddTask(a, nullptr);
  const int tb = vcl.AddTask(b, nullptr);
  const TOutputOptions o = enginetest::mp4Options();
  const std::string own = "输出文件就是输入文件，会被覆盖";
  const struct {
    int task;
    std::string output;
    std::string reason;
  } refused[] = {
      {ta, a, own},                                                      // its own input
      {ta, dir.path().string() + "/./a.mkv", own},                       // the same through another path
      {ta, dir / "hardlink.mkv", own},                                   // a hard link to it
      {ta, dir / "symlink.mkv", own},                                    // a symbolic link to it
      {ta, b, "输出文件就是另一个任务的输入文件“" + b + "”，会被覆盖"},  // another task's input
  };
  // Each refusal returns false and leaves the matching reason in LastErrMsg. When the clash is
  // with another task's input, the reason quotes that input's path.
  for (const auto& r : refused) {
    EXPECT_FALSE(vcl.SetOutputFile(r.task, r.output, &o)) << r.output;
    EXPECT_EQ(vcl.LastErrMsg(), r.reason);
  }
  // A new path for tb is accepted once no input is at stake.
  EXPECT_TRUE(vcl.SetOutputFile(tb, dir / "b.mp4", &o)) << vcl.LastErrMsg();
  EXPECT_EQ(std::filesystem::file_size(a), std::filesystem::file_size(dir / "hardlink.mkv"));
}

TEST_F(Batch, NeverRunsMoreThanTheLimitAndEndsOnce) {
  std::atomic<int> running{0}, maxRunning{0}, batchEnds{0}, tasksEnded{0}, endedBeforeBatchEnd{-1};
  TerminateLog log;
  TFFmpegVCL vcl;
  for (int i = 0; i < 10; ++i)
    enginetest::addTask(vcl, clip(), m_out / ("out" + std::to_string(i) + ".mp4"), enginetest::mp4Options());
  // Counts tasks that are inside a run. The compare-exchange loop raises maxRunning to now unless
  // another thread has already stored a higher value. On failure compare_exchange_weak reloads
  // seen, so with seen = 2 and now = 3 it retries until it stores 3 or sees a larger value.
  vcl.OnTaskStart = [&](int) {
    const int now = ++running;
    int seen = maxRunning.load();
    while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
    }
    // Sleeping inside the start handler keeps each task counted as running, so up to four can
    // overlap visibly.
    std::this_thread::sleep_for(20ms);  // let starts overlap
  };
  log.attach(vcl);
  // Keeps TerminateLog's handler and calls it from the wrapper, so the log still records every
  // end.
  auto onTerminate = vcl.OnTerminate;
  vcl.OnTerminate = [&](const TTerminateInfo& info) {
    // A TaskIndex of 0 or more is a task's end; a negative one is the batch end.
    if (info.TaskIndex >= 0) {
      --running;
      ++tasksEnded;
    } else {
      ++batchEnds;
      // Records how many task ends came before the batch end. The expected 10 means the batch end
      // follows every task end.
      endedBeforeBatchEnd = tasksEnded.load();
    }
    onTerminate(info);
  };
  ASSERT_TRUE(vcl.Start(4));
  // Starting again while a batch runs is refused.
  EXPECT_FALSE(vcl.Start(4));  // one batch at a time
  ASSERT_TRUE(log.waitForBatchEnd());
  EXPECT_LE(maxRunning.load(), 4);
  // At least two running at once shows the limit is used, not just a single worker.
  EXPECT_GE(maxRunning.load(), 2);
  EXPECT_EQ(tasksEnded.load(), 10);
  EXPECT_EQ(endedBeforeBatchEnd.load(), 10);
  EXPECT_EQ(batchEnds.load(), 1);
  // The test takes the ten tasks of a fresh TFFmpegVCL to have ids 0 to 9.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(log.of(i).Finished) << i << " " << log.of(i).ExceptionMsg;
  EXPECT_TRUE(log.of(-1).Finished);
  // The per-task codec thread count is bounded by max(2, hardware_concurrency).
  // hardware_concurrency may return 0, hence the floor of 2u.
  EXPECT_LE(vcl.CodecThreadsPerTask(), static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
  EXPECT_EQ(m_out.fileCount(), 10);  // the outputs and nothing else
}

TEST_F(Batch, PauseWaitsWithoutWorkAndResumeFinishes) {
  std::atomic<int> progress{0};
  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, longClip(), m_out / "out.mp4", slowOptions());
  vcl.OnProgress = [&](const TProgressInfo&) { ++progress; };
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  // Polls up to 600 × 50 ms = 30 s for the first progress report, which shows the task is really
  // encoding.
  for (int i = 0; i < 600 && progress == 0; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_GT(progress.load(), 0);
  vcl.Pause();
  EXPECT_TRUE(vcl.Paused());
  std::this_thread::sleep_for(300ms);  // let the frame in hand finish
  // Snapshots the progress count once the pause has settled; it must not move during the measured
  // second.
  const int before = progress.load();
  rusage usageBefore{}, usageAfter{};
  getrusage(RUSAGE_SELF, &usageBefore);
  std::this_thread::sleep_for(1s);
  getrusage(RUSAGE_SELF, &usageAfter);
  auto cpuUs = [](const rusage& u) {
    // Adds user and system time in microseconds, so 1 s and 200000 µs give 1200000.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
  };
  // Less than 100 ms of CPU over 1 s of wall time. The usage is process-wide, so any thread still
  // working counts.
  EXPECT_LT(cpuUs(usageAfter) - cpuUs(usageBefore), 100000) << "a paused batch kept working";
  EXPECT_EQ(progress.load(), before);
  // No output exists under the target name while the task is paused.
  EXPECT_FALSE(std::filesystem::exists(m_out / "out.mp4"));
  vcl.Resume();
  ASSERT_TRUE(log.waitForBatchEnd());
  EXPECT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
  EXPECT_TRUE(std::filesystem::exists(m_out / "out.mp4"));
}

TEST_F(Batch, StopEndsRunningTasksKeepsFilesAndStartsNoOther) {
  // An existing file under the target name survives a stopped task.
  { std::ofstream(m_out / "out0.mp4") << "precious"; }
  // Counts progress reports so the test can wait until the first task is really encoding.
  std::atomic<int> progress{0};
  // second records the batch run after the stop.
  TerminateLog log, second;
  TFFmpegVCL vcl;
  // Three slow tasks on one worker: only out0.mp4's task can be running when Stop comes.
  for (int i = 0; i < 3; ++i) enginetest::addTask(vcl, longClip(), m_out / ("out" + std::to_string(i) + ".mp4"), slowOptions());
  vcl.OnProgress = [&](const TProgressInfo&) { ++progress; };
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  for (int i = 0; i < 600 && progress == 0; ++i) std::this_thread::sleep_for(50ms);
  vcl.Pause();  // stop must also end paused tasks
  // Stop(true) is timed: even with the task paused it must return within 3 s.
  const auto t0 = std::chrono::steady_clock::now();
  vcl.Stop(true);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  EXPECT_TRUE(vcl.StopRequested());
  // Waits for the one running task's end report.
  ASSERT_TRUE(log.waitForTasks(1));
  // Extra time for any late report: another task start or a batch end would show up in infos.
  std::this_thread::sleep_for(300ms);
  const auto infos = log.infos();
  ASSERT_EQ(infos.size(), 1u) << "no waiting task starts and no batch end follows after a stop";
  EXPECT_EQ(infos[0].TaskIndex, 0);
  // A stopped task is reported as neither finished nor failed.
  EXPECT_FALSE(infos[0].Finished);
  EXPECT_FALSE(infos[0].Exception);
  std::ifstream kept(m_out / "out0.mp4");
  std::string content;
  // operator>> reads the first whitespace-separated word, which is the whole of the text written
  // above.
  kept >> content;
  EXPECT_EQ(content, "precious");
  // Only the pre-existing out0.mp4 remains; tasks 1 and 2 never started.
  EXPECT_EQ(m_out.fileCount(), 1);  // no temporary file left behind
  // A new batch runs after a stop.
  vcl.ClearTasks();
  // After ClearTasks the same TFFmpegVCL accepts a new task and runs it to the end.
  const int again = enginetest::addTask(vcl, clip(), m_out / "again.mp4", enginetest::mp4Options());
  second.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(second.waitForBatchEnd());
  EXPECT_TRUE(second.of(again).Finished);
}

// A progress handler blocks until stop is requested. Stop(true) must still come back and end the
// task.
TEST_F(Batch, StopWaitDoesNotDeadlockWithAHandlerWaitingForTheCaller) {
  std::mutex uiMutex;
  std::condition_variable_any uiDone;
  std::atomic<bool> handlerWaiting{false};
  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, longClip(), m_out / "out.mp4", slowOptions());
  // Like a window layer that waits until its thread has shown the progress;
  // the stop token releases it.
  vcl.OnProgress = [&](const TProgressInfo&) {
    std::unique_lock lock(uiMutex);
    handlerWaiting = true;
    // The predicate is always false, so this overload of condition_variable_any::wait returns only
    // once the stop token is signalled.
    uiDone.wait(lock, vcl.StopToken(), [] { return false; });
  };
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  for (int i = 0; i < 600 && !handlerWaiting; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(handlerWaiting.load());
  vcl.Stop(true);  // the "UI thread" never answers the handler
  // The task's end is reported even though its handler was blocked when Stop came.
  ASSERT_TRUE(log.waitForTasks(1));
  EXPECT_FALSE(log.of(0).Finished);
  // The stopped task leaves nothing under its output name.
  EXPECT_FALSE(std::filesystem::exists(m_out / "out.mp4"));
}

// Stop(false) is called once the only task is running, and the test then waits itself, up to 60 s,
// for the batch end to be reported.
TEST_F(Batch, StopAfterTheLastTaskStartedStillEndsTheBatch) {
  std::atomic<int> progress{0};
  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, longClip(), m_out / "out.mp4", slowOptions());
  vcl.OnProgress = [&](const TProgressInfo&) { ++progress; };
  log.attach(vcl);
  // Allows two workers for one task, so the single task is both the first and the last one
  // started.
  ASSERT_TRUE(vcl.Start(2));
  for (int i = 0; i < 600 && progress == 0; ++i) std::this_thread::sleep_for(50ms);
  vcl.Stop(false);
  ASSERT_TRUE(log.waitForBatchEnd(60s));
  // The task ended by the stop is not marked finished.
  EXPECT_FALSE(log.of(0).Finished);
}

// Each priority maps to a scheduling policy and nice value on the worker thread only.
TEST_F(Batch, WorkersRunAtTheChosenPriority) {
  const struct {
    TThreadPriority priority;
    int policy;
    int nice;
  } cases[] = {{tpIdle, SCHED_IDLE, 19}, {tpLowest, SCHED_BATCH, 19}, {tpLower, SCHED_BATCH, 10},
               {tpNormal, SCHED_BATCH, 0}};
  for (const auto& c : cases) {
    std::atomic<int> policy{-1}, nice{-100};
    TerminateLog log;
    TFFmpegVCL vcl;
    EXPECT_EQ(vcl.ThreadPriority(), tpNormal);
    vcl.SetThreadPriority(c.priority);
    enginetest::addTask(vcl, clip(), m_out / "out.mp4", enginetest::mp4Options());
    vcl.OnTaskStart = [&](int) {
      // OnTaskStart runs on the worker, so sched_getscheduler(0) reads that worker's policy.
      policy = sched_getscheduler(0);
      // errno is cleared because -1 is a valid nice value for getpriority; only errno tells it
      // apart from a failure.
      errno = 0;
      // On Linux, PRIO_PROCESS with a thread id reads that single thread's nice value, so gettid
      // is passed instead of 0.
      nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    EXPECT_EQ(policy.load(), c.policy) << c.priority;
    EXPECT_EQ(nice.load(), c.nice) << c.priority;
    // The thread that started the batch keeps its priority.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), 0);
  }
}

TEST_F(Batch, PreviewHandsOverSmallFramesOnlyWhileOn) {
  // Runs once with preview on and once with it off, each time with a fresh TFFmpegVCL.
  for (const bool on : {true, false}) {
    std::mutex m;
    std::vector<TPreviewFrame> frames;
    TerminateLog log;
    TFFmpegVCL vcl;
    vcl.SetPreview(on);
    enginetest::addTask(vcl, clip(), m_out / "out.mp4", enginetest::mp4Options());
    vcl.OnPreviewFrame = [&](const TPreviewFrame& f) {
      std::lock_guard lock(m);
      frames.push_back(f);
    };
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    std::lock_guard lock(m);
    if (!on) {
      EXPECT_TRUE(frames.empty());
      continue;
    }
    ASSERT_FALSE(frames.empty());
    // The clip lasts 1 s, so at most ten frames are expected.
    EXPECT_LE(frames.size(), 10u);  // a few per second of a 1 s clip
    for (const auto& f : frames) {
      EXPECT_EQ(f.TaskIndex, 0);
      EXPECT_GT(f.Width, 0);
      EXPECT_LE(f.Width, 320);
      // Packed RGB with 3 bytes per pixel and no row padding: 320 × 240 gives 230400 bytes.
      EXPECT_EQ(f.Rgb.size(), static_cast<size_t>(f.Width) * f.Height * 3);
    }
  }
}

TEST_F(Batch, ProgressCarriesTheTaskAndItsPosition) {
  std::mutex m;
  std::vector<TProgressInfo> seen;
  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, longClip(), m_out / "out.mp4", slowOptions());
  vcl.OnProgress = [&](const TProgressInfo& p) {
    std::lock_guard lock(m);
    seen.push_back(p);
  };
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  std::lock_guard lock(m);
  ASSERT_FALSE(seen.empty());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].TaskIndex, 0);
    // Durations are in microseconds: the 8 s clip is 8000000, with 0.2 s of tolerance.
    EXPECT_NEAR(seen[i].TotalDuration, 8000000, 200000);
    if (i) {
      // Neither the position nor the size goes backwards between consecutive reports.
      EXPECT_GE(seen[i].CurrentDuration, seen[i - 1].CurrentDuration);
      EXPECT_GE(seen[i].CurrentSize, seen[i - 1].CurrentSize);
    }
  }
  EXPECT_GT(seen.back().CurrentSize, 0);
  // The last report lies past 7 of the 8 seconds.
  EXPECT_GT(seen.back().CurrentDuration, 7000000);
}

// The last report's size is the finished file's, also for containers that go
// back to rewrite their header at the end.
// A description taken moments ago is reused only while the file is unchanged.
TEST_F(Batch, AddTaskNeverUsesAStaleDescription) {
  // Works on a copy in m_out so the file can be rewritten and removed without touching the shared
  // clip.
  const std::string path = m_out / "clip.mkv";
  std::filesystem::copy_file(clip(), path);
  TFFmpegVCL vcl;
  // Probing the path first leaves a fresh description that AddTask could reuse.
  ASSERT_TRUE(vcl.AVProbe().LoadFile(path));
  const int first = vcl.AddTask(path, nullptr);
  ASSERT_GE(first, 0);
  EXPECT_NE(vcl.FileInfoText(first).find("320x240"), std::string::npos);

  testmedia::ClipSpec small;
  small.width = 160;
  small.height = 120;
  // Rewrites the same path at 160x120, so any reused description would now be stale.
  enginetest::makeClipOrFail(path, small);  // same name, other picture
  const int second = vcl.AddTask(path, nullptr);
  ASSERT_GE(second, 0);
  EXPECT_NE(vcl.FileInfoText(second).find("160x120"), std::string::npos);

  vcl.ClearTasks();  // as a new batch does before adding the rows again
  std::filesystem::remove(path);
  // With the file removed, AddTask refuses the path instead of answering from an earlier
  // description.
  EXPECT_LT(vcl.AddTask(path, nullptr), 0);
  enginetest::makeClipOrFail(path);
  // The file is rebuilt at the default 320x240, and the new task must show that size.
  const int third = vcl.AddTask(path, nullptr);
  ASSERT_GE(third, 0);
  EXPECT_NE(vcl.FileInfoText(third).find("320x240"), std::string::npos);
}

TEST_F(Batch, LastProgressGivesTheWholeFileSize) {
  // AVI, MP4 and Matroska, each picked from the file name's extension.
  for (const char* name : {"out.avi", "out.mp4", "out.mkv"}) {
    SCOPED_TRACE(name);
    std::mutex m;
    TProgressInfo last;
    TerminateLog log;
    TFFmpegVCL vcl;
    TOutputOptions o = enginetest::mp4Options();
    o.FileExt.clear();  // the container comes from the name
    enginetest::addTask(vcl, clip(), m_out / name, o);
    vcl.OnProgress = [&](const TProgressInfo& p) {
      std::lock_guard lock(m);
      last = p;
    };
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    ASSERT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
    std::lock_guard lock(m);
    // The last report's CurrentSize equals the finished file's size on disk.
    EXPECT_EQ(last.CurrentSize, static_cast<int64_t>(std::filesystem::file_size(m_out / name)));
  }
}

TEST_F(Batch, LogLinesCarryTheProducingThreadAndLevel) {
  TFFLogger logger;
  // A new logger starts at llInfo.
  EXPECT_EQ(logger.LogLevel(), llInfo);
  std::mutex m;
  std::vector<std::tuple<uint32_t, TLogLevel, std::string>> lines;
  logger.SetOnLog([&](uint32_t tid, TLogLevel level, const std::string& msg) {
    std::lock_guard lock(m);
    lines.emplace_back(tid, level, msg);
  });
  std::atomic<uint32_t> workerTid{0};
  TerminateLog log;
  TFFmpegVCL vcl;
  TOutputOptions o = enginetest::mp4Options();
  o.VideoTag = "WMV2";  // not a tag of MPEG-4 in MP4: left out with a warning
  enginetest::addTask(vcl, clip(), m_out / "out.mp4", o);
  // Records the worker's thread id so the warning's tid can be compared with it.
  vcl.OnTaskStart = [&](int) { workerTid = currentThreadId(); };
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  // Detaches the handler before reading, so no more lines are appended.
  logger.SetOnLog(nullptr);
  std::lock_guard lock(m);
  bool sawWarning = false;
  for (const auto& [tid, level, msg] : lines) {
    // Each message arrives as one line with its trailing newline removed.
    EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line per message";
    // Less severe levels compare higher, so at llInfo no more verbose line arrives.
    EXPECT_LE(level, llInfo);
    if (msg.find("WMV2") != std::string::npos) {
      sawWarning = true;
      EXPECT_EQ(level, llWarning);
      // The warning is credited to the worker thread that produced it, not to the caller.
      EXPECT_EQ(tid, workerTid.load());
    }
  }
  EXPECT_TRUE(sawWarning);
}

TEST(LogSink, AMessageNamingALongPathArrivesWhole) {
  // FFmpeg names the files it opens in its messages; a path runs to 4095 bytes.
  TFFLogger logger;
  // Routes av_log output to the logger's handler.
  installLogSink();
  std::vector<std::string> lines;
  logger.SetOnLog([&](uint32_t, TLogLevel, const std::string& msg) { lines.push_back(msg); });
  // 1 + 250 + 1 + 3800 + 4 = 4056 bytes, which stays under 4095.
  const std::string path = "/" + std::string(250, 'p') + "/" + std::string(3800, 'q') + ".mp4";
  av_log(nullptr, AV_LOG_ERROR, "%s: No such file or directory\n", path.c_str());
  logger.SetOnLog(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  // The trailing newline is stripped and the long path arrives unbroken in a single message.
  EXPECT_EQ(lines[0], path + ": No such file or directory");
}

TEST_F(Batch, StopReturnsOnlyAfterEveryEndHandlerHasReturned) {
  // Whatever the handlers touch may be gone once Stop(true) is back: a caller
  // that frees it then must never meet a handler still running.
  std::mutex m;
  std::condition_variable changed;
  bool stopReturned = false;
  std::atomic<int> started{0}, entered{0}, returned{0}, progressed{0};
  TFFmpegVCL vcl;
  for (int i = 0; i < 3; ++i)
    enginetest::addTask(vcl, longClip(), m_out / ("out" + std::to_string(i) + ".mp4"), slowOptions());
  vcl.OnTaskStart = [&](int) { ++started; };
  vcl.OnProgress = [&](const TProgressInfo&) { ++progressed; };
  vcl.OnTerminate = [&](const TTerminateInfo&) {
    ++entered;
    // A handler that takes its time; it can only see the stop return when
    // Stop does not wait for it.
    std::unique_lock lock(m);
    // Waits up to 300 ms or until stopReturned is set. If Stop returned first, the handler would
    // still be here and returned would be lower.
    changed.wait_for(lock, 300ms, [&] { return stopReturned; });
    ++returned;
  };
  ASSERT_TRUE(vcl.Start(3));
  // Waits up to 600 × 20 ms = 12 s until all three tasks have started and reported progress.
  for (int i = 0; i < 600 && (started < 3 || progressed < 3); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(started.load(), 3);
  vcl.Stop(true);
  // Snapshot taken right after Stop(true); every handler must already have counted itself.
  const int returnedAtStop = returned.load();
  {
    // Sets the flag under the lock so a waiting handler cannot miss the change.
    std::lock_guard lock(m);
    stopReturned = true;
  }
  // Releases any handler that is still waiting, so no thread stays blocked once the test ends.
  changed.notify_all();
  EXPECT_EQ(returnedAtStop, 4);  // three tasks and the batch end
  EXPECT_EQ(entered.load(), 4);
  // Stopped tasks leave no output files.
  EXPECT_EQ(m_out.fileCount(), 0);
}

TEST_F(Batch, EndedBatchesLeaveNoThreadsBehind) {
  TFFmpegVCL vcl;
  for (int batch = 0; batch < 4; ++batch) {
    TerminateLog log;
    vcl.ClearTasks();
    enginetest::addTask(vcl, clip(), m_out / ("out" + std::to_string(batch) + ".mp4"), enginetest::mp4Options());
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    vcl.Stop(true);  // the batch's last handler has returned
    // The log dies at the end of this iteration; clearing the handler keeps the next batch from
    // calling into it.
    vcl.OnTerminate = nullptr;
    // At most one thread is held after each batch, so threads do not pile up over four runs.
    EXPECT_LE(vcl.HeldThreadCount(), 1u) << "batch " << batch;
  }
}

TEST_F(Batch, WhateverATaskThrowsFailsThatTaskAlone) {
  TerminateLog log;
  TFFmpegVCL vcl;
  for (int i = 0; i < 3; ++i)
    enginetest::addTask(vcl, clip(), m_out / ("out" + std::to_string(i) + ".mp4"), enginetest::mp4Options());
  vcl.OnTaskStart = [](int task) {
    // A std::bad_alloc from a handler is expected to fail only task 0, as out of memory.
    if (task == 0) throw std::bad_alloc();
    if (task == 1) throw std::runtime_error("a handler's own failure");
  };
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  const struct {
    int task;
    TFailureKind kind;
    const char* words;
  } failed[] = {{0, TFailureKind::OutOfMemory, "内存不足"}, {1, TFailureKind::Other, "a handler's own failure"}};
  for (const auto& f : failed) {
    const TTerminateInfo end = log.of(f.task);
    EXPECT_TRUE(end.Exception);
    EXPECT_FALSE(end.Finished);
    EXPECT_EQ(end.FailureKind, f.kind);
    EXPECT_NE(end.ExceptionMsg.find(f.words), std::string::npos) << end.ExceptionMsg;
  }
  EXPECT_TRUE(log.of(2).Finished) << log.of(2).ExceptionMsg;
  // Only task 2 writes an output.
  EXPECT_EQ(m_out.fileCount(), 1);
}

TEST_F(Batch, ProbesAndOptionsHandedOutOutliveTheirTasks) {
  TFFmpegVCL vcl;
  const int task = enginetest::addTask(vcl, clip(), m_out / "a.mp4", enginetest::mp4Options());
  // Takes copies of the probe and the options while the task still exists.
  const std::optional<TAVProbe> probe = vcl.InputProbe(task);
  const std::optional<TOutputOptions> options = vcl.OutputOptions(task);
  ASSERT_TRUE(probe && options);
  vcl.ClearTasks();
  int last = -1;
  // Eight new tasks after clearing reuse the freed storage, so the copies must not share it.
  for (int i = 0; i < 8; ++i) last = vcl.AddTask(clip(), nullptr);  // the storage is reused
  EXPECT_EQ(probe->FileName(), clip());
  EXPECT_NE(probe->FileInfoText().find("320x240"), std::string::npos);
  EXPECT_EQ(options->FileName, m_out / "a.mp4");
  // last + 1 was never handed out, so it resolves to nothing.
  EXPECT_FALSE(vcl.InputProbe(last + 1));
  EXPECT_FALSE(vcl.OutputOptions(last));  // a task without an output
}

}  // namespace
}  // namespace vantoro::engine
