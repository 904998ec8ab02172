#pragma once
// The media engine as the job list, the batch and the windows drive it: a task
// list converted as a batch, a probe for files being added, and the reports of
// a running batch. The program puts the FFmpeg engine behind it; tests put a
// fake here, so nothing above the engine has to convert a file to be tested.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "records.h"

namespace vantoro::engine {

// What probing a file tells the job list.
struct TProbeResult {
  bool Loaded = false;
  int64_t Duration = 0;  // microseconds, <= 0 when unknown
  int64_t FileSize = 0;  // bytes
  std::string ErrMsg;    // when not loaded: the probe's words, without the file's name
  TFailureKind ErrorKind = TFailureKind::None;
  // The file's audio tracks, then its subtitle tracks; cover pictures are none.
  std::vector<TTrackInfo> Tracks;
};

// Reports of a running batch; each names its task by the id AddTask gave it.
// Each runs on an engine thread, never on the thread that started the batch;
// a handler that waits for another thread must stop waiting once StopToken()
// is requested, so that Stop(true) never deadlocks against it.
struct TEngineEvents {
  // On a task's worker thread, about every 500 ms.
  std::function<void(const TProgressInfo&)> OnProgress;
  // Once per ended task, then once with TaskIndex -1 when every task of the
  // batch has been started and has ended (after a Stop only when no task was
  // still waiting to start).
  std::function<void(const TTerminateInfo&)> OnTerminate;
  // On a thread of its own while the preview is on; at most one frame waits.
  std::function<void(const TPreviewFrame&)> OnPreviewFrame;
  // On a task's worker thread when the task starts converting.
  std::function<void(int taskId)> OnTaskStart;
};

class MediaEngine {
 public:
  static constexpr int MaxThreadCount = 19;  // tasks converting at once

  virtual ~MediaEngine() = default;

  virtual bool AVLibLoaded() const = 0;
  virtual bool LoadAVLib(const std::string& folder) = 0;
  // The reason of the last failed LoadAVLib, AddTask, SetOutputFile or Start,
  // in Chinese; like every reason of the engine it leaves the file it is about
  // to whoever shows it.
  virtual std::string LastErrMsg() const = 0;
  virtual TFailureKind LastErrorKind() const = 0;

  // Opens and describes a file with the engine's probe.
  virtual TProbeResult ProbeFile(const std::string& fileName) = 0;

  // Opens a file and adds a task for it: the task's id, or a negative value
  // with LastErrMsg set. Fills options->FileName when it is empty.
  // An id is >= 0 and names its task for the whole life of the engine
  // object: it never changes when other tasks are removed, and is never given
  // out again, not after RemoveTask or ClearTasks. Every call below that
  // takes a task takes its id; an id of no task finds nothing.
  virtual int AddTask(const std::string& fileName, TInputOptions* options) = 0;
  // A multi-line description of a task's input, for the log.
  virtual std::string FileInfoText(int taskId) const = 0;
  // The input file of a task; empty when there is no such task.
  virtual std::string TaskInputFile(int taskId) const = 0;
  // Gives a task its output; false with LastErrMsg set.
  virtual bool SetOutputFile(int taskId, const std::string& fileName, const TOutputOptions* options) = 0;
  // How many bytes converting a task's input with these options would write
  // (TimeStart and TimeLength select the part); nullopt when it cannot be told.
  virtual std::optional<int64_t> EstimateOutputBytes(int taskId, const TOutputOptions& options) const {
    (void)taskId, (void)options;
    return std::nullopt;
  }
  // Removes that task, and no other; false when there is none.
  virtual bool RemoveTask(int taskId) = 0;
  virtual void ClearTasks() = 0;
  virtual int TaskCount() const = 0;

  // Priority of the worker threads of batches started afterwards.
  virtual void SetThreadPriority(TThreadPriority priority) = 0;
  // Whether a finished output may replace a file at its name; off, a name
  // taken while the task ran gives way to the next free numbered one
  // (TTerminateInfo::OutputFileName). Read at Start.
  virtual void SetOverwrite(bool on) = 0;
  // The engine's live preview of the pictures being converted.
  virtual bool Preview() const = 0;
  virtual void SetPreview(bool on) = 0;

  // Set once, before the first Start.
  virtual void SetEvents(TEngineEvents events) = 0;
  // Starts the first threadCount tasks, in the order they were added, and the
  // next one whenever one ends; returns at once. False while the last batch
  // is still winding down.
  virtual bool Start(int threadCount) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Ends the running tasks and starts no waiting one; with waitFor, returns
  // once every report of the batch has been handed over, the batch end included.
  virtual void Stop(bool waitFor) = 0;
  // Requested when Stop runs.
  virtual std::stop_token StopToken() const = 0;
  // True from Start until every task of the batch has ended.
  virtual bool Working() const = 0;
};

}  // namespace vantoro::engine
