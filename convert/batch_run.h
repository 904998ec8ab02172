#pragma once
// One batch of conversions, as the window and the command line both run it:
// output names settled again, the engine's tasks made again from the jobs
// (one per job, in order, each under a new engine id), start, pause, resume, stop,
// each task's end, and the end of the batch. The engine reports on threads of
// its own; everything the batch tells its owner runs on the owner's thread
// (see OwnerLoop).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "build_tasks.h"
#include "event_bridge.h"
#include "failure_summary.h"
#include "job.h"
#include "media_engine.h"
#include "overall_progress.h"
#include "owner_loop.h"
#include "user_messages.h"

namespace vantoro {

enum class BatchState {
  Idle,      // nothing started yet, or stopped
  Running,
  Paused,
  Stopping,  // told to stop; waiting for the running tasks to end
  Done,      // the engine reported the end of the batch
};

struct BatchSettings {
  std::string outputFolder;
  bool overwrite = false;  // "直接覆盖输出文件"
  TThreadPriority priority = tpNormal;
  int threadCount = 1;  // 1..19; other values are taken to the nearest
  // For rows without their own choice of tracks (see TOutputOptions).
  std::string preferredAudioLanguages{};
  std::string preferredSubtitleLanguages{};
};

// Why a start was refused; the face says it in its own words.
enum class StartRefusal {
  None,
  OutputFolder,  // the output folder does not exist and cannot be made
  OutputNames,   // two rows would write one file, or an output would replace an input
  Tasks,         // the engine could not open a row's input or refused its output
  EngineBusy,    // the last batch has not wound down yet
};

struct StartOutcome {
  StartRefusal refusal = StartRefusal::None;
  StartProblem problem;  // the facts of a refusal, for startProblemText
  std::string message;   // the same in the window's words (EngineBusy: the engine's when it would not start)
  // Column 3 of each row as it is written, and the full paths; set once the
  // names are settled, also when the start fails after that.
  std::vector<std::string> outputNames;
  std::vector<std::string> outputPaths;
  // Row i's engine task id; as far as tasks were made, also when the start
  // fails after that.
  std::vector<int> taskIds;
  // Rows whose input could not be opened: they have no task (-1 above), fail
  // on their own and are counted among the batch's failures from its start.
  std::vector<SkippedInput> skipped;
  bool started() const { return refusal == StartRefusal::None; }
};

// What the batch tells its owner, always on the owner's thread. Task ends come
// one after another: while one is handled (even inside a message box's own
// loop) the next waits. Reports name their task by the engine's id, as the
// engine gave it (see positionOfTask).
struct BatchEvents {
  std::function<void(const TProgressInfo&)> progress;
  std::function<void(const TTerminateInfo&)> taskEnded;   // TaskIndex >= 0
  std::function<void(const TTerminateInfo&)> batchEnded;  // the state is Done by then; tasks cleared
  std::function<void(const engine::TPreviewFrame&)> previewFrame;  // only the newest of a burst
};

// Milliseconds of a steady clock; tests hand in one they move themselves.
using ClockMs = std::function<int64_t()>;

class BatchRun {
 public:
  // Takes over the engine's reports. The engine and the owner loop must
  // outlive the batch. Without a clock the batch reads the system's steady one.
  BatchRun(engine::MediaEngine& engine, OwnerLoop& owner, BatchEvents events, ClockMs clock = {});
  ~BatchRun();  // shutdown()
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  BatchState state() const { return m_state; }
  bool working() const { return m_state == BatchState::Running || m_state == BatchState::Paused; }

  // Makes the output folder if it is missing (see makeOutputFolder; refused
  // when it cannot be made or written into), settles the output names (see
  // planOutputsAtStart) and rebuilds the engine's tasks from the rows; starts
  // nothing. Refused while a batch is working.
  StartOutcome prepare(const std::vector<Job>& jobs, const BatchSettings& settings);
  // prepare(), then the engine starts the tasks. When no row's input could be
  // opened the engine starts nothing and the batch ends by itself, its end
  // reported on the owner's loop as the engine's would be.
  StartOutcome start(const std::vector<Job>& jobs, const BatchSettings& settings);
  void pause();
  void resume();
  // Tells the running tasks to end and starts no waiting one; waits until they
  // have ended (the owner keeps handling reports meanwhile, no user input),
  // runs `tasksEnded`, waits `settleMs` more in the same way and clears the
  // engine's tasks. The engine may still report the end of the batch
  // afterwards; it is handled like any other.
  void stop(int settleMs, const std::function<void()>& tasksEnded = {});
  // Closing: no report reaches the owner any more; the engine is stopped and
  // waited for on this thread, and the batch is idle for good.
  void shutdown();

  // ---- what the faces show of the batch started last; kept after its end
  // until the next start. Up to date when an event reaches the owner. ----
  // How far it is: each task weighs by the part of its file it converts (the
  // whole file where no part is set); failed and stopped tasks count as
  // nothing converted.
  const OverallProgress& overallProgress() const { return m_overall; }
  // Its own time: from the start, without the time it spent paused; it stands
  // still once the batch has ended or was stopped.
  int64_t elapsedMs() const;
  // "总进度 42%　已用 00:01:10　剩余约 00:03:10".
  std::string overallText() const { return m_overall.text(elapsedMs()); }
  // Tasks of the batch that have not ended yet.
  int tasksLeft() const { return m_overall.taskCount() - m_endedTasks; }
  // The tasks that ended with an error, in the order of their ends; stopped
  // tasks are no failures.
  const std::vector<FailedTask>& failures() const { return m_failures; }
  // The place among the rows given to start() of the row whose task has that
  // id; -1 for no task of the batch.
  int positionOfTask(int taskId) const;

 private:
  struct Link;
  void handleEnd(const TTerminateInfo& info);
  void showNewestFrame();
  void beginClock(const std::vector<Job>& jobs, const std::vector<int>& taskIds,
                  const std::vector<SkippedInput>& skipped);
  void stopClock();

  engine::MediaEngine& m_engine;
  OwnerLoop& m_owner;
  BatchEvents m_events;
  std::shared_ptr<Link> m_link;
  SerialJobs m_ends;
  BatchState m_state = BatchState::Idle;
  bool m_shutDown = false;

  ClockMs m_clock;
  OverallProgress m_overall;
  // The rows' places by their tasks' ids; the overall progress, the inputs
  // and the ended marks go by place.
  std::unordered_map<int, int> m_positions;
  std::vector<std::string> m_inputs;  // each task's input file, for the failures
  std::vector<FailedTask> m_failures;
  std::vector<bool> m_taskEnded;
  int m_endedTasks = 0;
  std::optional<int64_t> m_startedMs;
  int64_t m_pausedMs = 0;               // paused time of earlier pauses
  std::optional<int64_t> m_pausedSince;  // while paused
  std::optional<int64_t> m_endedMs;      // once ended or stopped
};

}  // namespace vantoro
