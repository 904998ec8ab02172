#pragma once
// A batch's engine tasks, made again from the jobs when it starts: one task
// per job, in the list's order, with the options made from the job's choices
// (see outputOptionsFor).

#include <string>
#include <vector>

#include "failure_summary.h"
#include "job.h"
#include "media_engine.h"
#include "user_messages.h"

namespace vantoro {

// A job whose input could not be opened when the tasks were made: it gets no
// task and fails on its own; the other jobs still convert.
struct SkippedInput {
  int row = -1;
  FailedTask failure;  // atStart; the engine's kind and words
};

struct BuildTasksResult {
  bool ok = true;
  int failedRow = -1;
  StartProblem problem;  // which row, which file, why
  std::string message;   // the same in the window's words
  // Row i's task id, as far as tasks were made (the failed row's too when
  // only its output was refused); -1 for a skipped row.
  std::vector<int> taskIds;
  std::vector<SkippedInput> skipped;  // in the rows' order
};

// outputPaths[i] is where row i is written. A row whose input the engine
// cannot open is skipped; an output the engine refuses refuses the whole
// build. On failure the tasks made so far stay in the engine until the next
// build clears them.
// The preferred languages go to every task (ISO 639-2 codes, ';' between).
struct TrackPreferences {
  std::string audioLanguages;
  std::string subtitleLanguages;
};
BuildTasksResult buildTasks(engine::MediaEngine& engine, const std::vector<Job>& jobs,
                            const std::vector<std::string>& outputPaths, const TrackPreferences& preferences = {});

}  // namespace vantoro
