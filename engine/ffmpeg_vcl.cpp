#include "ffmpeg_vcl.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <set>

#include "ff_logger.h"
#include "file_util.h"
#include "task_memory.h"
#include "thread_priority.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vantoro::engine {

struct TFFmpegVCL::Batch {
  struct Job {
    int taskId = -1;  // what the reports name it by
    TInputOptions input;
    TOutputOptions output;
    std::string refusal;  // not empty: the task fails at once with this reason
    TFailureKind refusalKind = TFailureKind::None;
    int64_t memoryBytes = 0;  // what the task is expected to take at its peak
  };
  std::vector<Job> jobs;
  int threadCount = 1;
  int codecThreads = 1;
  EncoderOpenFn openEncoder;
  TThreadPriority priority = tpNormal;
  bool overwrite = false;
  std::vector<FileIdentity> inputs;  // no output may replace one of these
  std::vector<std::string> outputFolders;

  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;        // place in jobs of the next task to start
  int converting = 0;  // tasks whose conversion has not ended yet
  int occupied = 0;    // started tasks whose end notification has not returned yet
  int ended = 0;       // tasks whose end notification has returned
  // Memory: what the machine had when the batch began and what the occupied
  // tasks are counted to hold.
  AvailableMemoryFn availableMemory;
  std::optional<int64_t> memoryAtStart;
  int64_t memoryCommitted = 0;
  bool paused = false;
  bool done = false;   // the scheduler has ended; no more work comes
  bool finished = false;  // every handler call of the batch has returned
  std::vector<std::thread> workers;
  std::atomic<bool> abort{false};
  std::stop_source stop;

  std::mutex previewMutex;
  std::condition_variable previewChanged;
  std::optional<TPreviewFrame> previewSlot;  // the newest frame not yet handed over
  bool previewEnd = false;
};

namespace {
// The batch whose engine thread (scheduler, preview or worker) this is, and the
// batch a worker is converting for: Stop(true) called from a handler must not
// wait for itself, nor for other handlers that may be waiting for its caller.
thread_local const void* t_batchOf = nullptr;
thread_local const void* t_convertingFor = nullptr;

TaskOutcome failureOutcome(TFailureKind kind, const std::string& why) {
  TaskOutcome outcome;
  outcome.exception = true;
  outcome.kind = kind;
  outcome.message = why;
  return outcome;
}

// Runs a handler of the user's on an engine thread; whatever it throws is
// logged rather than left to end the process.
template <typename Fn>
void callHandler(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    logError(std::string("处理") + what + "时出错：" + e.what());
  } catch (...) {
    logError(std::string("处理") + what + "时出错");
  }
}
}  // namespace

TFFmpegVCL::TFFmpegVCL() { installLogSink(); }

TFFmpegVCL::~TFFmpegVCL() {
  Stop(true);
  std::lock_guard lock(m_mutex);
  for (Scheduler& s : m_schedulers)
    if (s.thread.joinable()) {
      if (s.thread.get_id() == std::this_thread::get_id()) s.thread.detach();
      else s.thread.join();
    }
}

void TFFmpegVCL::setError(std::string msg, TFailureKind kind) const {
  std::lock_guard lock(m_mutex);
  m_lastErrMsg = std::move(msg);
  m_lastErrKind = kind;
}

std::string TFFmpegVCL::LastErrMsg() const {
  std::lock_guard lock(m_mutex);
  return m_lastErrMsg;
}

TFailureKind TFFmpegVCL::LastErrorKind() const {
  std::lock_guard lock(m_mutex);
  return m_lastErrKind;
}

bool TFFmpegVCL::AVLibLoaded() const {
  return AV_VERSION_MAJOR(avformat_version()) == LIBAVFORMAT_VERSION_MAJOR &&
         AV_VERSION_MAJOR(avcodec_version()) == LIBAVCODEC_VERSION_MAJOR &&
         AV_VERSION_MAJOR(avfilter_version()) == LIBAVFILTER_VERSION_MAJOR &&
         AV_VERSION_MAJOR(avutil_version()) == LIBAVUTIL_VERSION_MAJOR &&
         AV_VERSION_MAJOR(swscale_version()) == LIBSWSCALE_VERSION_MAJOR &&
         AV_VERSION_MAJOR(swresample_version()) == LIBSWRESAMPLE_VERSION_MAJOR;
}

