/*
 * Stands in for the media engine in tests: it keeps a task list with ids that only grow, refuses
 * the inputs and outputs the test names, and records the settings and starts it is given. Start
 * fixes a batch as the ids of the current tasks in order, and startTasks, progress and end name a
 * task by its place in that list. Each report reaches the handlers through deliver, which runs it
 * on a thread of its own while the owner loop spins. taskEnded counts end reports and sends the
 * batch end, with TaskIndex -1, after the last one. Shared state sits behind m_mutex, which is
 * released before any handler is called, so a handler may call back into the engine.
 */
#include "fake_engine.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace vantoro::testing {

namespace {

// Generic over the container so the same search returns a const iterator from const methods and a
// mutable one from SetOutputFile.
template <class Tasks>
auto findTask(Tasks& tasks, int taskId) {
  return std::find_if(tasks.begin(), tasks.end(), [taskId](const FakeEngine::Task& t) { return t.id == taskId; });
}

}  // namespace

// Nothing is read from disk: only names in unreadable fail, and every other name loads with the
// duration, size and tracks the test set.
engine::TProbeResult FakeEngine::ProbeFile(const std::string& fileName) {
  engine::TProbeResult result;
  if (unreadable.count(fileName)) {
    result.ErrMsg = "文件不存在";
    result.ErrorKind = TFailureKind::NotFound;
    return result;
  }
  result.Loaded = true;
  result.Duration = durationUs;
  result.FileSize = fileSize;
  result.Tracks = tracks;
  return result;
}

// A refused name returns -1 and leaves its message and kind for LastErrMsg and LastErrorKind; ids
// come from m_nextTaskId, which ClearTasks does not reset, so after tasks 0, 1 and 2 are cleared
// the next one is 3.
int FakeEngine::AddTask(const std::string& fileName, TInputOptions* options) {
  std::lock_guard lock(m_mutex);
  if (unreadable.count(fileName)) {
    m_lastErrMsg = "文件不存在";
    m_lastErrKind = TFailureKind::NotFound;
    return -1;
  }
  Task task;
  if (options) {
    // The caller's options are written back with the file name when they carry none.
    if (options->FileName.empty()) options->FileName = fileName;
    task.input = *options;
  }
  // The stored input always names fileName, even when the options named another file.
  task.input.FileName = fileName;
  task.id = m_nextTaskId++;
  m_tasks.push_back(task);
  return task.id;
}

// An unknown id gives only the prefix, since TaskInputFile returns an empty string for it.
std::string FakeEngine::FileInfoText(int taskId) const { return "文件：" + TaskInputFile(taskId); }

std::string FakeEngine::TaskInputFile(int taskId) const {
  std::lock_guard lock(m_mutex);
  const auto task = findTask(m_tasks, taskId);
  return task == m_tasks.end() ? std::string() : task->input.FileName;
}

bool FakeEngine::SetOutputFile(int taskId, const std::string& fileName, const TOutputOptions* options) {
  std::lock_guard lock(m_mutex);
  const auto found = findTask(m_tasks, taskId);
  if (found == m_tasks.end()) {
    m_lastErrMsg = "没有编号为 " + std::to_string(taskId) + " 的任务";
    return false;
  }
  // As the real engine: no output may be the same file as any task's input.
  const auto sameFile = [&fileName](const Task& other) {
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::u8path(fileName), std::filesystem::u8path(other.input.FileName), ec);
  };
  // The task's own input counts too, because the search runs over every task.
  if (refusedOutputs.count(fileName) || std::any_of(m_tasks.begin(), m_tasks.end(), sameFile)) {
    m_lastErrMsg = "输出文件就是输入文件，会被覆盖";
    m_lastErrKind = TFailureKind::OutputIsOtherInput;
    return false;
  }
  Task& task = *found;
  task.output = options ? *options : TOutputOptions{};
  task.output.FileName = fileName;
  task.outputFile = fileName;
  task.hasOutput = true;
  return true;
}

