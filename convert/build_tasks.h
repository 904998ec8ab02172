#pragma once
// A batch's engine tasks, made again from the jobs when it starts: one task
// per job, in the list's order, with the options made from the job's choices
// (see outputOptionsFor).

#include <string>
#include <vector>

#include "job.h"
#include "media_engine.h"
#include "user_messages.h"

namespace vantoro {

struct BuildTasksResult {
  bool ok = true;
  int failedRow = -1;
  StartProblem problem;  // which row, which file, why
  std::string message;   // the same in the window's words
  // Row i's task id, as far as tasks were made (the failed row's too when
  // only its output was refused).
  std::vector<int> taskIds;
};

// outputPaths[i] is where row i is written. On failure the tasks made so far
// stay in the engine until the next build clears them.
// The preferred languages go to every task (ISO 639-2 codes, ';' between).
struct TrackPreferences {
  std::string audioLanguages;
  std::string subtitleLanguages;
};
BuildTasksResult buildTasks(engine::MediaEngine& engine, const std::vector<Job>& jobs,
                            const std::vector<std::string>& outputPaths, const TrackPreferences& preferences = {});

}  // namespace vantoro
