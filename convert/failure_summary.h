#pragma once
// The one box shown at the end of a batch in which tasks failed: each failed
// file with its reason, then the engine's own words for each.

#include <span>
#include <string>

#include "records.h"

namespace vantoro {

struct FailedTask {
  std::string inputPath;
  TFailureKind kind = TFailureKind::Other;
  std::string detail;  // the engine's words; may be empty
};

// At most this many files are listed by name; the rest are counted.
inline constexpr int kFailureSummaryListed = 20;

// The box's text; empty when nothing failed (stopped tasks are no failures).
// A single failure reads as the box of one failed task does.
std::string failureSummaryText(std::span<const FailedTask> failed);

}  // namespace vantoro