bool TFFmpegVCL::LoadAVLib(const std::string& /*folder*/) {
  if (AVLibLoaded()) return true;
  setError("运行时找到的 FFmpeg 库与编译程序时的版本不一致", TFailureKind::Unsupported);
  return false;
}

std::optional<TAVProbe> TFFmpegVCL::recentProbe(const std::string& fileName, const std::string& formatName) const {
  // Adding a file probes it first, and a batch rebuilds its tasks from the
  // same files: a description taken moments ago of an unchanged file is as
  // good as a new one, and opening the file again costs more than comparing.
  if (m_probe.StillDescribes(fileName, formatName)) return m_probe;
  std::lock_guard lock(m_mutex);
  for (const auto& task : m_tasks)
    if (task->probe.StillDescribes(fileName, formatName)) return task->probe;
  for (const TAVProbe& probe : m_recentProbes)
    if (probe.StillDescribes(fileName, formatName)) return probe;
  return std::nullopt;
}

void TFFmpegVCL::rememberProbeLocked(TAVProbe&& probe) {
  if (!probe.Loaded()) return;
  if (m_recentProbes.size() >= kRecentProbeCount) m_recentProbes.erase(m_recentProbes.begin());
  m_recentProbes.push_back(std::move(probe));
}

int TFFmpegVCL::AddTask(const std::string& fileName, TInputOptions* options) {
  auto task = std::make_unique<Task>();
  if (options) task->input = *options;
  if (task->input.FileName.empty()) task->input.FileName = fileName;
  if (std::optional<TAVProbe> known = recentProbe(fileName, task->input.FileFormat)) {
    task->probe = std::move(*known);
  } else if (!task->probe.LoadFile(fileName, task->input.FileFormat)) {
    setError(task->probe.LastErrMsg(), task->probe.LastErrorKind());
    return -1;
  }
  if (options && options->FileName.empty()) options->FileName = fileName;
  task->input.FileName = fileName;
  std::lock_guard lock(m_mutex);
  task->id = m_nextTaskId++;
  m_tasks.push_back(std::move(task));
  return m_tasks.back()->id;
}

std::vector<std::unique_ptr<TFFmpegVCL::Task>>::const_iterator TFFmpegVCL::findTaskLocked(int taskId) const {
  // Ids grow in the order the tasks were added, and so does the list.
  const auto found = std::lower_bound(m_tasks.begin(), m_tasks.end(), taskId,
                                      [](const std::unique_ptr<Task>& task, int id) { return task->id < id; });
  return found != m_tasks.end() && (*found)->id == taskId ? found : m_tasks.end();
}

std::optional<TAVProbe> TFFmpegVCL::InputProbe(int taskId, int inputIndex) const {
  std::lock_guard lock(m_mutex);
  const auto task = findTaskLocked(taskId);
  if (inputIndex != 0 || task == m_tasks.end()) return std::nullopt;
  return (*task)->probe;
}

std::string TFFmpegVCL::FileInfoText(int taskId, int inputIndex) const {
  std::lock_guard lock(m_mutex);
  const auto task = findTaskLocked(taskId);
  if (inputIndex != 0 || task == m_tasks.end()) return {};
  return (*task)->probe.FileInfoText();
}

bool TFFmpegVCL::SetOutputFile(int taskId, const std::string& fileName, const TOutputOptions* options) {
  std::lock_guard lock(m_mutex);
  const auto found = findTaskLocked(taskId);
  if (found == m_tasks.end()) {
    m_lastErrMsg = "没有编号为 " + std::to_string(taskId) + " 的任务";
    m_lastErrKind = TFailureKind::Other;
    return false;
  }
  if (fileName.empty()) {
    m_lastErrMsg = "没有输出文件名";
    m_lastErrKind = TFailureKind::NoOutput;
    return false;
  }
  Task& task = **found;
  if (const auto out = fileIdentity(fileName)) {
    for (const auto& other : m_tasks) {
      if (fileIdentity(other->input.FileName) == out) {
        const bool own = other.get() == &task;
        m_lastErrMsg = own ? std::string("输出文件就是输入文件，会被覆盖")
                           : "输出文件就是另一个任务的输入文件" + quoted(other->input.FileName) + "，会被覆盖";
        m_lastErrKind = own ? TFailureKind::OutputIsInput : TFailureKind::OutputIsOtherInput;
        return false;
      }
    }
  }
  task.output = options ? *options : TOutputOptions{};
  task.output.FileName = fileName;
  task.hasOutput = true;
  return true;
}

