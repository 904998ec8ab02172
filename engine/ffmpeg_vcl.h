#pragma once
// TFFmpegVCL: the engine's task list and the batch that converts it on worker
// threads, with pause, resume, stop, progress and end notifications.
//
// Threads. Every handler below runs on an engine thread, never on the thread
// that called Start. A window layer should only queue the work to its own
// thread and return. A handler that must wait for that thread has to stop
// waiting once a stop is requested: wait through StopToken() (for instance
// std::condition_variable_any::wait with the token) or poll StopRequested().
// Then Stop(true) called on the window's thread can never deadlock against a
// worker that waits for the window.
//
// Lifetime. Stop(true) (and so the destructor) returns only after every
// handler call of the batch has returned, so whatever a handler touches may go
// once Stop(true) is back, and must live until then.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "av_probe.h"
#include "records.h"
#include "task_memory.h"
#include "transcoder.h"

namespace vantoro::engine {

class TFFmpegVCL {
 public:
  static constexpr int ProgressInterval = 500;  // milliseconds between progress reports of a task
  static constexpr int MaxThreadCount = 19;

  TFFmpegVCL();
  ~TFFmpegVCL();  // stops a running batch and waits for its threads
  TFFmpegVCL(const TFFmpegVCL&) = delete;
  TFFmpegVCL& operator=(const TFFmpegVCL&) = delete;

  // The FFmpeg libraries are linked with the program; these say whether the
  // ones found at run time are usable. folder is accepted for the callers'
  // sake and not searched.
  bool AVLibLoaded() const;
  bool LoadAVLib(const std::string& folder);
  // The reason of the last failed LoadAVLib, AddTask, SetOutputFile or Start.
  std::string LastErrMsg() const;
  TFailureKind LastErrorKind() const;

  // The engine's own probe, for the callers' use.
  TAVProbe& AVProbe() { return m_probe; }

  // Opens fileName and adds a task for it; returns the task's id or a
  // negative value with LastErrMsg set. Fills options->FileName when empty.
  // An id is >= 0 and names its task for as long as this engine lives: it
  // never changes when other tasks go, and is never given out again, not
  // after RemoveTask or ClearTasks. The calls below take it; an id of no
  // task finds nothing.
  int AddTask(const std::string& fileName, TInputOptions* options);
  // A copy of the probe of a task's input (input index 0); empty for no such task.
  std::optional<TAVProbe> InputProbe(int taskId, int inputIndex = 0) const;
  std::string FileInfoText(int taskId, int inputIndex = 0) const;
  // Gives a task its output; copies options and fills the copy's FileName.
  // Refuses an output that is the same file as any task's input.
  bool SetOutputFile(int taskId, const std::string& fileName, const TOutputOptions* options);
  bool RemoveTask(int taskId);  // that task only; false when there is none
  void ClearTasks();
  int TaskCount() const;
  std::optional<TOutputOptions> OutputOptions(int taskId) const;  // a copy; empty without an output

  // Priority of the worker threads (and the codec threads they start) of
  // batches started afterwards. tpNormal initially.
  TThreadPriority ThreadPriority() const { return m_priority.load(); }
  void SetThreadPriority(TThreadPriority priority) { m_priority.store(priority); }

  // While set, each running task hands a few downscaled frames per second to
  // OnPreviewFrame; frames the handler cannot take in time are dropped.
  bool Preview() const { return m_preview.load(); }
  void SetPreview(bool on) { m_preview.store(on); }

  // Whether a finished output may replace a file at its name (never one of the
  // batch's inputs). Off: a name taken while the task ran gives way to the
  // next free numbered name, reported in TTerminateInfo::OutputFileName. Read
  // at Start; off initially.
  bool Overwrite() const { return m_overwrite.load(); }
  void SetOverwrite(bool on) { m_overwrite.store(on); }

