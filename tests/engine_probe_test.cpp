// TAVProbe: what it reads from a good clip and the reasons it gives for files
// it cannot use.

#include <gtest/gtest.h>

#include <sys/stat.h>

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
  EXPECT_NE(text.find("320x240"), std::string::npos) << text;
  EXPECT_NE(text.find("44100 Hz"), std::string::npos) << text;
  EXPECT_NE(text.find("00:00:01"), std::string::npos) << text;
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
  } cases[] = {
      {dir / "missing.mp4", "no such file"},
      {dir / "empty.mp4", "not a media file"},
      {dir / "text.mp4", "not a media file"},
      {dir / "pipe.mp4", "not a regular file"},  // must not block on the FIFO
      {dir / "folder.mp4", "is a folder"},
  };
  for (const auto& c : cases) {
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile(c.file)) << c.file;
    EXPECT_NE(probe.LastErrMsg().find(c.reason), std::string::npos) << probe.LastErrMsg();
    EXPECT_NE(probe.LastErrMsg().find(c.file), std::string::npos) << probe.LastErrMsg();
    EXPECT_TRUE(probe.FileInfoText().empty());
  }
}

TEST(Probe, UnreadableFileIsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv");
  ::chmod(clip.c_str(), 0);
  TAVProbe probe;
  EXPECT_FALSE(probe.LoadFile(clip));
  EXPECT_NE(probe.LastErrMsg().find("permission denied"), std::string::npos) << probe.LastErrMsg();
}

}  // namespace
}  // namespace vantoro::engine