// Milliseconds are taken first, then the per-second rate: with TimeLength 0 and durationUs
// 2,000,000 that is 2000 × 100,000 / 1000 = 200,000 bytes. An unknown task or a rate of zero or
// less gives no estimate.
std::optional<int64_t> FakeEngine::EstimateOutputBytes(int taskId, const TOutputOptions& options) const {
  if (estimatedBytesPerSecond <= 0 || TaskInputFile(taskId).empty()) return std::nullopt;
  const int64_t lengthUs = options.TimeLength > 0 ? options.TimeLength : durationUs;
  return lengthUs / 1000 * estimatedBytesPerSecond / 1000;
}

bool FakeEngine::RemoveTask(int taskId) {
  std::lock_guard lock(m_mutex);
  const auto task = findTask(m_tasks, taskId);
  if (task == m_tasks.end()) return false;
  m_tasks.erase(task);
  return true;
}

// The hook runs before the lock is taken, so it may call back into the engine without deadlocking
// on the non-recursive mutex.
void FakeEngine::ClearTasks() {
  if (onClearTasks) onClearTasks();
  std::lock_guard lock(m_mutex);
  m_tasks.clear();
}

void FakeEngine::SetThreadPriority(TThreadPriority priority) {
  std::lock_guard lock(m_mutex);
  m_priority = priority;
}

void FakeEngine::SetOverwrite(bool on) {
  std::lock_guard lock(m_mutex);
  m_overwrite = on;
}

void FakeEngine::SetPreview(bool on) {
  std::lock_guard lock(m_mutex);
  m_preview = on;
}

// Tasks are not started here: the test calls startTasks. Copying the ids now fixes each place, so
// tasks added or removed later do not shift the batch.
bool FakeEngine::Start(int threadCount) {
  std::lock_guard lock(m_mutex);
  if (busy || m_working) {
    m_lastErrMsg = "上一批转换仍在进行";
    m_lastErrKind = TFailureKind::Busy;
    return false;
  }
  ++m_starts;
  m_threadCount = threadCount;
  m_working = true;
  m_paused = false;
  m_stopped = false;
  // A fresh source, so tokens handed out for the last batch stay stopped while new ones start
  // clear.
  m_stop = std::stop_source();
  m_next = 0;
  m_batchIds.clear();
  for (const Task& task : m_tasks) m_batchIds.push_back(task.id);
  m_ended = 0;
  m_running.clear();
  return true;
}

void FakeEngine::Pause() {
  std::lock_guard lock(m_mutex);
  if (m_working) m_paused = true;
}

void FakeEngine::Resume() {
  std::lock_guard lock(m_mutex);
  m_paused = false;
}

// Without waitFor only the stop flag and token change and m_working stays true; with it, the
// running places become ids under the lock and their reports go out afterwards.
void FakeEngine::Stop(bool waitFor) {
  std::vector<int> running;  // ids
  {
    std::lock_guard lock(m_mutex);
    if (!m_working) return;
    m_stopped = true;
    m_stop.request_stop();
    if (!waitFor) return;
    for (const int task : m_running) running.push_back(m_batchIds[static_cast<size_t>(task)]);
    m_running.clear();
  }
  for (int task : running) {
    TTerminateInfo info;
    info.TaskIndex = task;
    if (m_events.OnTerminate) m_events.OnTerminate(info);
    // When these ends bring m_ended up to the batch size, meaning no task was waiting, taskEnded
    // sends the batch end here, since m_working is still true at this point.
    taskEnded();
  }
  std::lock_guard lock(m_mutex);
  m_working = false;  // a task still waiting never starts, and no batch end comes for it
}

std::stop_token FakeEngine::StopToken() const {
  std::lock_guard lock(m_mutex);
  return m_stop.get_token();
}

// The marker is posted only after the report has run, so the wait cannot end before what the
// report handed to the owner.
void FakeEngine::deliver(const std::function<void()>& report) {
  auto delivered = std::make_shared<std::atomic<bool>>(false);
  std::thread engineThread([&report, delivered, this] {
    report();
    // Behind whatever the report handed over, so that all of it has been taken when the wait ends.
    m_owner.post([delivered] { delivered->store(true); });
  });
  m_owner.runUntil([&delivered] { return delivered->load(); }, -1);
  // Joining before returning keeps the captured reference to report alive for as long as the
  // thread uses it.
  engineThread.join();
}