void TFFmpegVCL::SetAvailableMemory(AvailableMemoryFn available) {
  std::lock_guard lock(m_mutex);
  m_availableMemory = std::move(available);
}

void TFFmpegVCL::SetEncoderOpener(EncoderOpenFn open) {
  std::lock_guard lock(m_mutex);
  m_encoderOpener = std::move(open);
}

bool TFFmpegVCL::RemoveTask(int taskId) {
  std::lock_guard lock(m_mutex);
  const auto task = findTaskLocked(taskId);
  if (task == m_tasks.end()) return false;
  rememberProbeLocked(std::move((*task)->probe));
  m_tasks.erase(task);
  return true;
}

void TFFmpegVCL::ClearTasks() {
  std::lock_guard lock(m_mutex);
  for (auto& task : m_tasks) rememberProbeLocked(std::move(task->probe));
  m_tasks.clear();
}

int TFFmpegVCL::TaskCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_tasks.size());
}

std::optional<TOutputOptions> TFFmpegVCL::OutputOptions(int taskId) const {
  std::lock_guard lock(m_mutex);
  const auto task = findTaskLocked(taskId);
  if (task == m_tasks.end() || !(*task)->hasOutput) return std::nullopt;
  return (*task)->output;
}

size_t TFFmpegVCL::HeldThreadCount() const {
  std::lock_guard lock(m_mutex);
  return m_schedulers.size();
}

void TFFmpegVCL::joinEndedSchedulersLocked() {
  // A scheduler whose batch has finished has nothing left to do but return.
  // One that is still delivering its batch end (Start called from that very
  // handler) is left for a later Start or the destructor.
  std::erase_if(m_schedulers, [](Scheduler& s) {
    if (s.thread.get_id() == std::this_thread::get_id()) return false;
    {
      std::lock_guard lock(s.batch->mutex);
      if (!s.batch->finished) return false;
    }
    s.thread.join();
    return true;
  });
}

bool TFFmpegVCL::Start(int threadCount) {
  std::lock_guard lock(m_mutex);
  if (m_batch) {
    std::lock_guard batchLock(m_batch->mutex);
    if (!m_batch->done) {
      m_lastErrMsg = "上一批转换仍在进行";
      m_lastErrKind = TFailureKind::Busy;
      return false;
    }
  }
  joinEndedSchedulersLocked();
  auto batch = std::make_shared<Batch>();
  batch->threadCount = std::clamp(threadCount, 1, MaxThreadCount);
  batch->priority = m_priority.load();
  batch->openEncoder = m_encoderOpener;
  batch->overwrite = m_overwrite.load();

  // An output may not replace any task's input: the task would destroy a
  // file that it or another task still has to read.
  std::vector<std::optional<FileIdentity>> inputs;
  for (const auto& t : m_tasks) inputs.push_back(fileIdentity(t->input.FileName));
  std::set<std::string> folders;
  for (const auto& t : m_tasks) {
    Batch::Job job{t->id, t->input, t->output, {}, TFailureKind::None};
    if (!t->hasOutput) {
      job.refusal = "没有设置输出文件";
      job.refusalKind = TFailureKind::NoOutput;
    } else {
      folders.insert(folderOf(t->output.FileName));
      if (const auto out = fileIdentity(t->output.FileName)) {
        for (const auto& in : inputs)
          if (in == out) {
            job.refusal = "输出文件" + quoted(t->output.FileName) + "是一个任务的输入文件";
            job.refusalKind = TFailureKind::OutputIsOtherInput;
          }
      }
    }
    batch->jobs.push_back(std::move(job));
  }
  for (const auto& in : inputs)
    if (in) batch->inputs.push_back(*in);
  batch->outputFolders.assign(folders.begin(), folders.end());
  const int concurrent = std::max(1, std::min<int>(batch->threadCount, static_cast<int>(batch->jobs.size())));
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Each task's share of the cores, but at least two threads, so that a
  // task's decoding and encoding overlap; 19 tasks then start 38 codec
  // threads, not the hundreds "auto" per task would.
  // A task running alone takes FFmpeg's automatic count, as the command line does.
  batch->codecThreads = concurrent == 1 ? 0 : std::clamp(cores / concurrent, 2, 16);
  m_codecThreads.store(batch->codecThreads);
  batch->availableMemory = m_availableMemory;
  for (size_t i = 0; i < m_tasks.size(); ++i)
    batch->jobs[i].memoryBytes =
        estimateTaskMemory(m_tasks[i]->output, m_tasks[i]->probe.FileStreamInfo(), batch->codecThreads);
  m_batch = batch;
  m_schedulers.push_back({batch, std::thread([this, batch] { runScheduler(batch); })});
  return true;
}

