/*
 * Keeps the session's list of jobs in step with the engine's tasks and runs batches over it.
 * openJob probes a file, opens it as an engine task and sets its output; when any step fails it
 * refuses the file with a Chinese reason and the engine's words. JobSession stores each job with a
 * fresh id. Its edits are refused while a batch works, and each edit re-estimates the output size
 * and reports jobChanged. start checks the estimates against free space, may ask the user, and
 * then launch hands the list to BatchRun. BatchRun's callbacks find the job by task id to record
 * progress, results and the batch's end.
 */
#include "job_session.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "advanced_lists.h"
#include "catalogue.h"
#include "progress_text.h"
#include "row_edit.h"
#include "user_messages.h"

namespace vantoro {

namespace {

// The blank lines around the text set it apart from the engine output in the log.
void logBlock(const LogFn& log, const std::string& text) {
  log("");
  log(text);
  log("");
}

// The engine's reasons leave the file to whoever shows them; the log, which
// mixes files, names it.
std::string ofFile(const std::string& path, const std::string& reason) { return "“" + path + "”：" + reason; }

// A saved output name is used only as a plain name inside the output folder.
bool plainFileName(const std::string& name) {
  // "a/b.mp4", "..", and names with a backslash or NUL are refused; "clip.mp4" passes.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The indexes in order, each once.
std::vector<int> distinct(std::vector<int> indexes) {
  // Sorting first lets unique drop every duplicate, not just adjacent ones: {3,1,3} becomes {1,3}.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

// Where the job's own list of `slot` holds `entry`: at `position` when it
// does there (the list the choice was made in), else its first; -1 when the
// list lacks it or is off for the job's preset.
int positionOfEntry(const Job& job, AdvancedSlot slot, int position, const std::string& entry) {
  // The lists are those of the job's own preset, which may differ from the list the choice was
  // made in.
  const AdvancedLists lists = advancedListsFor(presetNumber(job.categoryIndex, job.presetIndex));
  const AdvancedList& list = lists[static_cast<size_t>(slot)];
  if (!list.enabled) return -1;
  const int count = static_cast<int>(list.items.size());
  // Matching by text lets one choice apply across jobs whose presets order their entries
  // differently. The given position wins only when it holds the same entry, so among duplicate
  // entries the one picked is kept.
  if (position >= 0 && position < count && list.items[static_cast<size_t>(position)] == entry) return position;
  const auto found = std::find(list.items.begin(), list.items.end(), entry);
  return found == list.items.end() ? -1 : static_cast<int>(found - list.items.begin());
}

}  // namespace

OpenedJob openJob(engine::MediaEngine& engine, const std::string& path, const JobChoice& choice,
                  const OutputNaming& naming, const LogFn& log) {
  OpenedJob opened;
  // Each refusal carries the Chinese reason for the failure kind and, separately, the engine's own
  // words; opened.job stays empty.
  const auto refuse = [&opened, &path](TFailureKind kind, const std::string& words) {
    opened.refused = RefusedFile{path, std::string(reasonInChinese(kind)), words};
    return opened;
  };
  // The file is probed first: its duration, size and tracks fill the job, and a file that fails
  // the probe never becomes an engine task.
  const engine::TProbeResult probed = engine.ProbeFile(path);
  if (!probed.Loaded) {
    logBlock(log, "***File load error: " + ofFile(path, probed.ErrMsg));
    return refuse(probed.ErrorKind, probed.ErrMsg);
  }
  TInputOptions input;
  const int task = engine.AddTask(path, &input);
  if (task < 0) {
    const std::string words = engine.LastErrMsg();
    logBlock(log, "***File open error: " + ofFile(path, words));
    return refuse(engine.LastErrorKind(), words);
  }
  log("");
  log(engine.FileInfoText(task));

  Job job;
  job.input = path;
  job.durationUs = probed.Duration;
  job.fileSize = probed.FileSize;
  job.tracks = probed.Tracks;
  job.categoryIndex = choice.categoryIndex;
  job.presetIndex = choice.presetIndex;
  job.positions = choice.positions;
  job.taskId = task;
  // With an unknown preset, outputPath stays empty, and SetOutputFile is still called with it.
  std::string outputPath;
  if (const Preset* preset = presetAt(choice.categoryIndex, choice.presetIndex)) {
    // The path is built from the input path and the preset's output parameters, using the
    // session's folder, overwrite rule and exists check. When the name is too long it is
    // shortened, and the log gives the wanted length in bytes.
    outputPath =
        outputPathFor(naming.folder, path, preset->params.out, naming.overwrite, naming.exists,
                      [&log](const std::string& wanted, const std::string& shortened) {
                        log("***输出文件名太长（" + std::to_string(wanted.size()) + " 字节），已缩短为：" + shortened);
                      });
  }
  job.outputName = fileNamePart(outputPath);
  // The options come from the job's choices alone; the full path is passed to SetOutputFile beside
  // them.
  const TOutputOptions output = outputOptionsFor(job);
  if (!engine.SetOutputFile(task, outputPath, &output)) {
    const std::string words = engine.LastErrMsg();
    const TFailureKind kind = engine.LastErrorKind();
    // A task that cannot take its output is removed at once, so a refused file leaves no task in
    // the engine.
    engine.RemoveTask(task);
    logBlock(log, "***Cannot do convert, error: " + ofFile(path, words));
    return refuse(kind, words);
  }
  logBlock(log, "***Can do convert.");
  opened.job = std::move(job);
  return opened;
}

JobSession::JobSession(engine::MediaEngine& engine, OwnerLoop& owner, SessionEvents events, ClockMs clock)
    : m_engine(engine), m_events(std::move(events)) {
  BatchEvents batchEvents;
  // Each engine event is routed back into this session. For preview frames, the task index is
  // translated to the job's index, or -1 when no job holds the task.
  batchEvents.progress = [this](const TProgressInfo& info) { onProgress(info); };
  batchEvents.taskEnded = [this](const TTerminateInfo& info) { onTaskEnded(info); };
  batchEvents.batchEnded = [this](const TTerminateInfo& info) { onBatchEnded(info); };
  batchEvents.previewFrame = [this](const engine::TPreviewFrame& frame) {
    if (m_events.previewFrame) m_events.previewFrame(indexOfTask(frame.TaskIndex), frame);
  };
  // The callbacks capture this; the BatchRun is owned by the session and goes with it.
  m_batch = std::make_unique<BatchRun>(engine, owner, std::move(batchEvents), std::move(clock));
}

JobSession::~JobSession() = default;

int JobSession::indexOf(JobId id) const {
  // A linear search. Ids are handed out only by add from a growing counter, so at most one job
  // matches.
  for (int i = 0; i < size(); ++i)
    if (m_jobs[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

int JobSession::indexOfTask(int taskId) const {
  // A negative task id stands for "no task" and matches nothing, not even a job whose taskId is
  // -1.
  if (taskId < 0) return -1;
  for (int i = 0; i < size(); ++i)
    if (m_jobs[static_cast<size_t>(i)].taskId == taskId) return i;
  return -1;
}

void JobSession::changed(int index) {
  if (m_events.jobChanged) m_events.jobChanged(index);
}

void JobSession::commandsChange(CommandChange change) {
  // The command state changes first, so runChanged listeners read the new state.
  m_commands.apply(change);
  if (m_events.runChanged) m_events.runChanged();
}

void JobSession::lockSettings(bool locked) {
  m_commands.lockSettings(locked);
  if (m_events.runChanged) m_events.runChanged();
}

OutputNaming JobSession::naming() const {
  OutputNaming n;
  n.folder = m_settings.outputFolder;
  n.overwrite = m_settings.overwrite;
  n.exists = m_exists;
  return n;
}

// ---------------------------------------------------------------- the list

std::optional<RefusedFile> JobSession::add(const std::string& path, const JobChoice& choice, const LogFn& log) {
  // Files cannot be added while a batch works; this refusal has no engine words.
  if (working()) return RefusedFile{path, "正在转换文件，请在转换结束后再添加文件！", {}};
  OpenedJob opened = openJob(m_engine, path, choice, naming(), log);
  if (!opened.job) return std::move(opened.refused);
  // The counter only grows, so a removed job's id is never given out again.
  opened.job->id = m_nextId++;
  m_jobs.push_back(std::move(*opened.job));
  const int index = size() - 1;
  // The estimate is made before listeners hear of the job, so its first row already shows the
  // size.
  estimate(index);
  m_commands.apply(CommandChange::RowsAdded);
  if (m_events.jobAdded) m_events.jobAdded(index);
  if (m_events.runChanged) m_events.runChanged();
  return std::nullopt;
}

bool JobSession::remove(int index) {
  if (working() || !contains(index)) return false;
  const Job gone = m_jobs[static_cast<size_t>(index)];
  // The job's engine task goes with it; a job without a task (-1) has none to remove.
  if (gone.taskId >= 0) m_engine.RemoveTask(gone.taskId);
  m_jobs.erase(m_jobs.begin() + index);
  m_commands.apply(m_jobs.empty() ? CommandChange::ListEmptied : CommandChange::RowsRemoved);
  if (m_events.jobRemoved) m_events.jobRemoved(index);
  if (m_events.runChanged) m_events.runChanged();
  return true;
}

int JobSession::remove(const std::vector<int>& indexes) {
  if (working()) return 0;
  const std::vector<int> gone = distinct(indexes);
  int removed = 0;
  // Back to front, so erasing a row does not shift the indexes still to come. Removing {1,3}
  // erases 3 and then 1, and jobRemoved reports each index as it stood at that moment.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    const int index = *it;
    if (!contains(index)) continue;
    if (const int task = m_jobs[static_cast<size_t>(index)].taskId; task >= 0) m_engine.RemoveTask(task);
    m_jobs.erase(m_jobs.begin() + index);
    ++removed;
    if (m_events.jobRemoved) m_events.jobRemoved(index);
  }
  // Command state and runChanged change only when something was removed.
  if (removed == 0) return 0;
  m_commands.apply(m_jobs.empty() ? CommandChange::ListEmptied : CommandChange::RowsRemoved);
  if (m_events.runChanged) m_events.runChanged();
  return removed;
}

bool JobSession::clear() {
  if (working()) return false;
  m_engine.ClearTasks();
  m_jobs.clear();
  m_commands.apply(CommandChange::ListCleared);
  if (m_events.listCleared) m_events.listCleared();
  if (m_events.runChanged) m_events.runChanged();
  return true;
}

// No working() check here: swapping rows makes no engine call, and each job keeps its own taskId.
// With index 2 and step -1, the jobs at 2 and 1 swap and 1 is returned; a step that leaves the
// list returns -1.
int JobSession::move(int index, int step) {
  const int neighbour = index + step;
  if (!contains(index) || !contains(neighbour)) return -1;
  std::swap(m_jobs[static_cast<size_t>(index)], m_jobs[static_cast<size_t>(neighbour)]);
  if (m_events.jobMoved) m_events.jobMoved(index, neighbour);
  return neighbour;
}

RenameOutcome JobSession::rename(int index, std::string_view typed) {
  RenameOutcome outcome;
  Job* job = find(index);
  // Nothing happens on empty text, an unknown row or while working; the outcome keeps its default
  // result.
  if (!job || working() || typed.empty()) return outcome;
  // A non-empty refusal text means the typed name is refused, and the text goes back to the
  // caller.
  outcome.message = renameRefusal(typed);
  if (!outcome.message.empty()) {
    outcome.result = RenameOutcome::Result::Refused;
    return outcome;
  }
  const Preset* preset = presetAt(job->categoryIndex, job->presetIndex);
  // The typed text is taken as the name without extension, and the preset's extension is appended:
  // "holiday" becomes "holiday.mp4" when outputExtensionForPreset gives ".mp4".
  job->outputName = std::string(typed) + (preset != nullptr ? outputExtensionForPreset(*preset) : std::string());
  outcome.result = RenameOutcome::Result::Renamed;
  changed(index);
  return outcome;
}

bool JobSession::setOutputName(int index, const std::string& name) {
  Job* job = find(index);
  if (!job || working() || !plainFileName(name)) return false;
  job->outputName = name;
  changed(index);
  return true;
}

bool JobSession::setPreset(int index, const JobChoice& choice) {
  Job* job = find(index);
  const Preset* preset = presetAt(choice.categoryIndex, choice.presetIndex);
  if (!job || !preset || working()) return false;
  job->categoryIndex = choice.categoryIndex;
  job->presetIndex = choice.presetIndex;
  job->positions = choice.positions;
  // Only the extension follows the new preset; the rest of the name the user gave stays.
  job->outputName = replaceExtension(job->outputName, outputExtensionForPreset(*preset));
  estimate(index);
  changed(index);
  return true;
}

bool JobSession::setAdvancedChoice(int index, AdvancedSlot slot, int position) {
  Job* job = find(index);
  if (!job || working()) return false;
  // A negative position falls back to 0, the list's first entry.
  job->positions[static_cast<size_t>(slot)] = position < 0 ? 0 : position;
  estimate(index);
  changed(index);
  return true;
}

int JobSession::setPreset(const std::vector<int>& indexes, const JobChoice& choice) {
  int count = 0;
  for (const int index : distinct(indexes)) {
    const Job* job = find(index);
    // Rows that already hold this preset and these positions are skipped, so the count covers only
    // rows that changed.
    if (job && job->categoryIndex == choice.categoryIndex && job->presetIndex == choice.presetIndex &&
        job->positions == choice.positions)
      continue;
    if (setPreset(index, choice)) ++count;
  }
  return count;
}

int JobSession::setAdvancedChoice(const std::vector<int>& indexes, AdvancedSlot slot, int position,
                                  const std::string& entry) {
  int count = 0;
  for (const int index : distinct(indexes)) {
    const Job* job = find(index);
    if (!job) continue;
    // Each row gets the entry's position in its own preset's lists. Rows whose list lacks the
    // entry, is off, or already holds it are left alone.
    const int own = positionOfEntry(*job, slot, position, entry);
    if (own < 0 || job->positions[static_cast<size_t>(slot)] == own) continue;
    if (setAdvancedChoice(index, slot, own)) ++count;
  }
  return count;
}

FittedPart JobSession::setPart(int index, std::optional<std::pair<int64_t, int64_t>> startEndUs) {
  Job* job = find(index);
  if (!job || working()) return {};
  FittedPart fitted;
  // nullopt clears the part. A range is fitted to the file's duration first, and a fitting error
  // is returned with the job unchanged.
  if (startEndUs) {
    fitted = fitClipRange(startEndUs->first, startEndUs->second, job->durationUs);
    if (fitted.error != ClipRangeError::None) return fitted;
  }
  job->part = fitted.part;
  estimate(index);
  changed(index);
  return fitted;
}

bool JobSession::setTracks(int index, const TrackChoiceEdit& edit) {
  Job* job = find(index);
  if (!job || working()) return false;
  // The new choice is made from the edit together with the row's current choice.
  job->trackChoice = edit.appliedTo(job->trackChoice);
  estimate(index);
  changed(index);
  return true;
}

// No working() check and no new estimate: only the file's track list is replaced.
void JobSession::setFileTracks(int index, std::vector<TTrackInfo> tracks) {
  Job* job = find(index);
  if (!job) return;
  job->tracks = std::move(tracks);
  changed(index);
}

AddReport JobSession::restore(const QueueRestore& restore, const LogFn& log) {
  AddReport report;
  // Inputs already found missing are reported as refused without any engine attempt.
  for (const std::string& gone : restore.missingInputs) report.refused.push_back({gone, "文件不存在", {}});
  for (const QueuedRow& q : restore.rows) {
    // The same position must still hold the same preset.
    if (presetAt(q.categoryIndex, q.presetIndex) == nullptr ||
        (q.presetNumber >= 0 && presetNumber(q.categoryIndex, q.presetIndex) != q.presetNumber)) {
      report.refused.push_back({q.inputPath, "输出格式已不存在", {}});
      continue;
    }
    // Entries beyond the lists keep the preset's own.
    AdvancedLists lists = advancedListsFor(presetNumber(q.categoryIndex, q.presetIndex));
    // Read back with selectedPositions, so add gets positions the lists can hold.
    selectPositions(lists, q.advanced);
    if (std::optional<RefusedFile> refused =
            add(q.inputPath, {q.categoryIndex, q.presetIndex, selectedPositions(lists)}, log)) {
      report.refused.push_back(std::move(*refused));
      continue;
    }
    ++report.added;
    // add appended the job, so it is the last row.
    const int index = size() - 1;
    // A saved name that is not a plain file name is ignored, keeping the name add made.
    setOutputName(index, q.outputName);
    if (q.clipStartUs >= 0 && q.clipLengthUs > 0 &&
        q.clipLengthUs <= std::numeric_limits<int64_t>::max() - q.clipStartUs) {
      const FittedPart fitted = setPart(index, std::pair(q.clipStartUs, q.clipStartUs + q.clipLengthUs));
      // An error, or a part cut at the end down to nothing, leaves the job converting the whole
      // file. A part that is only cut short converts to the file's end.
      if (fitted.error != ClipRangeError::None || (fitted.cutAtEnd && !fitted.part))
        log("***保存的片段超出了文件的长度，转换整个文件：" + q.inputPath);
      else if (fitted.cutAtEnd)
        log("***保存的片段超出了文件的长度，转换到文件结尾：" + q.inputPath);
    }
    // Track texts are used only when they check out together, and a burn value of 0 or below is
    // checked as empty text. Otherwise the job keeps the choice add gave it.
    if (validTrackChoiceTexts(q.audioTracks, q.subtitleTracks,
                              q.burnSubtitle > 0 ? std::to_string(q.burnSubtitle) : ""))
      m_jobs.back().trackChoice =
          RowTrackChoice{*parseTrackList(q.audioTracks), *parseTrackList(q.subtitleTracks), q.burnSubtitle};
    // Estimated once more after the saved name, part and tracks are all applied.
    estimate(index);
    changed(index);
  }
  return report;
}

std::vector<QueuedRow> JobSession::savedList() const {
  std::vector<QueuedRow> rows;
  rows.reserve(m_jobs.size());
  for (const Job& job : m_jobs) rows.push_back(queuedRowOf(job));
  return rows;
}

void JobSession::refreshEstimate(int index) {
  if (estimate(index)) changed(index);
}

bool JobSession::estimate(int index) {
  Job* job = find(index);
  if (!job) return false;
  std::optional<int64_t> bytes;
  // An estimate needs the job's task to be open on the same input still; otherwise it becomes
  // unknown, as it does after a batch clears the tasks.
  if (job->taskId >= 0 && m_engine.TaskInputFile(job->taskId) == job->input) {
    TOutputOptions options = outputOptionsFor(*job);
    // A job as added may name its container only by its output name, which
    // the conversion then goes by: so does the estimate.
    options.FileName = job->outputName;
    bytes = m_engine.EstimateOutputBytes(job->taskId, options);
  }
  // Returns whether the estimate changed, so refreshEstimate reports only real changes.
  const bool differs = job->estimate != bytes;
  job->estimate = bytes;
  return differs;
}

// ---------------------------------------------------------------- the run

void JobSession::takeNames(const StartOutcome& outcome) {
  // The names the files really get, and the tasks that now stand for the jobs.
  for (size_t i = 0; i < m_jobs.size(); ++i) {
    // Entry i of the outcome belongs to job i; a job beyond the outcome's task list gets -1.
    Job& job = m_jobs[i];
    bool differs = false;
    if (i < outcome.outputNames.size() && job.outputName != outcome.outputNames[i]) {
      job.outputName = outcome.outputNames[i];
      differs = true;
    }
    const int task = i < outcome.taskIds.size() ? outcome.taskIds[i] : -1;
    if (job.taskId != task) {
      job.taskId = task;
      differs = true;
    }
    if (differs) changed(static_cast<int>(i));
  }
}

StartOutcome JobSession::prepare() {
  // BatchRun makes the tasks as a start would, and the names and task ids it chose are taken into
  // the jobs.
  StartOutcome outcome = m_batch->prepare(m_jobs, m_settings);
  takeNames(outcome);
  return outcome;
}

void JobSession::start(const AskFn& ask, const std::function<void(const std::optional<StartOutcome>&)>& done) {
  const auto finish = [&done](const std::optional<StartOutcome>& outcome) {
    if (done) done(outcome);
  };
  // done gets nullopt when a batch is already working or the list is empty.
  if (working() || m_jobs.empty()) return finish(std::nullopt);
  // A job changed after an earlier batch has no task to estimate from: the
  // tasks are made again first, as the start itself does, so that the space
  // check counts every job.
  bool estimatesMissing = false;
  for (const Job& job : m_jobs) estimatesMissing |= !job.estimate.has_value();
  if (estimatesMissing) {
    const StartOutcome prepared = prepare();
    // If preparing fails, its outcome is passed on and nothing is launched.
    if (!prepared.started()) return finish(prepared);
    for (int i = 0; i < size(); ++i) refreshEstimate(i);
  }
  std::vector<std::optional<int64_t>> estimates;
  for (const Job& job : m_jobs) estimates.push_back(job.estimate);
  // Without a free-space function, or when the free size is unknown, no question is asked.
  const std::optional<int64_t> freeBytes = m_freeSpace ? m_freeSpace(m_settings.outputFolder) : std::nullopt;
  const std::optional<std::string> question = diskSpaceQuestion(estimates, freeBytes);
  // With no question, or no way to ask one, the batch launches at once.
  if (!question || !ask) return finish(launch());
  // The answer may come later, so the state is checked again then; a "no" or a batch already
  // running gives done nullopt. done is captured by copy, since the caller's reference may be gone
  // by then.
  ask(*question, [this, done](bool yes) {
    std::optional<StartOutcome> outcome;
    if (yes && !working() && !m_jobs.empty()) outcome = launch();
    if (done) done(outcome);
  });
}

StartOutcome JobSession::launch() {
  StartOutcome outcome = m_batch->start(m_jobs, m_settings);
  takeNames(outcome);
  if (!outcome.started()) {
    // The last batch has not wound down yet: back to idle, nothing lost.
    if (outcome.refusal == StartRefusal::EngineBusy) commandsChange(CommandChange::StartRefused);
    return outcome;
  }
  for (int i = 0; i < size(); ++i) {
    Job& job = m_jobs[static_cast<size_t>(i)];
    // A job that failed last time waits again: its mark goes, its progress texts stay.
    if (job.status == QueuedStatus::Failed) job.progress.percent.clear();
    // changed fires only for jobs whose status or failure text actually differed.
    const bool was = job.status != QueuedStatus::Waiting || !job.failure.empty();
    job.status = QueuedStatus::Waiting;
    job.failure.clear();
    if (was) changed(i);
  }
  // A file gone since it was added fails now, and only its own job.
  for (const SkippedInput& skipped : outcome.skipped) {
    // skipped.row indexes the job list directly.
    Job* job = find(skipped.row);
    if (!job) continue;
    job->status = QueuedStatus::Failed;
    job->failure = failureReason(skipped.failure);
    job->progress.percent = "失败";
    changed(skipped.row);
  }
  // Working is set even when some inputs were skipped, since the rest still run.
  commandsChange(CommandChange::Working);
  return outcome;
}

void JobSession::pause() {
  // Command state goes first, so the window shows the paused state before the batch acts.
  commandsChange(CommandChange::Paused);
  m_batch->pause();
}

void JobSession::resume() {
  commandsChange(CommandChange::Resumed);
  m_batch->resume();
}

void JobSession::stop(int settleMs, const std::function<void()>& tasksEnded) {
  commandsChange(CommandChange::Stopping);
  m_batch->stop(settleMs, tasksEnded);
  // The batch has cleared the engine's tasks.
  for (Job& job : m_jobs) job.taskId = -1;
  commandsChange(CommandChange::Stopped);
}

void JobSession::shutdown() { m_batch->shutdown(); }

void JobSession::onProgress(const TProgressInfo& info) {
  const int index = indexOfTask(info.TaskIndex);
  // Events for a task that no job holds are dropped.
  if (index < 0) return;
  Job& job = m_jobs[static_cast<size_t>(index)];
  JobRow row;
  // The texts are formatted into a scratch row by the same code the list uses, and then the four
  // progress columns are copied out.
  applyProgressToRow(row, info);
  job.progress = {row[kColProgress], row[kColFps], row[kColPosition], row[kColOutputSize]};
  changed(index);
  if (m_events.progress) m_events.progress(index, info);
}

void JobSession::onTaskEnded(const TTerminateInfo& info) {
  const int index = indexOfTask(info.TaskIndex);
  if (index >= 0) {
    Job& job = m_jobs[static_cast<size_t>(index)];
    // A stopped task is not a failure and keeps its status. A failure reported with kind None is
    // shown as Other.
    if (info.Exception && info.FailureKind != TFailureKind::Stopped) {
      const TFailureKind kind = info.FailureKind == TFailureKind::None ? TFailureKind::Other : info.FailureKind;
      job.status = QueuedStatus::Failed;
      job.failure = std::string(reasonInChinese(kind));
      job.progress.percent = "失败";
    } else if (info.Finished) {
      job.status = QueuedStatus::Done;
      job.failure.clear();
      job.progress.percent = "100%";
      // With the name the file really got: another may have taken the planned one while the task ran.
      if (!info.OutputFileName.empty()) job.outputName = fileNamePart(info.OutputFileName);
    }
    // changed fires on every end, even one that changes nothing.
    changed(index);
  }
  // jobEnded is raised even when no job holds the task, with index -1.
  if (m_events.jobEnded) m_events.jobEnded(index, info);
}

void JobSession::onBatchEnded(const TTerminateInfo& info) {
  // The batch has cleared the engine's tasks.
  for (Job& job : m_jobs) job.taskId = -1;
  // BatchEnded is applied only after every job has lost its task, so listeners see a settled list.
  commandsChange(CommandChange::BatchEnded);
  if (m_events.batchEnded) m_events.batchEnded(info);
}

}  // namespace vantoro
