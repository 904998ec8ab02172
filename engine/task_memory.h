#pragma once
// How much memory a conversion task takes, and whether the machine has room
// to start one more: 19 tasks at once of 1080p H.264 need several gigabytes,
// and a machine that runs out of memory swaps to a crawl or ends the program.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "av_probe.h"
#include "records.h"

namespace vantoro::engine {

// Bytes of memory the system can give new work now without swapping: Linux's
// MemAvailable, Windows' available physical memory; nullopt when unknown.
using AvailableMemoryFn = std::function<std::optional<int64_t>()>;
std::optional<int64_t> systemAvailableMemory();

// MemAvailable of a /proc/meminfo text, in bytes.
std::optional<int64_t> memAvailableFromMeminfo(std::string_view meminfo);

// What a task of these options takes at its peak, roughly: the program's own
// share, the decoder's pictures at the input's size and the encoder's at the
// output's, which its look-ahead and reference pictures multiply (x265 and
// SVT-AV1 hold the most, MPEG-4 little). codecThreads 0: FFmpeg's automatic
// count, taken as the machine's cores plus one.
int64_t estimateTaskMemory(const TOutputOptions& output, const TFileStreamInfo& input, int codecThreads);

// Never let a start leave less than this share of the memory at hand.
inline constexpr double kMemoryReserveShare = 0.10;

struct MemoryAdmission {
  int runningTasks = 0;        // started and not ended
  int64_t committedBytes = 0;  // the estimates of those tasks
  std::optional<int64_t> availableAtStartBytes;  // when the batch began, before its tasks
  std::optional<int64_t> availableNowBytes;
};
// Whether a task of estimateBytes may start now. The memory the batch may use
// is what was available when it began, less what other programs have taken
// since (seen as the available memory now plus what the running tasks are
// counted to hold). Always when no task runs or nothing is known.
bool mayStartTask(int64_t estimateBytes, const MemoryAdmission& state);

}  // namespace vantoro::engine
