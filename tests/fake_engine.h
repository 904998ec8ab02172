#pragma once
// A media engine that converts nothing. It keeps the task list as the real one
// does (ids from 0, never given out twice) and answers the batch's calls; the
// test plays the engine's threads: each report it asks for comes from a thread
// of its own, while the owner's loop runs, so a handler that waits for the
// owner is served as in the program.

#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "media_engine.h"
#include "owner_loop.h"

namespace vantoro::testing {

class FakeEngine : public engine::MediaEngine {
 public:
  explicit FakeEngine(OwnerLoop& owner) : m_owner(owner) {}

  struct Task {
    int id = -1;
    TInputOptions input;
    TOutputOptions output;
    std::string outputFile;
    bool hasOutput = false;
  };

  // ---- what the test sets up ----
  std::set<std::string> unreadable;  // probing and AddTask fail for these files
  std::set<std::string> refusedOutputs;  // SetOutputFile fails for these output paths (and for inputs)
  int64_t durationUs = 2'000'000;
  int64_t fileSize = 1'048'576;
  std::vector<TTrackInfo> tracks;  // every readable file's audio and subtitle tracks
  bool busy = false;  // Start refuses, as while the last batch winds down
  // Estimates: this many bytes per second of what a task converts (its part,
  // else durationUs); 0: the engine cannot tell.
  int64_t estimatedBytesPerSecond = 0;
  std::function<void()> onClearTasks;  // the first step of rebuilding a batch's tasks

  // ---- the engine ----
  bool AVLibLoaded() const override { return true; }
  bool LoadAVLib(const std::string&) override { return true; }
  std::string LastErrMsg() const override { return locked(m_lastErrMsg); }
  TFailureKind LastErrorKind() const override { return locked(m_lastErrKind); }
  engine::TProbeResult ProbeFile(const std::string& fileName) override;
  int AddTask(const std::string& fileName, TInputOptions* options) override;
  std::string FileInfoText(int taskId) const override;
  std::string TaskInputFile(int taskId) const override;
  bool SetOutputFile(int taskId, const std::string& fileName, const TOutputOptions* options) override;
  std::optional<int64_t> EstimateOutputBytes(int taskId, const TOutputOptions& options) const override;
  bool RemoveTask(int taskId) override;
  void ClearTasks() override;
  int TaskCount() const override { return static_cast<int>(locked(m_tasks).size()); }
  void SetThreadPriority(TThreadPriority priority) override;
  void SetOverwrite(bool on) override;
  bool Preview() const override { return locked(m_preview); }
  void SetPreview(bool on) override;
  void SetEvents(engine::TEngineEvents events) override { m_events = std::move(events); }
  bool Start(int threadCount) override;
  void Pause() override;
  void Resume() override;
  // Running tasks end without finishing (reported from the calling thread), a
  // waiting task never starts, and the batch end follows only when no task was
  // waiting, as the real engine does it.
  void Stop(bool waitFor) override;
  std::stop_token StopToken() const override;
  bool Working() const override { return locked(m_working); }

  // ---- what the engine was asked ----
  std::vector<Task> tasks() const { return locked(m_tasks); }  // in the order they were added
  int starts() const { return locked(m_starts); }
  int startedWith() const { return locked(m_threadCount); }  // thread count of the last Start
  TThreadPriority priority() const { return locked(m_priority); }
  bool overwrite() const { return locked(m_overwrite); }
  bool paused() const { return locked(m_paused); }
  bool stopRequested() const { return locked(m_stopped); }
  int mostRunning() const { return locked(m_mostRunning); }  // the most tasks between start and end at once

  // ---- the engine's threads, played by the test; each returns once the report was handed over ----
  // A task is named here by its place in the batch as it started (0: the
  // first task of the last Start); the reports carry its id, as the real
  // engine's do. A place the batch does not have reports nothing.
  int taskId(int task) const;  // -1 when the batch has no such task
  // Starts waiting tasks up to the thread count (after a stop or while paused: none).
  void startTasks();
  void progress(int task, int percent, int64_t bytes = 1'572'864);
  void end(int task, bool finished, const std::string& error = {}, TFailureKind kind = TFailureKind::None);
  // Frames sent one after another before the owner gets to any of them.
  void previewFrames(const std::vector<engine::TPreviewFrame>& frames);
  // Every task started and finished in turn, at most the thread count at once, then the batch end.
  void runToEnd();

 private:
  template <class T>
  T locked(const T& value) const {
    std::lock_guard lock(m_mutex);
    return value;
  }
  void deliver(const std::function<void()>& report);
  void taskEnded();  // after a task's end report: the batch end follows the last one

  OwnerLoop& m_owner;
  engine::TEngineEvents m_events;
  mutable std::mutex m_mutex;
  std::vector<Task> m_tasks;
  int m_nextTaskId = 0;
  std::string m_lastErrMsg;
  TFailureKind m_lastErrKind = TFailureKind::None;
  bool m_overwrite = false;
  TThreadPriority m_priority = tpNormal;
  bool m_preview = false;
  int m_starts = 0;
  int m_threadCount = 1;
  bool m_working = false;
  bool m_paused = false;
  bool m_stopped = false;
  std::stop_source m_stop;
  std::vector<int> m_batchIds;  // the batch's tasks in order
  int m_next = 0;               // next task to start
  int m_ended = 0;              // tasks whose end was reported
  std::set<int> m_running;      // places in the batch
  int m_mostRunning = 0;
};

}  // namespace vantoro::testing
