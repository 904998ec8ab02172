// Writes the starting corpus of the engine fuzzer: short clips in the
// containers people bring most (MPEG-TS as cameras write it, MP4, MKV), made
// with the same generator as the tests. Run: fuzz_seeds CORPUS_FOLDER

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media_fixtures.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  using vantoro::testmedia::ClipSpec;
  struct Seed {
    const char* name;
    ClipSpec clipSpec;
  };
  const auto clip = [](const std::string& video, const std::string& audio, int keyEvery) {
    ClipSpec s;
    s.width = 64;
    s.height = 48;
    s.seconds = 0.6;
    s.sampleRate = 48000;  // every encoder here takes it, AC-3 included
    s.channels = 1;
    s.videoEncoder = video;
    s.audioEncoder = audio;
    s.keyFrameEvery = keyEvery;
    return s;
  };
  std::vector<Seed> seeds = {
      {"camera.ts", clip("libx264", "ac3", 6)},
      {"one-key.ts", clip("libx264", "mp2", 1000)},
      {"mpeg2.ts", clip("mpeg2video", "mp2", 6)},
      {"h264.mp4", clip("libx264", "aac", 6)},
      {"mpeg4.mp4", clip("mpeg4", "aac", 6)},
      {"h264.mkv", clip("libx264", "", 6)},
      {"mpeg4.mkv", clip("mpeg4", "", 6)},
  };
  seeds[5].clipSpec.subtitles = true;
  seeds[6].clipSpec.audioStreams = 2;
  int failed = 0;
  for (const Seed& seed : seeds) {
    const std::string path = (folder / seed.name).string();
    if (const std::string error = vantoro::testmedia::makeClip(path, seed.clipSpec); !error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
