#include "batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "build_tasks.h"
#include "clip_range.h"
#include "output_folder.h"
#include "start_plan.h"

namespace vantoro {

// What the engine's threads share with the batch. It outlives the batch when
// an engine thread still holds it; once detached, nothing reaches the owner.
struct BatchRun::Link {
  Link(BatchRun& run, OwnerLoop& owner, engine::MediaEngine& engine)
      : self(&run), engine(&engine), handOff([this](std::function<void()> work) { post(std::move(work)); }),
        m_owner(&owner) {}

  // Any thread. Dropped once detached.
  void post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    if (m_owner) m_owner->post(std::move(work));
  }
  // Owner's thread.
  void detach() {
    std::lock_guard lock(m_mutex);
    m_owner = nullptr;
    detached.store(true);
  }

  BatchRun* const self;  // used on the owner's thread only, and only while not detached
  engine::MediaEngine* const engine;
  UiHandOff handOff;
  std::atomic<bool> detached{false};
  std::atomic<uint64_t> serial{0};  // counts starts; a report of an earlier batch is dropped

  std::mutex frameMutex;
  std::optional<engine::TPreviewFrame> frame;  // the newest preview frame not yet handed over
  bool framePosted = false;

 private:
  std::mutex m_mutex;
  OwnerLoop* m_owner;
};

namespace {

int64_t steadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The media time a job's task converts: its part, else its whole file; 0 when unknown.
int64_t convertedLengthUs(const Job& job) {
  if (job.part) return job.part->lengthUs;
  return std::max<int64_t>(job.durationUs, 0);
}

}  // namespace

BatchRun::BatchRun(engine::MediaEngine& engine, OwnerLoop& owner, BatchEvents events, ClockMs clock)
    : m_engine(engine), m_owner(owner), m_events(std::move(events)),
      m_link(std::make_shared<Link>(*this, owner, engine)), m_clock(clock ? std::move(clock) : ClockMs(steadyNowMs)) {
  const std::shared_ptr<Link> link = m_link;
  engine::TEngineEvents reports;
  reports.OnProgress = [link](const TProgressInfo& info) {
    // On a task's worker thread: waits until the owner has taken the report,
    // or until a stop is requested, so a row never shows an older report last.
    if (link->detached.load()) return;
    const uint64_t serial = link->serial.load();
    link->handOff.runAndWait(
        [link, info, serial] {
          if (link->detached.load() || serial != link->serial.load()) return;
          BatchRun& run = *link->self;
          TProgressInfo placed = info;
          placed.TaskIndex = run.positionOfTask(info.TaskIndex);
          if (placed.TaskIndex >= 0) run.m_overall.update(placed);
          if (run.m_events.progress) run.m_events.progress(info);
        },
        link->engine->StopToken());
  };
  reports.OnTerminate = [link](const TTerminateInfo& info) {
    // On a short-lived engine thread: hands the end over and returns.
    if (link->detached.load()) return;
    const uint64_t serial = link->serial.load();
    link->post([link, info, serial] {
      if (link->detached.load()) return;
      link->self->m_ends.add([link, info, serial] {
        if (link->detached.load() || serial != link->serial.load()) return;
        link->self->handleEnd(info);
      });
    });
  };
  reports.OnPreviewFrame = [link](const engine::TPreviewFrame& frame) {
    // On the engine's preview thread: at most one frame is on its way to the
    // owner; a newer one replaces a frame still waiting.
    if (link->detached.load()) return;
    std::lock_guard lock(link->frameMutex);
    link->frame = frame;
    if (link->framePosted) return;
    link->framePosted = true;
    link->post([link] {
      if (!link->detached.load()) link->self->showNewestFrame();
    });
  };
  m_engine.SetEvents(std::move(reports));
}

BatchRun::~BatchRun() { shutdown(); }

