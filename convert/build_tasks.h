#pragma once
// A batch's engine tasks, rebuilt from the job rows when it starts: row i
// becomes task i, with records made from the row's columns alone.

#include <string>
#include <vector>

#include "job_row.h"
#include "media_engine.h"

namespace vantoro {

struct BuildTasksResult {
  bool ok = true;
  int failedRow = -1;
  std::string message;  // for the user: which row, which file, why
};

// outputPaths[i] is where row i is written. On failure the tasks made so far
// stay in the engine until the next build clears them.
BuildTasksResult buildTasksFromRows(engine::MediaEngine& engine, const std::vector<JobRow>& rows,
                                    const std::vector<std::string>& outputPaths);

}  // namespace vantoro
