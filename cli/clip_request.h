#pragma once
// The part of each file `convert --start/--length/--end` asks for: the times
// as typed, checked once for the whole command, then fitted to each file's
// own length.

#include <cstdint>
#include <optional>
#include <string>

#include "clip_range.h"

namespace vantoro {

struct ClipRequest {
  std::optional<int64_t> startUs;   // --start; 0 when only an end or a length is given
  std::optional<int64_t> lengthUs;  // --length
  std::optional<int64_t> endUs;     // --end
  bool any() const { return startUs || lengthUs || endUs; }
};

struct ClipRequestParse {
  ClipRequest request;
  std::string error;  // for the user, "" when the times are usable
};

// The option texts as given (nullopt: the option was not given). A time
// parseClipTime does not take, a zero length, or an end not after the start
// is an error of the command line. --length and --end together are refused
// by the caller's parser.
ClipRequestParse parseClipRequest(const std::optional<std::string>& start, const std::optional<std::string>& length,
                                  const std::optional<std::string>& end);

struct FileClip {
  std::optional<ClipRange> range;  // nullopt: the whole file
  ClipRangeError error = ClipRangeError::None;
};

// The request fitted to a file of durationUs (<= 0: unknown). A start alone
// runs to the end of the file; a part reaching past the end is refused.
FileClip clipForFile(const ClipRequest& request, int64_t durationUs);

}  // namespace vantoro
