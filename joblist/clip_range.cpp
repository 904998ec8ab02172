/*
 * Converts between a row's hidden part columns, the times a user types and reads, and microsecond
 * values, and checks a part against the file's duration. Rows hold whole microseconds as decimal
 * text, and both parse helpers refuse anything but a full match. fitClipRange builds on
 * checkClipRange, and setClipRange writes a part back into the row together with the length column
 * 1 shows.
 */
#include "clip_range.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "text_formats.h"

namespace vantoro {

namespace {

// The whole text must be a base-10 integer, so "12x" or "" gives nullopt; a leading minus is
// accepted here and left to the callers to refuse.
std::optional<int64_t> wholeMicroseconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Digits only, at least one.
std::optional<int64_t> digits(std::string_view text) {
  // At most 12 digits keeps the value below 10^12, so the multiplication here cannot overflow.
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<ClipRange> clipRangeOf(const JobRow& row) {
  const auto start = wholeMicroseconds(row[kColClipStart]);
  const auto length = wholeMicroseconds(row[kColClipLength]);
  if (!start || !length || *start < 0 || *length <= 0) return std::nullopt;
  return ClipRange{*start, *length};
}

std::optional<int64_t> mediaDurationOf(const JobRow& row) {
  const auto duration = wholeMicroseconds(row[kColMediaDuration]);
  if (!duration || *duration <= 0) return std::nullopt;
  return duration;
}

void setClipRange(JobRow& row, std::optional<ClipRange> clip) {
  const std::optional<int64_t> duration = mediaDurationOf(row);
  if (clip && (clip->startUs < 0 || clip->lengthUs <= 0)) clip.reset();
  // A part from 0 that reaches the known duration is stored as no part, so the whole file is kept
  // only one way.
  if (clip && duration && clip->startUs == 0 && clip->lengthUs >= *duration) clip.reset();
  if (clip) {
    row[kColClipStart] = std::to_string(clip->startUs);
    row[kColClipLength] = std::to_string(clip->lengthUs);
    row[kColDuration] = durationText(clip->lengthUs);
  } else {
    row[kColClipStart].clear();
    row[kColClipLength].clear();
    // With no part, column 1 shows the whole duration, or durationText of 0 when the duration is
    // unknown.
    row[kColDuration] = durationText(duration.value_or(0));
  }
}

std::string_view clipRangeErrorText(ClipRangeError error) {
  switch (error) {
    case ClipRangeError::None: return "";
    case ClipRangeError::BadTime: return "时间的格式不对，请按“时:分:秒.毫秒”输入（例如 00:01:02.500）！";
    case ClipRangeError::StartPastEnd: return "片段的开始超出了文件的长度！";
    case ClipRangeError::EndPastEnd: return "片段的结束超出了文件的长度！";
    case ClipRangeError::EndNotAfterStart: return "片段的结束必须在开始之后！";
  }
  return "";
}

ClipRangeError checkClipRange(int64_t startUs, int64_t endUs, int64_t durationUs) {
  if (startUs < 0 || endUs < 0) return ClipRangeError::BadTime;
  // The start is checked before the order, so start 12 s and end 5 s on a 10 s file report
  // StartPastEnd.
  if (durationUs > 0 && startUs >= durationUs) return ClipRangeError::StartPastEnd;
  if (endUs <= startUs) return ClipRangeError::EndNotAfterStart;
  // The end of the file as a player shows it is rounded to the millisecond.
  if (durationUs > 0 && endUs > durationUs + 999) return ClipRangeError::EndPastEnd;
  return ClipRangeError::None;
}

FittedPart fitClipRange(int64_t startUs, int64_t endUs, int64_t durationUs) {
  FittedPart fitted;
  fitted.error = checkClipRange(startUs, endUs, durationUs);
  // With duration 10,000,000, an end of 10,000,500 passes the check and is clamped below without
  // cutAtEnd; an end of 12,000,000 is EndPastEnd, becomes cutAtEnd, and a start of 2,000,000 gives
  // part {2,000,000, 8,000,000}.
  if (fitted.error == ClipRangeError::EndPastEnd) {
    fitted.error = ClipRangeError::None;
    fitted.cutAtEnd = true;
  }
  if (fitted.error != ClipRangeError::None) return fitted;
  if (durationUs > 0 && endUs > durationUs) endUs = durationUs;
  // After clamping, a part from 0 to the file's end is left as nullopt, which means the whole
  // file.
  if (!(durationUs > 0 && startUs == 0 && endUs >= durationUs)) fitted.part = ClipRange{startUs, endUs - startUs};
  return fitted;
}

std::optional<int64_t> parseClipTime(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string_view fraction;
  if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
    fraction = text.substr(dot + 1);
    text = text.substr(0, dot);
    // A dot with nothing after it, or more than nine fraction digits, is refused.
    if (fraction.empty() || fraction.size() > 9) return std::nullopt;
  }
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t colon = text.find(':', from);
    // Splits at every colon; empty pieces such as in "1::2" survive here and then fail in digits.
    parts.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  int64_t seconds = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto value = digits(parts[i]);
    if (!value) return std::nullopt;
    // Minutes and seconds after a colon stay below 60.
    if (i > 0 && (*value >= 60 || parts[i].size() > 2)) return std::nullopt;
    // "01:02:03" gives (1*60+2)*60+3 = 3723 seconds; only the first part may go past 59, so "90"
    // is 90 seconds.
    seconds = seconds * 60 + *value;
  }
  // Beyond any media (some 31,700 years), and the microseconds would overflow.
  if (seconds > 1'000'000'000'000) return std::nullopt;
  int64_t micro = 0;
  if (!fraction.empty()) {
    const auto value = digits(fraction);
    if (!value) return std::nullopt;
    micro = *value;
    // The fraction is scaled to six digits: ".5" becomes 500000, and ".123456789" is cut to
    // 123456.
    for (size_t n = fraction.size(); n < 6; ++n) micro *= 10;
    for (size_t n = fraction.size(); n > 6; --n) micro /= 10;
  }
  return seconds * 1000000 + micro;
}

std::string clipTimeText(int64_t timeUs) {
  if (timeUs < 0) timeUs = 0;
  // Rounds to the nearest millisecond: 62,499,600 us becomes 62,500 ms and is shown as
  // "00:01:02.500".
  const int64_t ms = (timeUs + 500) / 1000;
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace vantoro
