// Whether the batch has room in memory for one more task.

#include <gtest/gtest.h>

#include <mutex>

#include "engine_test_util.h"
#include "task_memory.h"

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;
using enginetest::TerminateLog;

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kGiB = int64_t(1) << 30;

TFileStreamInfo videoInput(int width, int height) {
  TFileStreamInfo info;
  TStreamInfo video;
  video.Index = 0;
  video.Kind = TStreamKind::Video;
  video.Width = width;
  video.Height = height;
  TStreamInfo audio;
  audio.Index = 1;
  audio.Kind = TStreamKind::Audio;
  audio.SampleRate = 48000;
  audio.Channels = 2;
  info.Streams = {video, audio};
  info.ChosenVideo = 0;
  info.ChosenAudio = 1;
  return info;
}

TOutputOptions encodeWith(const char* codec, const char* frameSize = "") {
  TOutputOptions o;
  o.VideoCodec = codec;
  o.FrameSize = frameSize;
  return o;
}

TEST(TaskMemory, MeminfoGivesMemAvailable) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"MemTotal:       24576000 kB\nMemFree:         1000000 kB\nMemAvailable:   12000000 kB\nBuffers: 1 kB\n",
       int64_t(12000000) * 1024},
      {"MemTotal: 1000 kB\nMemFree: 10 kB\n", std::nullopt},  // kernels before 3.14 have no such line
      {"", std::nullopt},
      {"MemAvailable: lots\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(memAvailableFromMeminfo(text), expected) << text;
  EXPECT_GT(systemAvailableMemory().value_or(0), 0);
}

TEST(TaskMemory, EstimatesFollowPictureSizeAndTheEncodersLookAhead) {
  const TFileStreamInfo hd = videoInput(1920, 1080);
  const int64_t x264 = estimateTaskMemory(encodeWith("libx264"), hd, 2);
  // Measured peaks at 1080p with two codec threads: x264 "medium" about
  // 470 MB, x265 470 MB, SVT-AV1 560 MB, VP9 350 MB, MPEG-4 105 MB.
  EXPECT_GT(x264, 350 * kMiB);
  EXPECT_LT(x264, 700 * kMiB);
  EXPECT_GT(estimateTaskMemory(encodeWith("libsvtav1"), hd, 2), x264);
  EXPECT_LT(estimateTaskMemory(encodeWith("libvpx-vp9"), hd, 2), x264);
  EXPECT_LT(estimateTaskMemory(encodeWith("mpeg4"), hd, 2), 200 * kMiB);
  // More codec threads, more pictures in flight.
  EXPECT_GT(estimateTaskMemory(encodeWith("libx264"), hd, 8), x264);
  // The output's picture size counts for the encoder: 1080p scaled to 320x240.
  EXPECT_LT(estimateTaskMemory(encodeWith("libx264", "320*240"), hd, 2), x264 / 3);
  // A 4K input costs about four times the pictures of a 1080p one.
  EXPECT_GT(estimateTaskMemory(encodeWith("libx264"), videoInput(3840, 2160), 2), 3 * x264);
  // A disc target has the standard's picture size, whatever the input.
  TOutputOptions dvd;
  dvd.TargetType = ttDVD;
  EXPECT_EQ(estimateTaskMemory(dvd, videoInput(3840, 2160), 2),
            estimateTaskMemory(encodeWith("mpeg2video", "720*576"), videoInput(3840, 2160), 2));
  // Copying, sound alone and inputs without pictures hold no pictures.
  TOutputOptions copy;
  copy.CopyVideo = true;
  copy.CopyAudio = true;
  TOutputOptions audioOnly = encodeWith("libx264");
  audioOnly.DisableVideo = true;
  TFileStreamInfo noVideo = videoInput(1920, 1080);
  noVideo.Streams.erase(noVideo.Streams.begin());
  noVideo.ChosenVideo = -1;
  for (int64_t small : {estimateTaskMemory(copy, hd, 2), estimateTaskMemory(audioOnly, hd, 2),
                        estimateTaskMemory(encodeWith("libx264"), noVideo, 2)})
    EXPECT_LT(small, 100 * kMiB);
}

TEST(TaskMemory, ATaskStartsWhenItLeavesATenthOrNothingElseRuns) {
  struct Case {
    const char* name;
    int64_t estimate;
    MemoryAdmission state;
    bool starts;
  };
  const Case cases[] = {
      {"alone it always starts", 50 * kGiB, {0, 0, 1 * kGiB, 1 * kGiB}, true},
      {"room enough", 1 * kGiB, {2, 2 * kGiB, 10 * kGiB, 8 * kGiB}, true},
      {"exactly a tenth left", 7 * kGiB, {1, 2 * kGiB, 10 * kGiB, 8 * kGiB}, true},
      {"less than a tenth left", 7 * kGiB + kMiB, {1, 2 * kGiB, 10 * kGiB, 8 * kGiB}, false},
      // The running tasks hold less than counted: the figure at the start caps.
      {"tasks not grown yet", 3 * kGiB, {2, 6 * kGiB, 10 * kGiB, 9 * kGiB}, true},
      {"tasks not grown yet, full", 4 * kGiB, {2, 6 * kGiB, 10 * kGiB, 9 * kGiB}, false},
      // Another program took memory since the batch began.
      {"others took memory", 2 * kGiB, {1, 1 * kGiB, 10 * kGiB, 3 * kGiB}, true},
      {"others took more", 3 * kGiB, {1, 1 * kGiB, 10 * kGiB, 3 * kGiB}, false},
      {"nothing known", 50 * kGiB, {3, 0, std::nullopt, std::nullopt}, true},
      {"only the start known", 1 * kGiB, {1, 8 * kGiB, 10 * kGiB, std::nullopt}, true},
      {"no memory at all", 1, {1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayStartTask(c.estimate, c.state), c.starts) << c.name;
}

// A batch of three on three threads with little memory converts one file at
// a time and says so once per waiting task; with plenty it does not wait.
TEST(TaskMemory, TheBatchWaitsForMemoryOnlyWhileOtherTasksRun) {
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "in.mkv");
  struct Case {
    const char* name;
    std::optional<int64_t> available;
    size_t waitLines;
  };
  const Case cases[] = {
      {"little memory", 100 * kMiB, 2},
      {"plenty", 64 * kGiB, 0},
      {"unknown", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex m;
    std::vector<std::string> events;
    enginetest::LogCapture logged;
    TerminateLog log;
    TFFmpegVCL vcl;
    for (int i = 0; i < 3; ++i)
      enginetest::addTask(vcl, clip, dir / ("out" + std::to_string(i) + ".mp4"), enginetest::mp4Options());
    vcl.SetAvailableMemory([&] { return c.available; });
    vcl.OnTaskStart = [&](int index) {
      std::lock_guard lock(m);
      events.push_back("start " + std::to_string(index));
    };
    log.attach(vcl);
    const auto onEnd = vcl.OnTerminate;
    vcl.OnTerminate = [&](const TTerminateInfo& info) {
      {
        std::lock_guard lock(m);
        if (info.TaskIndex >= 0) events.push_back("end " + std::to_string(info.TaskIndex));
      }
      onEnd(info);
    };
    ASSERT_TRUE(vcl.Start(3));
    ASSERT_TRUE(log.waitForBatchEnd());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(log.of(i).Finished) << log.of(i).ExceptionMsg;
    EXPECT_EQ(logged.with("等正在进行的任务结束后再开始").size(), c.waitLines);
    if (c.waitLines > 0) {
      std::lock_guard lock(m);
      EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"}));
    }
  }
}

}  // namespace
}  // namespace vantoro::engine