void TFFmpegVCL::runScheduler(std::shared_ptr<Batch> batch) {
  t_batchOf = batch.get();
  // What a run that was killed or crashed left behind: marked files of the
  // temporary name that no live writer holds locked. This batch's own come
  // later; its inputs are never taken for leftovers, whatever their names.
  for (const std::string& folder : batch->outputFolders)
    for (const std::string& path : removeOrphanTempFiles(folder, batch->inputs))
      logWarning("已删除中断的转换留下的临时文件" + quoted(path));
  std::thread preview([this, batch] { runPreview(batch); });
  const int count = static_cast<int>(batch->jobs.size());
  if (batch->availableMemory) batch->memoryAtStart = batch->availableMemory();
  int waitLogged = -1;  // the task whose wait for memory has been logged
  {
    std::unique_lock lock(batch->mutex);
    while (true) {
      batch->changed.wait(lock, [&] {
        return batch->abort.load() || (batch->next >= count && batch->occupied == 0) ||
               (!batch->paused && batch->next < count && batch->occupied < batch->threadCount);
      });
      if (batch->abort.load() || (batch->next >= count && batch->occupied == 0)) break;
      const int index = batch->next;
      const int64_t needs = batch->jobs[index].memoryBytes;
      if (batch->occupied > 0 && batch->memoryAtStart) {
        MemoryAdmission state;
        state.runningTasks = batch->occupied;
        state.committedBytes = batch->memoryCommitted;
        state.availableAtStartBytes = batch->memoryAtStart;
        state.availableNowBytes = batch->availableMemory();
        if (!mayStartTask(needs, state)) {
          if (waitLogged != index) {
            waitLogged = index;
            const int64_t mib = 1 << 20;
            const int64_t available = state.availableNowBytes.value_or(*state.availableAtStartBytes);
            const std::string line =
                "任务 " + std::to_string(batch->jobs[index].taskId) + " 等正在进行的任务结束后再开始：它大约需要 " +
                std::to_string(needs / mib) + " MB 内存，现在开始的话，可用的 " + std::to_string(available / mib) +
                " MB 内存将剩下不到 " + std::to_string(static_cast<int>(kMemoryReserveShare * 100)) + "%";
            // Not under the batch's lock: a log handler may ask the engine.
            lock.unlock();
            logInfo(line);
            lock.lock();
            continue;
          }
          const int endedBefore = batch->ended;
          batch->changed.wait(lock, [&] { return batch->abort.load() || batch->ended != endedBefore; });
          continue;
        }
      }
      ++batch->next;
      batch->memoryCommitted += needs;
      ++batch->converting;
      ++batch->occupied;
      batch->workers.emplace_back([this, batch, index] { runWorker(batch, index); });
      // Many tasks starting at the same instant all open their files and set up
      // their codecs at once; spread over a few milliseconds each, that burst
      // does not hold up the window's thread, and a stop still ends the wait.
      if (batch->next < count && batch->occupied < batch->threadCount)
        batch->changed.wait_for(lock, std::chrono::milliseconds(15), [&] { return batch->abort.load(); });
    }
  }
  // Every worker's end notification comes before the batch end.
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(batch->mutex);
    workers.swap(batch->workers);
  }
  for (std::thread& t : workers) t.join();
  {
    std::lock_guard lock(batch->previewMutex);
    batch->previewEnd = true;
  }
  batch->previewChanged.notify_all();
  preview.join();
  bool sendBatchEnd;
  {
    std::lock_guard lock(batch->mutex);
    batch->done = true;
    sendBatchEnd = batch->next >= count;
  }
  batch->changed.notify_all();
  if (sendBatchEnd && OnTerminate) {
    TTerminateInfo info;
    info.TaskIndex = -1;
    info.Finished = true;
    callHandler("全部转换结束的通知", [&] { OnTerminate(info); });
  }
  // Nothing of the engine is touched after this: Stop(true) and the
  // destructor may return now.
  {
    std::lock_guard lock(batch->mutex);
    batch->finished = true;
  }
  batch->changed.notify_all();
  t_batchOf = nullptr;
}