StartOutcome BatchRun::prepare(const std::vector<Job>& jobs, const BatchSettings& settings) {
  StartOutcome outcome;
  if (working() || m_state == BatchState::Stopping || m_shutDown) {
    outcome.refusal = StartRefusal::EngineBusy;
    outcome.problem.what = StartProblem::What::EngineBusy;
    outcome.message = "上一次转换还没有完全结束";
    return outcome;
  }
  // A folder removed since it was chosen (or a drive plugged out) is made again
  // rather than failing every row one after another.
  const FolderCheck folder = makeOutputFolder(settings.outputFolder);
  if (!folder.ok()) {
    outcome.refusal = StartRefusal::OutputFolder;
    outcome.problem.what = StartProblem::What::OutputFolder;
    outcome.problem.path = settings.outputFolder;
    outcome.problem.kind = folder.kind;
    outcome.problem.folderExists = folder.exists;
    outcome.message = startProblemText(outcome.problem, TextFace::Window);
    return outcome;
  }
  std::vector<JobRow> rows(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    rows[i][kColInput] = jobs[i].input;
    rows[i][kColOutputName] = jobs[i].outputName;
  }
  const StartPlan plan = planOutputsAtStart(rows, settings.outputFolder, settings.overwrite);
  if (!plan.ok) {
    outcome.refusal = StartRefusal::OutputNames;
    outcome.problem = plan.problem;
    outcome.message = plan.message;
    return outcome;
  }
  outcome.outputNames = plan.outputNames;
  outcome.outputPaths = plan.outputPaths;

  m_engine.SetThreadPriority(settings.priority);
  m_engine.SetOverwrite(settings.overwrite);  // otherwise a name taken meanwhile is never replaced
  BuildTasksResult built = buildTasks(m_engine, jobs, plan.outputPaths,
                                      {settings.preferredAudioLanguages, settings.preferredSubtitleLanguages});
  outcome.taskIds = std::move(built.taskIds);
  outcome.skipped = std::move(built.skipped);
  if (!built.ok) {
    outcome.refusal = StartRefusal::Tasks;
    outcome.problem = built.problem;
    outcome.message = built.message;
  }
  return outcome;
}

StartOutcome BatchRun::start(const std::vector<Job>& jobs, const BatchSettings& settings) {
  StartOutcome outcome = prepare(jobs, settings);
  if (!outcome.started()) return outcome;
  m_link->serial.fetch_add(1);
  const bool anyTask = std::any_of(outcome.taskIds.begin(), outcome.taskIds.end(), [](int id) { return id >= 0; });
  if (anyTask && !m_engine.Start(std::clamp(settings.threadCount, 1, engine::MediaEngine::MaxThreadCount))) {
    outcome.refusal = StartRefusal::EngineBusy;
    outcome.problem.what = StartProblem::What::EngineBusy;
    outcome.problem.detail = m_engine.LastErrMsg();
    outcome.message = m_engine.LastErrMsg();
    return outcome;
  }
  m_state = BatchState::Running;
  beginClock(jobs, outcome.taskIds, outcome.skipped);
  if (!anyTask) {
    // Nothing for the engine to do: the end comes as its end would, after
    // the owner has taken the start, and once.
    const std::shared_ptr<Link> link = m_link;
    const uint64_t serial = link->serial.load();
    link->post([link, serial] {
      if (link->detached.load()) return;
      link->self->m_ends.add([link, serial] {
        if (link->detached.load() || serial != link->serial.load()) return;
        TTerminateInfo end;
        end.TaskIndex = -1;
        end.Finished = true;
        link->self->handleEnd(end);
      });
    });
  }
  return outcome;
}

void BatchRun::beginClock(const std::vector<Job>& jobs, const std::vector<int>& taskIds,
                          const std::vector<SkippedInput>& skipped) {
  std::vector<int64_t> totals;
  m_inputs.clear();
  m_positions.clear();
  for (size_t i = 0; i < jobs.size(); ++i) {
    totals.push_back(convertedLengthUs(jobs[i]));
    m_inputs.push_back(jobs[i].input);
    if (i < taskIds.size() && taskIds[i] >= 0) m_positions[taskIds[i]] = static_cast<int>(i);
  }
  m_overall = OverallProgress(std::move(totals));
  m_failures.clear();
  m_taskEnded.assign(jobs.size(), false);
  m_endedTasks = 0;
  for (const SkippedInput& s : skipped) {
    if (s.row < 0 || s.row >= static_cast<int>(jobs.size())) continue;
    m_taskEnded[static_cast<size_t>(s.row)] = true;
    m_overall.markEnded(s.row, false);
    ++m_endedTasks;
    m_failures.push_back(s.failure);
  }
  m_startedMs = m_clock();
  m_pausedMs = 0;
  m_pausedSince.reset();
  m_endedMs.reset();
}

