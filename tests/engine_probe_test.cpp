// TAVProbe: what it reads from a good clip and the reasons it gives for files
// it cannot use.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>

#include "av_probe.h"
#include "engine_test_util.h"

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;

TEST(Probe, DescribesAClip) {
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv");
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(clip)) << probe.LastErrMsg();
  const TFileStreamInfo& info = probe.FileStreamInfo();
  EXPECT_NEAR(info.Duration, 1000000, 100000);
  EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(clip)));
  ASSERT_EQ(info.VideoStreamCount(), 1);
  ASSERT_EQ(info.AudioStreamCount(), 1);
  const TStreamInfo& v = info.Streams[info.BestVideoStream()];
  EXPECT_EQ(v.Width, 320);
  EXPECT_EQ(v.Height, 240);
  EXPECT_EQ(v.FrameRateNum / std::max(1, v.FrameRateDen), 25);
  const TStreamInfo& a = info.Streams[info.BestAudioStream()];
  EXPECT_EQ(a.SampleRate, 44100);
  EXPECT_EQ(a.Channels, 2);
  const std::string text = probe.FileInfoText();
  EXPECT_NE(text.find("流 #0：视频：mpeg4，320x240，25 fps"), std::string::npos) << text;
  EXPECT_NE(text.find("流 #1：音频：mp2，44100 Hz，2 声道"), std::string::npos) << text;
  EXPECT_NE(text.find("时长：00:00:01"), std::string::npos) << text;
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST(Probe, NameWithColonIsAFileNotAProtocol) {
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "concat:a.mkv");
  TAVProbe probe;
  EXPECT_TRUE(probe.LoadFile(clip)) << probe.LastErrMsg();
}

TEST(Probe, RefusesWhatIsNoMediaFileWithAPlainReason) {
  ScratchDir dir;
  testmedia::makeZeroByteFile(dir / "empty.mp4");
  testmedia::makeTextFile(dir / "text.mp4");
  ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "folder.mp4");
  const struct {
    std::string file;
    std::string reason;
    TFailureKind kind;
  } cases[] = {
      {dir / "missing.mp4", "文件不存在", TFailureKind::NotFound},
      {dir / "empty.mp4", "文件是空的", TFailureKind::EmptyFile},
      {dir / "text.mp4", "无法识别文件的格式", TFailureKind::NotMedia},
      {dir / "pipe.mp4", "不是普通文件", TFailureKind::NotRegularFile},  // must not block on the FIFO
      {dir / "folder.mp4", "这是一个文件夹，不是文件", TFailureKind::IsFolder},
  };
  for (const auto& c : cases) {
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile(c.file)) << c.file;
    EXPECT_EQ(probe.LastErrorKind(), c.kind) << c.file;
    // Whoever shows the reason names the file.
    EXPECT_EQ(probe.LastErrMsg(), c.reason) << c.file;
    EXPECT_TRUE(probe.FileInfoText().empty());
  }
}

TEST(Probe, FrameRatesReadAsPeopleWriteThem) {
  const struct {
    int num, den;
    const char* text;
  } cases[] = {{30000, 1001, "29.97"}, {24000, 1001, "23.98"}, {60000, 1001, "59.94"},
               {25, 1, "25"},          {50, 2, "25"},          {12, 5, "2.40"}};
  for (const auto& c : cases) EXPECT_EQ(frameRateText(c.num, c.den), c.text) << c.num << "/" << c.den;
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.fps = 30;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv", clipSpec);
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(clip)) << probe.LastErrMsg();
  EXPECT_NE(probe.FileInfoText().find("，30 fps"), std::string::npos) << probe.FileInfoText();
}

TEST(Probe, FFmpegsOwnMessagesNeverGoRawToTheErrorStream) {
  // No logger exists in this process: FFmpeg's complaints about a damaged
  // file ("[mov,mp4,... @ 0x...] moov atom not found") are dropped, not
  // printed over whatever the program shows.
  ScratchDir dir;
  const std::string whole = enginetest::makeClipOrFail(dir / "whole.mp4");
  testmedia::makeTruncatedCopy(whole, dir / "head.mp4", 0.3);
  const std::string captured = dir / "stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 2);
  TAVProbe probe;
  const bool loaded = probe.LoadFile(dir / "head.mp4");
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(std::filesystem::file_size(captured), 0u);

  // Through a logger they arrive, unless FFmpeg's own are turned off; the
  // engine's own lines still come then.
  for (const TLogLevel ffmpegLevel : {llInfo, llQuiet}) {
    enginetest::LogCapture logged(ffmpegLevel);
    probe.LoadFile(dir / "head.mp4");
    logMessage(llWarning, "the engine's own warning");
    EXPECT_EQ(logged.with("moov atom not found").size(), ffmpegLevel == llQuiet ? 0u : 1u);
    EXPECT_EQ(logged.with("the engine's own warning").size(), 1u);
  }
}

TEST(Probe, UnreadableFileIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv");
  ::chmod(clip.c_str(), 0);
  TAVProbe probe;
  EXPECT_FALSE(probe.LoadFile(clip));
  EXPECT_EQ(probe.LastErrMsg(), "没有访问权限");
}

}  // namespace
}  // namespace vantoro::engine