void TFFmpegVCL::runWorker(std::shared_ptr<Batch> batch, int index) {
  t_batchOf = batch.get();
  t_convertingFor = batch.get();
  const Batch::Job& job = batch->jobs[index];
  // Every line this task's work logs, here and on its codecs' threads, names the task and its file.
  const TaskLogScope logScope(job.taskId, job.input.FileName);
  TaskOutcome outcome;
  // Nothing a task meets may end the process: whatever escapes the conversion
  // or a handler is the task's failure.
  try {
    outcome = runTask(batch, index);
  } catch (const std::bad_alloc&) {
    outcome = failureOutcome(TFailureKind::OutOfMemory, "内存不足");
  } catch (const std::exception& e) {
    outcome = failureOutcome(TFailureKind::Other, std::string("意外的错误：") + e.what());
  } catch (...) {
    outcome = failureOutcome(TFailureKind::Other, "意外的错误");
  }
  // The log mixes the files of a batch: its line names the file.
  if (outcome.exception) logError("文件" + quoted(job.input.FileName) + "转换失败：" + outcome.message);
  else if (outcome.finished)
    logInfo("任务 " + std::to_string(job.taskId) + "：已写入" + quoted(outcome.outputPath));
  {
    std::lock_guard lock(batch->mutex);
    --batch->converting;
  }
  batch->changed.notify_all();
  t_convertingFor = nullptr;
  if (OnTerminate) {
    TTerminateInfo info;
    info.TaskIndex = job.taskId;
    info.Finished = outcome.finished;
    info.Exception = outcome.exception;
    info.ExceptionMsg = outcome.exception ? outcome.message : std::string();
    info.FailureKind = outcome.kind;
    info.OutputFileName = outcome.outputPath;
    callHandler("任务结束的通知", [&] { OnTerminate(info); });
  }
  // The next task starts only now, so that a listener never sees more tasks
  // between their start and end notifications than the limit allows.
  {
    std::lock_guard lock(batch->mutex);
    --batch->occupied;
    ++batch->ended;
    batch->memoryCommitted -= job.memoryBytes;
  }
  batch->changed.notify_all();
  t_batchOf = nullptr;
}

