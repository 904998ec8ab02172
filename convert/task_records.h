#pragma once
// The engine records of a job row when a batch starts: built from the row's
// columns alone, so a row converts with exactly what it shows.

#include "job_row.h"
#include "records.h"

namespace vantoro {

TInputOptions inputOptionsFromRow(const JobRow& row);
TOutputOptions outputOptionsFromRow(const JobRow& row);

}  // namespace vantoro
