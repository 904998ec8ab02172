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
  // The input could not be opened when the batch started: the task was never
  // made, and the other files converted without it.
  bool atStart = false;
};

// Why the task failed, in Chinese: the reason of its kind, but a file gone
// by the start reads "找不到输入文件".
std::string failureReason(const FailedTask& failed);

// A message box's text: the main text in the user's words, and the engine's
// own words (which may be English: FFmpeg's and the system's texts, codec
// names) apart, for the box's "详细信息" part and for the log.
struct BoxText {
  std::string text;
  std::string details;
};

// At most this many files are listed by name; the rest are counted.
inline constexpr int kFailureSummaryListed = 20;

// The box's text; empty when nothing failed (stopped tasks are no failures).
// A single failure reads as the box of one failed task does.
std::string failureSummaryText(std::span<const FailedTask> failed);
// The same box with the engine's words kept out of its text: each failed
// file with its reason, then "文件名：the engine's words" lines as details.
BoxText failureSummaryBox(std::span<const FailedTask> failed);

}  // namespace vantoro
