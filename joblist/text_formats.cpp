/*
 * Formats times and file sizes as the texts of the job list's columns, with every time helper
 * ending in SecToDate.
 */
#include "text_formats.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vantoro {

// Negative input counts as zero, and 3725 s gives "01:02:05".
std::string SecToDate(int32_t seconds) {
  if (seconds < 0) seconds = 0;
  const int s = seconds % 60;
  const int m = ((seconds - s) / 60) % 60;
  const int h = ((seconds - s - 60 * m) / 3600) % 24;
  char text[16];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", h, m, s);
  return text;
}

std::string sizeText(int64_t bytes) {
  // The size is rounded to whole hundredths of a MiB first, so to_chars prints the shortest form
  // of that rounded value.
  const double hundredths = std::nearbyint(static_cast<double>(bytes) / 1024.0 / 1024.0 * 100.0);
  const double mebibytes = hundredths / 100.0;
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), mebibytes, std::chars_format::fixed);
  return std::string(text.data(), result.ptr) + "MB";
}

std::string mediaTimeText(int64_t timeUs) {
  // Zero and negative times show as "00:00:00"; durationText turns them into "N/A" instead.
  if (timeUs <= 0) return SecToDate(0);
  // Hours wrap at 24 anyway; folding first keeps huge times inside 32 bits.
  return SecToDate(static_cast<int32_t>(timeUs / 1000000 % 86400));
}

std::string durationText(int64_t durationUs) { return durationUs > 0 ? mediaTimeText(durationUs) : "N/A"; }

}  // namespace vantoro
