/*
 * Checks the typed --start, --length and --end once for the whole command, then turns them into
 * start and end times for each file. parseClipRequest converts the texts and rejects an empty
 * part. clipEnds then takes the end from --end, from start plus --length, or from the file's
 * duration.
 */
#include "clip_request.h"

#include <limits>

namespace vantoro {

namespace {

// A length that runs to the end of any file, for a start alone in a file
// whose duration the probe could not tell.
constexpr int64_t kToTheEndUs = std::numeric_limits<int64_t>::max() / 4;

}  // namespace

ClipRequestParse parseClipRequest(const std::optional<std::string>& start, const std::optional<std::string>& length,
                                  const std::optional<std::string>& end) {
  ClipRequestParse parsed;
  const auto take = [&parsed](const std::optional<std::string>& text, const char* option) -> std::optional<int64_t> {
    // After the first bad time, later options are not parsed, so the message names the first bad
    // option in the order start, length, end.
    if (!text || !parsed.error.empty()) return std::nullopt;
    const std::optional<int64_t> time = parseClipTime(*text);
    if (!time)
      parsed.error = std::string(option) + "：" + std::string(clipRangeErrorText(ClipRangeError::BadTime)) + "（" +
                     *text + "）";
    return time;
  };
  ClipRequest& r = parsed.request;
  r.startUs = take(start, "--start");
  r.lengthUs = take(length, "--length");
  r.endUs = take(end, "--end");
  if (!parsed.error.empty()) return parsed;
  if (!r.any()) return parsed;
  // The start defaults to 0 here so the comparison below can dereference startUs, e.g. a lone
  // --end 5s is checked as 0 to 5s.
  if (!r.startUs) r.startUs = 0;
  // For example, --start 10s --end 5s gives 5000000 <= 10000000, so the end is not after the
  // start; --length 0 is refused the same way.
  const bool emptyPart = (r.lengthUs && *r.lengthUs <= 0) || (r.endUs && *r.endUs <= *r.startUs);
  if (emptyPart) parsed.error = std::string(clipRangeErrorText(ClipRangeError::EndNotAfterStart));
  return parsed;
}

std::optional<std::pair<int64_t, int64_t>> clipEnds(const ClipRequest& request, int64_t durationUs) {
  if (!request.any()) return std::nullopt;
  const int64_t startUs = request.startUs.value_or(0);
  int64_t endUs = 0;
  if (request.endUs) endUs = *request.endUs;
  else if (request.lengthUs) endUs = startUs + *request.lengthUs;
  else endUs = durationUs > 0 ? durationUs : kToTheEndUs;
  return std::pair(startUs, endUs);
}

}  // namespace vantoro
