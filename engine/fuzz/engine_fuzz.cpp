// Feeds arbitrary bytes to the probe and, when they pass, to a short
// conversion: re-encoded, a part of the file, or its streams copied into MP4.
// Run: build-fuzz/engine/fuzz/fuzz_seeds CORPUS &&
//      build-fuzz/engine/fuzz/engine_fuzz -max_total_time=600 CORPUS

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "av_probe.h"
#include "file_util.h"
#include "transcoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::string scratchPath(const char* suffix) {
  return "/tmp/vantoro-fuzz-" + std::to_string(::getpid()) + suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  const std::string input = scratchPath(".in");
  // One byte of the input picks the way it is converted, so that mutations
  // reach all three.
  const int mode = size > 0 ? data[size / 2] % 3 : 0;
  const std::string output = scratchPath(mode == 2 ? ".out.mp4" : ".out.mkv");
  if (FILE* f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  vantoro::engine::TAVProbe probe;
  if (probe.LoadFile(input)) {
    (void)probe.FileInfoText();
    TInputOptions in;
    in.FileName = input;
    TOutputOptions out;
    out.FileName = output;
    out.FileExt = ".mkv";
    out.VideoCodec = "mpeg4";
    out.FrameSize = "64*48";
    out.AudioCodec = "mp2";
    out.AudioSampleRate = 22050;
    if (mode == 1) {
      in.TimeStart = 200000;
      out.TimeLength = 300000;
    } else if (mode == 2) {
      out = TOutputOptions{};
      out.FileName = output;
      out.FileExt = ".mp4";
      out.CopyVideo = true;
      out.CopyAudio = true;
      out.TimeStart = 100000;
    }
    vantoro::engine::TaskHooks hooks;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    hooks.aborted = [deadline] { return std::chrono::steady_clock::now() > deadline; };
    (void)vantoro::engine::convertFile(in, out, hooks);
    vantoro::engine::removeFileQuietly(output);
  }
  vantoro::engine::removeFileQuietly(input);
  return 0;
}
