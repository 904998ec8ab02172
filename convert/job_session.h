#pragma once
// The job session: the job list, each job's status, failure, estimate and
// part, the batch that converts them, and the settings that batch uses. The
// window and the command line are two faces of one session: they ask it to
// do things (the verbs below) and show what its events tell them. Everything
// here runs on the owner's thread; the engine's reports reach it through the
// batch (see OwnerLoop).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "add_file.h"
#include "batch_run.h"
#include "command_states.h"
#include "free_space.h"
#include "job.h"
#include "media_engine.h"
#include "naming.h"
#include "owner_loop.h"
#include "queue_file.h"
#include "row_edit.h"

namespace vantoro {

// What the session tells its face, always on the owner's thread.
struct SessionEvents {
  std::function<void(int index)> jobAdded;    // appended at `index`
  std::function<void(int index)> jobChanged;  // any of its fields
  std::function<void(int index)> jobRemoved;  // the job that stood at `index`
  std::function<void(int from, int to)> jobMoved;
  std::function<void()> listCleared;
  // The run started, paused, resumed, was stopped, was refused or ended:
  // the commands may have changed.
  std::function<void()> runChanged;
  std::function<void(int index, const TProgressInfo&)> progress;  // after the job took it
  std::function<void(int index, const TTerminateInfo&)> jobEnded;
  std::function<void(const TTerminateInfo&)> batchEnded;  // the run state is Ended by then
  std::function<void(int index, const engine::TPreviewFrame&)> previewFrame;
};

// A file the add refused, and why in the user's words.
struct RefusedFile {
  std::string path;
  std::string reason;
  std::string detail;  // the engine's own words when it gave any
};

struct AddReport {
  int added = 0;
  std::vector<RefusedFile> refused;
};

// The choices a new job takes.
struct JobChoice {
  int categoryIndex = 0;
  int presetIndex = 0;
  AdvancedPositions positions{};
};

// Opens one file as a new job with the choices given, as the session's add
// does: the probe, an engine task, the output name in the naming's folder,
// and the task's output. The log gets the engine's blocks. Without a job,
// `refused` says why.
struct OpenedJob {
  std::optional<Job> job;
  RefusedFile refused;
};
OpenedJob openJob(engine::MediaEngine& engine, const std::string& path, const JobChoice& choice,
                  const OutputNaming& naming, const LogFn& log);

// Asked before a start whose outputs may not fit; the answer comes later
// (a box's own loop) or at once. True: start anyway.
using AskFn = std::function<void(const std::string& question, std::function<void(bool yes)> answer)>;

class JobSession {
 public:
  // The engine and the owner loop must outlive the session. Without a clock
  // the batch reads the system's steady one.
  JobSession(engine::MediaEngine& engine, OwnerLoop& owner, SessionEvents events, ClockMs clock = {});
  ~JobSession();
  JobSession(const JobSession&) = delete;
  JobSession& operator=(const JobSession&) = delete;

  // ---- what faces read ----
  const std::vector<Job>& jobs() const { return m_jobs; }
  int size() const { return static_cast<int>(m_jobs.size()); }
  bool contains(int index) const { return index >= 0 && index < size(); }
  const Job& job(int index) const { return m_jobs.at(static_cast<size_t>(index)); }
  int indexOf(JobId id) const;        // -1 when gone
  int indexOfTask(int taskId) const;  // the job whose engine task that is; -1 for none
  const BatchRun& batch() const { return *m_batch; }
  bool working() const { return m_batch->working(); }
  // Where the run and the list stand, with the face's selection, for which
  // commands are on (see commandStates).
  CommandState commandState(int selectedRows) const { return m_commands.state(!m_jobs.empty(), selectedRows); }
  // The hidden commands that lock and free the settings controls.
  void lockSettings(bool locked);

  // The batch's settings: the output folder and the options. New names, the
  // free-space question and the next start go by them.
  void setSettings(const BatchSettings& settings) { m_settings = settings; }
  const BatchSettings& settings() const { return m_settings; }
  // Tests put their own.
  void setFileExists(FileExistsFn exists) { m_exists = std::move(exists); }
  void setFreeSpace(FreeSpaceFn freeSpace) { m_freeSpace = std::move(freeSpace); }

