#pragma once
// What a job row shows of its running task.

#include <string>

#include "job_row.h"
#include "records.h"

namespace vantoro {

// Whole percentage done, truncated, not capped at 100; "N/A" without a total.
std::string progressPercentText(int64_t currentUs, int64_t totalUs);

// Columns 4 to 7 of the task's row from one progress report. The frame rate
// column keeps its text while the engine reports no positive rate.
void applyProgressToRow(JobRow& row, const TProgressInfo& info);

}  // namespace vantoro
