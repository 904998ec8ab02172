#pragma once
// The part of a file a row converts: its start and length, kept in the row's
// hidden columns, checked against the file's duration, and the times as the
// user types and reads them ("00:01:02.500").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job_row.h"

namespace vantoro {

struct ClipRange {
  int64_t startUs = 0;
  int64_t lengthUs = 0;
  bool operator==(const ClipRange&) const = default;
};

// The row's part; nullopt when the whole file converts.
std::optional<ClipRange> clipRangeOf(const JobRow& row);
// The input's whole duration; nullopt when unknown.
std::optional<int64_t> mediaDurationOf(const JobRow& row);

// Stores the part (nullopt: the whole file again) and shows its length in
// column 1; a part from the start to the end of the file is the whole file.
void setClipRange(JobRow& row, std::optional<ClipRange> clip);

enum class ClipRangeError {
  None,
  BadTime,         // a time that is not hh:mm:ss.mmm, mm:ss or seconds
  StartPastEnd,    // the start is at or after the file's end
  EndPastEnd,      // the end is after the file's end
  EndNotAfterStart,
};

// The message for a refused part ("" for None).
std::string_view clipRangeErrorText(ClipRangeError error);
// The note for a part whose end was taken back to the file's end.
inline constexpr std::string_view kPartCutAtEndNote = "片段的结束超出了文件的长度，转换到文件结尾";

// A part from start to end, checked against the duration (<= 0: unknown, then
// only the order is checked).
ClipRangeError checkClipRange(int64_t startUs, int64_t endUs, int64_t durationUs);

// The part from start to end of a file of durationUs (<= 0: unknown), as a
// job keeps it: checked (error), an end past the file's end taken as its end
// (cutAtEnd, when it lay beyond the millisecond a player rounds the file's
// end to), and the whole file as no part.
struct FittedPart {
  ClipRangeError error = ClipRangeError::None;
  std::optional<ClipRange> part;  // nullopt: the whole file (or refused)
  bool cutAtEnd = false;          // the end asked for lay past the file's end
};
FittedPart fitClipRange(int64_t startUs, int64_t endUs, int64_t durationUs);

// "hh:mm:ss.mmm", "mm:ss.mmm", "ss.mmm" or "ss", fractions of any length down
// to the microsecond; nullopt for anything else or a negative time.
std::optional<int64_t> parseClipTime(std::string_view text);
// "00:01:02.500": milliseconds, hours go on past 24.
std::string clipTimeText(int64_t timeUs);

}  // namespace vantoro
