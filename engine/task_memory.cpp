/*
 * Estimates the peak memory of a conversion task and decides whether another task may start. The
 * estimate is a fixed base, plus a decoder share per input pixel, plus an encoder share per output
 * pixel. Both pixel shares grow with the number of codec threads. The available memory comes from
 * the system, and mayStartTask checks the estimate against it and against what running tasks
 * already hold.
 */
#include "task_memory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantoro::engine {
namespace {

constexpr int64_t kMiB = 1 << 20;
// Libraries, buffers, the demuxer and the muxer of one task, measured with
// pictures of no size.
constexpr int64_t kTaskBaseBytes = 48 * kMiB;

// Bytes per output pixel an encoder holds, measured at 1080p and 720p with
// two codec threads (x264 and x265 "medium", SVT-AV1 preset 8, VP9 "good"
// at cpu-used 2); each further codec thread holds about kPerThreadBytesPerPixel more.
struct EncoderMemory {
  std::string_view prefix;  // the encoder's name or the start of it
  int bytesPerPixel;
};
// Prefixes are tried in this order and the first match wins. "libvpx-vp9" must therefore stay
// before "libvpx", or VP9 would get 80.
constexpr EncoderMemory kEncoders[] = {
    {"libx264", 200},    {"libx265", 200},    {"libsvtav1", 240}, {"libaom", 300},
    {"libvpx-vp9", 120}, {"libvpx", 80},      {"h264_", 30},      {"hevc_", 30},
    {"av1_", 30},
};
constexpr int kOtherEncoderBytesPerPixel = 20;  // MPEG-1/2/4, WMV, RealVideo, ...
constexpr int kPerThreadBytesPerPixel = 12;
// A decoder's reference and threading pictures, 8-bit 4:2:0.
constexpr int kDecoderBytesPerPixel = 24;

// An encoder name matching no prefix, including an empty one, gets kOtherEncoderBytesPerPixel.
int encoderBytesPerPixel(std::string_view codec) {
  for (const EncoderMemory& e : kEncoders)
    if (codec.substr(0, e.prefix.size()) == e.prefix) return e.bytesPerPixel;
  return kOtherEncoderBytesPerPixel;
}

// Reads "W*H", for example "1280*720"; each side must be 1 to 16384.
bool parseSize(std::string_view text, int64_t& width, int64_t& height) {
  const size_t star = text.find('*');
  if (star == std::string_view::npos) return false;
  const auto w = std::from_chars(text.data(), text.data() + star, width);
  const auto h = std::from_chars(text.data() + star + 1, text.data() + text.size(), height);
  return w.ec == std::errc{} && h.ec == std::errc{} && width > 0 && height > 0 && width <= 16384 && height <= 16384;
}

}  // namespace

// Reads key and value pairs, skipping the rest of each line that is not MemAvailable. With unit
// "kB" the value is multiplied by 1024, so "MemAvailable: 8000000 kB" gives 8192000000. Any other
// unit is taken as bytes. A missing key or a negative value gives nullopt.
std::optional<int64_t> memAvailableFromMeminfo(std::string_view meminfo) {
  std::istringstream lines{std::string(meminfo)};
  std::string key;
  while (lines >> key) {
    int64_t value = 0;
    std::string unit;
    if (key == "MemAvailable:" && lines >> value) {
      lines >> unit;
      if (value < 0) return std::nullopt;
      return unit == "kB" ? value * 1024 : value;
    }
    lines.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

std::optional<int64_t> systemAvailableMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return static_cast<int64_t>(status.ullAvailPhys);
#else
  std::ifstream in("/proc/meminfo");
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return memAvailableFromMeminfo(text.str());
#endif
}

int64_t estimateTaskMemory(const TOutputOptions& output, const TFileStreamInfo& input, int codecThreads) {
  // With no thread count given, one more than the hardware threads is assumed; that is 1 when the
  // hardware count is unknown (0).
  const int threads = codecThreads > 0 ? codecThreads : static_cast<int>(std::thread::hardware_concurrency()) + 1;
  int64_t bytes = kTaskBaseBytes;
  const int best = input.BestVideoStream();
  // Without video, with video disabled, without a known picture size or with the video copied,
  // only the base is counted.
  if (best < 0 || output.DisableVideo) return bytes;
  const TStreamInfo* video = nullptr;
  for (const TStreamInfo& s : input.Streams)
    if (s.Index == best) video = &s;
  if (!video || video->Width <= 0 || video->Height <= 0) return bytes;
  const int64_t inPixels = int64_t(video->Width) * video->Height;
  if (output.CopyVideo) return bytes;  // packets only
  // Example: 1920x1080 with 4 threads gives 2073600 * (24 + 8) = 66355200 bytes for the decoder.
  // Encoding to libx264 at the same size adds 2073600 * (200 + 48) = 514252800. With the 48 MiB
  // base, the total is about 602 MiB.
  bytes += inPixels * (kDecoderBytesPerPixel + 2 * threads);

  int64_t width = video->Width, height = video->Height;
  std::string_view codec = output.VideoCodec;
  // Disc targets fix the output size and encoder. A FrameSize that does not parse, or any other
  // target, keeps the input size and VideoCodec.
  switch (output.TargetType) {
    case ttDVD: width = 720, height = 576, codec = "mpeg2video"; break;
    case ttSVCD: width = 480, height = 576, codec = "mpeg2video"; break;
    case ttVCD: width = 352, height = 288, codec = "mpeg1video"; break;
    case ttIgnore: parseSize(output.FrameSize, width, height); break;
  }
  bytes += width * height * (encoderBytesPerPixel(codec) + kPerThreadBytesPerPixel * threads);
  return bytes;
}

bool mayStartTask(int64_t estimateBytes, const MemoryAdmission& state) {
  // The first task is always admitted, whatever its estimate.
  if (state.runningTasks <= 0) return true;
  std::optional<int64_t> budget = state.availableAtStartBytes;
  if (state.availableNowBytes) {
    // Memory now free plus what running tasks have committed approximates the memory free before
    // they started. The smaller of the two views is used as the budget.
    const int64_t seen = *state.availableNowBytes + state.committedBytes;
    budget = budget ? std::min(*budget, seen) : seen;
  }
  // Without any reading of memory the task is admitted.
  if (!budget) return true;
  if (*budget <= 0) return false;
  const double left = static_cast<double>(*budget) - static_cast<double>(state.committedBytes) -
                      static_cast<double>(estimateBytes);
  // What would remain after running tasks and this one must be at least the reserve share of the
  // budget. With an 8 GiB budget, 3 GiB committed and a 2 GiB estimate, 3 GiB remains.
  return left >= kMemoryReserveShare * static_cast<double>(*budget);
}

}  // namespace vantoro::engine