int FakeEngine::taskId(int task) const {
  std::lock_guard lock(m_mutex);
  return task >= 0 && task < static_cast<int>(m_batchIds.size()) ? m_batchIds[static_cast<size_t>(task)] : -1;
}

// Each round claims the next place under the lock and raises m_mostRunning, then reports the start
// outside it. With a thread count of 2 and three tasks, places 0 and 1 start and the third round
// returns.
void FakeEngine::startTasks() {
  while (true) {
    int id = -1;
    {
      std::lock_guard lock(m_mutex);
      if (!m_working || m_paused || m_stopped || m_next >= static_cast<int>(m_batchIds.size()) ||
          static_cast<int>(m_running.size()) >= m_threadCount)
        return;
      const int task = m_next++;
      m_running.insert(task);
      m_mostRunning = std::max(m_mostRunning, static_cast<int>(m_running.size()));
      id = m_batchIds[static_cast<size_t>(task)];
    }
    deliver([this, id] {
      if (m_events.OnTaskStart) m_events.OnTaskStart(id);
    });
  }
}

// CurrentDuration scales with the percent: durationUs 2,000,000 at 40 gives 800,000. An unknown
// place reports nothing.
void FakeEngine::progress(int task, int percent, int64_t bytes) {
  TProgressInfo info;
  info.TaskIndex = taskId(task);
  if (info.TaskIndex < 0) return;
  info.FPS = 25;
  info.TotalDuration = durationUs;
  info.CurrentDuration = durationUs * percent / 100;
  info.CurrentSize = bytes;
  deliver([this, info] {
    if (m_events.OnProgress) m_events.OnProgress(info);
  });
}

void FakeEngine::end(int task, bool finished, const std::string& error, TFailureKind kind) {
  if (taskId(task) < 0) return;
  {
    std::lock_guard lock(m_mutex);
    // The place is freed before the report, so a handler that calls startTasks can use the thread
    // it leaves.
    m_running.erase(task);
  }
  TTerminateInfo info;
  info.TaskIndex = taskId(task);
  info.Finished = finished;
  info.Exception = !error.empty();
  info.ExceptionMsg = error;
  info.FailureKind = kind;
  deliver([this, info] {
    if (m_events.OnTerminate) m_events.OnTerminate(info);
    taskEnded();
  });
}

// Every frame goes out from one thread that is joined before the owner loop runs, so the handlers
// see all the frames before the owner takes any of them.
void FakeEngine::previewFrames(const std::vector<engine::TPreviewFrame>& frames) {
  std::thread([this, &frames] {
    for (const engine::TPreviewFrame& frame : frames)
      if (m_events.OnPreviewFrame) m_events.OnPreviewFrame(frame);
  }).join();
  m_owner.runUntil({}, 0);  // what was handed over is taken now
}

// Each round starts what fits, then takes the lowest running place to 50% and a finished end. It
// returns once nothing runs, which happens at once when the batch is paused, stopped or not
// working.
void FakeEngine::runToEnd() {
  while (true) {
    startTasks();
    int first = -1;
    {
      std::lock_guard lock(m_mutex);
      if (m_running.empty()) return;
      first = *m_running.begin();
    }
    progress(first, 50);
    end(first, true);
  }
}

void FakeEngine::taskEnded() {
  {
    std::lock_guard lock(m_mutex);
    // Once m_working is false, later ends count nothing, so a stop that ended the batch gets no
    // second batch end.
    if (!m_working || ++m_ended < static_cast<int>(m_batchIds.size())) return;
    m_working = false;
  }
  TTerminateInfo info;
  info.TaskIndex = -1;
  info.Finished = true;
  if (m_events.OnTerminate) m_events.OnTerminate(info);
}

}  // namespace vantoro::testing