  // ---- the list ----
  // Opens one file and appends its job with the choices given; the log gets
  // the engine's blocks. Nothing is added while a batch runs. The reason of
  // a refusal, empty when added.
  std::optional<RefusedFile> add(const std::string& path, const JobChoice& choice, const LogFn& log);
  // Refused while a batch runs; false then, or when there is no such job.
  bool remove(int index);
  // The jobs at those indexes, each by the rule above; an index that names
  // no job, or comes twice, is passed over. The last one goes first, so each
  // jobRemoved names the index as given. How many went.
  int remove(const std::vector<int>& indexes);
  bool clear();
  // Swaps the job with its neighbour `step` away; the neighbour's index, or
  // -1 when there is none. Also while a batch runs: a job keeps its task.
  int move(int index, int step);
  // The typed name with the extension of the job's preset.
  RenameOutcome rename(int index, std::string_view typed);
  // The output's name as it is (a saved list's); refused unless it is a plain
  // file name.
  bool setOutputName(int index, const std::string& name);
  // A preset chosen for the job: its six entries are those given (the lists
  // as refilled for it), its name takes the preset's extension.
  bool setPreset(int index, const JobChoice& choice);
  bool setAdvancedChoice(int index, AdvancedSlot slot, int position);
  // The same choice for several jobs, each by the one-job rule; a job that
  // already has it, or that cannot take it, stays as it is and hears nothing.
  // How many jobs changed, each with its own jobChanged.
  int setPreset(const std::vector<int>& indexes, const JobChoice& choice);
  // `entry` is the text the lists show at `position`. A job whose preset
  // offers other lists takes that entry where its own list has it; a job
  // whose list lacks it, or is off for its preset (the video lists of an
  // audio preset), keeps its own.
  int setAdvancedChoice(const std::vector<int>& indexes, AdvancedSlot slot, int position, const std::string& entry);
  // The part from start to end, checked against the file's duration: an end
  // past the file's end is taken back to it (cutAtEnd says so when it lay
  // beyond the millisecond a player rounds to); the whole file again is no
  // part. nullopt: the whole file. The job keeps its part when refused.
  FittedPart setPart(int index, std::optional<std::pair<int64_t, int64_t>> startEndUs);
  bool setTracks(int index, const TrackChoiceEdit& edit);
  // The file's tracks as read again (the words of its choice name them).
  void setFileTracks(int index, std::vector<TTrackInfo> tracks);
  // The rows of a saved list, each through the add path with its own
  // choices; entries whose preset is gone, whose part no longer fits or
  // whose file cannot be opened are refused or mended as the log says.
  AddReport restore(const QueueRestore& restore, const LogFn& log);
  // The list as it is saved.
  std::vector<QueuedRow> savedList() const;

  // ---- the run ----
  // Settles what a start needs (the estimates of jobs without one, which
  // makes the tasks again) and asks `ask` when the outputs may not fit the
  // output folder's disk; then starts. `done` gets the outcome, also of a
  // start refused or not asked for (the answer no: nullopt).
  void start(const AskFn& ask, const std::function<void(const std::optional<StartOutcome>&)>& done);
  // Makes the output folder, settles the names and makes the tasks; starts
  // nothing.
  StartOutcome prepare();
  // Also when nothing runs: the commands then change as a pause changes them.
  void pause();
  void resume();
  // The commands change before the wait for the running tasks and after it.
  void stop(int settleMs, const std::function<void()>& tasksEnded = {});
  void shutdown();

  // The estimate again from the job's task; nothing when its task is gone.
  void refreshEstimate(int index);

 private:
  bool estimate(int index);  // true when the job's estimate changed
  Job* find(int index) { return contains(index) ? &m_jobs[static_cast<size_t>(index)] : nullptr; }
  void changed(int index);
  void commandsChange(CommandChange change);  // and the face hears of it
  StartOutcome launch();
  void takeNames(const StartOutcome& outcome);
  void onProgress(const TProgressInfo& info);
  void onTaskEnded(const TTerminateInfo& info);
  void onBatchEnded(const TTerminateInfo& info);
  OutputNaming naming() const;

  engine::MediaEngine& m_engine;
  SessionEvents m_events;
  std::unique_ptr<BatchRun> m_batch;
  std::vector<Job> m_jobs;
  JobId m_nextId = 1;
  BatchSettings m_settings;
  FileExistsFn m_exists = pathExists;
  FreeSpaceFn m_freeSpace = freeSpaceOf;
  CommandTracker m_commands;
};

}  // namespace vantoro