TaskOutcome TFFmpegVCL::runTask(const std::shared_ptr<Batch>& batch, int index) {
  const Batch::Job& job = batch->jobs[index];
  if (std::string why = applyThreadPriority(batch->priority); !why.empty())
    logWarning("任务 " + std::to_string(job.taskId) + "：" + why);
  TaskOutcome outcome;
  if (!job.refusal.empty()) {
    outcome = failureOutcome(job.refusalKind, job.refusal);
  } else if (batch->abort.load()) {
    outcome.message = "转换已停止";
    outcome.kind = TFailureKind::Stopped;
  } else {
    if (OnTaskStart) OnTaskStart(job.taskId);
    logInfo("任务 " + std::to_string(job.taskId) + "：正在把" + quoted(job.input.FileName) + "转换为" +
            quoted(job.output.FileName));
    TaskHooks hooks;
    hooks.taskId = job.taskId;
    hooks.codecThreads = batch->codecThreads;
    hooks.progressIntervalMs = ProgressInterval;
    hooks.openEncoder = batch->openEncoder;
    hooks.aborted = [b = batch.get()] { return b->abort.load(std::memory_order_relaxed); };
    hooks.waitWhilePaused = [b = batch.get()] {
      std::unique_lock lock(b->mutex);
      b->changed.wait(lock, [b] { return !b->paused || b->abort.load(); });
    };
    hooks.onProgress = [this, b = batch.get()](const TProgressInfo& info) {
      if (OnProgress && !b->abort.load()) OnProgress(info);
    };
    hooks.previewWanted = [this] { return m_preview.load() && OnPreviewFrame != nullptr; };
    hooks.onPreview = [b = batch.get()](TPreviewFrame&& frame) {
      {
        std::lock_guard lock(b->previewMutex);
        b->previewSlot = std::move(frame);  // a frame still waiting is stale: replace it
      }
      b->previewChanged.notify_one();
    };
    hooks.replaceExisting = batch->overwrite;
    hooks.protectedFiles = batch->inputs;
    outcome = convertFile(job.input, job.output, hooks);
  }
  return outcome;
}

void TFFmpegVCL::runPreview(std::shared_ptr<Batch> batch) {
  t_batchOf = batch.get();
  while (true) {
    TPreviewFrame frame;
    {
      std::unique_lock lock(batch->previewMutex);
      batch->previewChanged.wait(lock, [&] { return batch->previewSlot.has_value() || batch->previewEnd; });
      if (batch->previewEnd) return;
      frame = std::move(*batch->previewSlot);
      batch->previewSlot.reset();
    }
    if (OnPreviewFrame && m_preview.load() && !batch->abort.load())
      callHandler("预览画面", [&] { OnPreviewFrame(frame); });
  }
}

void TFFmpegVCL::Pause() {
  std::shared_ptr<Batch> batch;
  {
    std::lock_guard lock(m_mutex);
    batch = m_batch;
  }
  if (!batch) return;
  std::lock_guard lock(batch->mutex);
  batch->paused = true;
}

void TFFmpegVCL::Resume() {
  std::shared_ptr<Batch> batch;
  {
    std::lock_guard lock(m_mutex);
    batch = m_batch;
  }
  if (!batch) return;
  {
    std::lock_guard lock(batch->mutex);
    batch->paused = false;
  }
  batch->changed.notify_all();
}

bool TFFmpegVCL::Paused() const {
  std::lock_guard lock(m_mutex);
  if (!m_batch) return false;
  std::lock_guard batchLock(m_batch->mutex);
  return m_batch->paused && !m_batch->done;
}

void TFFmpegVCL::Stop(bool waitFor) {
  std::shared_ptr<Batch> batch;
  {
    std::lock_guard lock(m_mutex);
    batch = m_batch;
  }
  if (!batch) return;
  {
    std::lock_guard lock(batch->mutex);
    batch->abort.store(true);
  }
  batch->stop.request_stop();
  batch->changed.notify_all();
  if (!waitFor) return;
  std::unique_lock lock(batch->mutex);
  if (t_batchOf == batch.get()) {
    // From a handler of this batch: its own conversion (if it is a worker's)
    // is still counted, and other handlers may be waiting for this one.
    const int self = t_convertingFor == batch.get() ? 1 : 0;
    batch->changed.wait(lock, [&] { return batch->converting <= self; });
  } else {
    batch->changed.wait(lock, [&] { return batch->finished; });
  }
}

bool TFFmpegVCL::StopRequested() const {
  std::lock_guard lock(m_mutex);
  return m_batch && m_batch->abort.load();
}

std::stop_token TFFmpegVCL::StopToken() const {
  std::lock_guard lock(m_mutex);
  return m_batch ? m_batch->stop.get_token() : std::stop_token();
}

bool TFFmpegVCL::Working() const {
  std::lock_guard lock(m_mutex);
  if (!m_batch) return false;
  std::lock_guard batchLock(m_batch->mutex);
  return !m_batch->done;
}

}  // namespace vantoro::engine
