#pragma once
// The duration and size texts shown in the job list.

#include <cstdint>
#include <string>

namespace vantoro {

// Whole seconds as "hh:mm:ss"; hours wrap at 24 (90061 s -> "01:01:01").
std::string SecToDate(int32_t seconds);

// Bytes as mebibytes to the hundredth, halves to even, shortest form, "." as the
// decimal separator whatever the locale: 131072 -> "0.12MB", 1572864 -> "1.5MB".
std::string sizeText(int64_t bytes);

// A media time in microseconds as the duration text of its whole seconds.
std::string mediaTimeText(int64_t timeUs);

// Column 1 of a new row: the duration text when the probe knows a positive
// duration, "N/A" otherwise.
std::string durationText(int64_t durationUs);

}  // namespace vantoro