  // Starts the first threadCount (1..19) tasks in the order they were added,
  // and the next one whenever one ends; returns at once. False while a batch
  // is still running.
  // Before the first task starts, temporary files that interrupted runs left
  // in the batch's output folders are removed (each is logged).
  bool Start(int threadCount);
  void Pause();   // running tasks wait without using the CPU
  void Resume();
  // Ends the running tasks and starts no waiting task. With waitFor, returns
  // once every handler call of the batch has returned, the batch end
  // included (within about half a second, plus the handlers' own time).
  // Called from a handler of the batch, it returns once the conversions have
  // ended, since other handlers may be waiting for the caller.
  void Stop(bool waitFor);
  bool Paused() const;
  bool StopRequested() const;
  // Requested when Stop runs; for handlers that wait on another thread.
  std::stop_token StopToken() const;
  // True from Start until every task of the batch has ended.
  bool Working() const;
  // Codec threads each task of the current or last batch uses; 0 = FFmpeg's
  // automatic count, for a task that runs alone.
  int CodecThreadsPerTask() const { return m_codecThreads.load(); }
  // Threads of ended batches not joined yet; each Start joins those it can.
  size_t HeldThreadCount() const;

  // How the tasks of batches started afterwards open their encoders; empty:
  // as FFmpeg does. Tests give one that fails, to see what a task does then.
  void SetEncoderOpener(EncoderOpenFn open);

  // Where batches started afterwards learn the memory available; the
  // system's figure by default, empty: never wait for memory. A task whose
  // start would leave less than a tenth of it (see task_memory.h) waits until
  // a running task ends, with one log line; it never waits when no other
  // task runs. Runs on the scheduler thread and must not call the engine.
  void SetAvailableMemory(AvailableMemoryFn available);

  // Set these before Start; see the note at the top about threads.
  // Runs on a task's worker thread, about every ProgressInterval ms.
  std::function<void(const TProgressInfo&)> OnProgress;
  // Runs on an engine thread once per ended task, then once with TaskIndex -1
  // when every task of the batch has been started and has ended (after a Stop
  // only when no task was still waiting).
  std::function<void(const TTerminateInfo&)> OnTerminate;
  // Runs on an engine thread of its own; at most one frame waits behind it.
  std::function<void(const TPreviewFrame&)> OnPreviewFrame;
  // Runs on a task's worker thread when the task starts converting.
  std::function<void(int taskId)> OnTaskStart;

 private:
  struct Task {
    int id = -1;
    TInputOptions input;
    TOutputOptions output;
    bool hasOutput = false;
    TAVProbe probe;
  };
  struct Batch;

  struct Scheduler {
    std::shared_ptr<Batch> batch;
    std::thread thread;
  };

  void runScheduler(std::shared_ptr<Batch> batch);
  void joinEndedSchedulersLocked();  // m_mutex held
  // index: the task's place in the batch.
  void runWorker(std::shared_ptr<Batch> batch, int index);
  TaskOutcome runTask(const std::shared_ptr<Batch>& batch, int index);
  void runPreview(std::shared_ptr<Batch> batch);
  void setError(std::string msg, TFailureKind kind) const;
  std::optional<TAVProbe> recentProbe(const std::string& fileName, const std::string& formatName) const;
  void rememberProbeLocked(TAVProbe&& probe);  // m_mutex held
  // The task of that id, or m_tasks.end(); m_mutex held.
  std::vector<std::unique_ptr<Task>>::const_iterator findTaskLocked(int taskId) const;

  static constexpr size_t kRecentProbeCount = 64;
  std::vector<TAVProbe> m_recentProbes;  // of tasks removed lately; guarded by m_mutex

  mutable std::mutex m_mutex;  // guards the task list, m_batch, m_schedulers and the last error
  mutable std::string m_lastErrMsg;
  mutable TFailureKind m_lastErrKind = TFailureKind::None;
  std::vector<std::unique_ptr<Task>> m_tasks;  // in the order they were added
  int m_nextTaskId = 0;                        // guarded by m_mutex
  TAVProbe m_probe;
  std::atomic<TThreadPriority> m_priority{tpNormal};
  std::atomic<bool> m_preview{false};
  std::atomic<bool> m_overwrite{false};
  std::atomic<int> m_codecThreads{1};
  EncoderOpenFn m_encoderOpener;  // guarded by m_mutex
  AvailableMemoryFn m_availableMemory = systemAvailableMemory;  // guarded by m_mutex
  std::shared_ptr<Batch> m_batch;
  std::vector<Scheduler> m_schedulers;
};

}  // namespace vantoro::engine
