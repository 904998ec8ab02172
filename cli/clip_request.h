#pragma once
// The part of each file `convert --start/--length/--end` asks for: the times
// as typed, checked once for the whole command, then fitted to each file's
// own length.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// Where the request starts and ends in a file of durationUs (<= 0: unknown):
// a start alone runs to the end of the file; nullopt when no part is asked
// for. The job then checks the part against the file (see fitClipRange).
std::optional<std::pair<int64_t, int64_t>> clipEnds(const ClipRequest& request, int64_t durationUs);

}  // namespace vantoro