void BatchRun::stopClock() {
  if (m_endedMs) return;
  m_endedMs = m_clock();
  if (m_pausedSince) m_pausedMs += *m_endedMs - *std::exchange(m_pausedSince, std::nullopt);
}

int64_t BatchRun::elapsedMs() const {
  if (!m_startedMs) return 0;
  const int64_t now = m_endedMs.value_or(m_clock());
  const int64_t paused = m_pausedMs + (m_pausedSince ? now - *m_pausedSince : 0);
  return std::max<int64_t>(0, now - *m_startedMs - paused);
}

void BatchRun::pause() {
  if (m_state != BatchState::Running) return;
  m_engine.Pause();
  m_state = BatchState::Paused;
  if (!m_endedMs) m_pausedSince = m_clock();
}

void BatchRun::resume() {
  if (m_state != BatchState::Paused) return;
  m_engine.Resume();
  m_state = BatchState::Running;
  if (m_pausedSince) m_pausedMs += m_clock() - *std::exchange(m_pausedSince, std::nullopt);
}

void BatchRun::stop(int settleMs, const std::function<void()>& tasksEnded) {
  m_engine.Stop(false);
  m_state = BatchState::Stopping;
  stopClock();
  // The wait for the running tasks happens on a thread of its own, so that the
  // owner's thread keeps handling their last reports (and a window keeps
  // painting) until they have ended.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread waiter([engine = &m_engine, owner = &m_owner, ended] {
    engine->Stop(true);
    // Behind the last reports of the tasks, which the owner takes first.
    owner->post([ended] { ended->store(true); });
  });
  m_owner.runUntil([&ended] { return ended->load(); }, -1);
  waiter.join();
  if (tasksEnded) tasksEnded();
  if (settleMs > 0) m_owner.runUntil({}, settleMs);
  m_engine.ClearTasks();
  if (m_state == BatchState::Stopping) m_state = BatchState::Idle;
}

void BatchRun::shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  m_link->detach();
  m_engine.Stop(true);
  m_state = BatchState::Idle;
}

int BatchRun::positionOfTask(int taskId) const {
  const auto found = m_positions.find(taskId);
  return found == m_positions.end() ? -1 : found->second;
}

void BatchRun::handleEnd(const TTerminateInfo& info) {
  if (info.TaskIndex >= 0) {
    const int position = positionOfTask(info.TaskIndex);
    if (position >= 0 && !m_taskEnded[static_cast<size_t>(position)]) {
      m_taskEnded[static_cast<size_t>(position)] = true;
      m_overall.markEnded(position, info.Finished && !info.Exception);
      ++m_endedTasks;
      // An error the engine gave no kind is still a failure, never dropped from the summary.
      if (info.Exception && info.FailureKind != TFailureKind::Stopped)
        m_failures.push_back({m_inputs[static_cast<size_t>(position)],
                              info.FailureKind == TFailureKind::None ? TFailureKind::Other : info.FailureKind,
                              info.ExceptionMsg});
    }
    if (m_events.taskEnded) m_events.taskEnded(info);
    return;
  }
  stopClock();
  m_state = BatchState::Done;
  m_engine.ClearTasks();
  if (m_events.batchEnded) m_events.batchEnded(info);
}

void BatchRun::showNewestFrame() {
  std::optional<engine::TPreviewFrame> frame;
  {
    std::lock_guard lock(m_link->frameMutex);
    frame.swap(m_link->frame);
    m_link->framePosted = false;
  }
  if (frame && m_events.previewFrame) m_events.previewFrame(*frame);
}

}  // namespace vantoro
