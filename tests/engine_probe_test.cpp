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
#include "ffmpeg_engine.h"
#include "probe_film_fixture.h"

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;

// Makes the default test clip and checks the facts the probe reads from it: one video and one
// audio stream, 320x240 at 25 fps, 44100 Hz stereo, about one second long, and the same facts in
// the readable info text.
TEST(Probe, DescribesAClip) {
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv");
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(clip)) << probe.LastErrMsg();
  const TFileStreamInfo& info = probe.FileStreamInfo();
  // Duration is in microseconds, so the tolerance accepts anything from 0.9 to 1.1 seconds.
  EXPECT_NEAR(info.Duration, 1000000, 100000);
  EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(clip)));
  ASSERT_EQ(info.VideoStreamCount(), 1);
  ASSERT_EQ(info.AudioStreamCount(), 1);
  const TStreamInfo& v = info.Streams[info.BestVideoStream()];
  EXPECT_EQ(v.Width, 320);
  EXPECT_EQ(v.Height, 240);
  // The rate is a fraction, and this divides it as integers: 25/1 gives 25. The std::max(1, ...)
  // keeps a zero denominator from dividing by zero.
  EXPECT_EQ(v.FrameRateNum / std::max(1, v.FrameRateDen), 25);
  const TStreamInfo& a = info.Streams[info.BestAudioStream()];
  EXPECT_EQ(a.SampleRate, 44100);
  EXPECT_EQ(a.Channels, 2);
  const std::string text = probe.FileInfoText();
  EXPECT_NE(text.find("流 #0：视频：mpeg4，320x240，25 fps"), std::string::npos) << text;
  EXPECT_NE(text.find("流 #1：音频：mp2，44100 Hz，2 声道"), std::string::npos) << text;
  EXPECT_NE(text.find("时长：00:00:01"), std::string::npos) << text;
  // The info text has a line for each stream as well as lines for other facts, so it holds at
  // least four line breaks.
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 4);
}

// The file's name holds "concat:", which FFmpeg knows as a protocol prefix. Loading must still
// open the whole string as a plain path.
TEST(Probe, NameWithColonIsAFileNotAProtocol) {
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "concat:a.mkv");
  TAVProbe probe;
  EXPECT_TRUE(probe.LoadFile(clip)) << probe.LastErrMsg();
}

// For each unusable input, LoadFile must return false, set the matching failure kind and reason,
// and leave the info text empty.
TEST(Probe, RefusesWhatIsNoMediaFileWithAPlainReason) {
  ScratchDir dir;
  testmedia::makeZeroByteFile(dir / "empty.mp4");
  testmedia::makeTextFile(dir / "text.mp4");
  // A named pipe. Opening one for reading waits until a writer appears, so the probe must refuse
  // it as not a regular file rather than hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0644), 0);
  // A folder whose name looks like a media file, so the extension alone cannot decide that it is
  // one.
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
    // A failed load must leave no info text behind for the caller to show.
    EXPECT_TRUE(probe.FileInfoText().empty());
  }
}

TEST(Probe, FrameRatesReadAsPeopleWriteThem) {
  const struct {
    int num, den;
    const char* text;
  } cases[] = {{30000, 1001, "29.97"}, {24000, 1001, "23.98"}, {60000, 1001, "59.94"},
               {25, 1, "25"},          {50, 2, "25"},          {12, 5, "2.40"}};
  // Rates that are not whole numbers keep two decimals: 30000/1001 gives 29.97, and 12/5 gives
  // 2.40. Whole rates have none: 50/2 reduces to 25.
  for (const auto& c : cases) EXPECT_EQ(frameRateText(c.num, c.den), c.text) << c.num << "/" << c.den;
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  // A 30 fps clip checks that the whole-number form also appears in the info text.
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
  // The copy is cut short, so the MP4 index is missing and FFmpeg complains while reading it.
  testmedia::makeTruncatedCopy(whole, dir / "head.mp4", 0.3);
  const std::string captured = dir / "stderr.txt";
  // Flushing before the swap keeps output already buffered from landing in the capture file.
  std::fflush(stderr);
  // Keeps a duplicate of the real error stream so it can be put back after the load.
  const int saved = ::dup(2);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 2);
  TAVProbe probe;
  const bool loaded = probe.LoadFile(dir / "head.mp4");
  // Flushing again makes sure anything written during the load reaches the file before descriptor
  // 2 is restored.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  EXPECT_FALSE(loaded);
  // An empty capture file means nothing at all reached the error stream.
  EXPECT_EQ(std::filesystem::file_size(captured), 0u);

  // Through a logger they arrive, unless FFmpeg's own are turned off; the
  // engine's own lines still come then.
  for (const TLogLevel ffmpegLevel : {llInfo, llQuiet}) {
    // The capture sets FFmpeg's own log level. At llInfo FFmpeg's complaint passes through, and at
    // llQuiet it is dropped.
    enginetest::LogCapture logged(ffmpegLevel);
    probe.LoadFile(dir / "head.mp4");
    logMessage(llWarning, "the engine's own warning");
    // At llInfo the complaint arrives exactly once, and at llQuiet not at all.
    EXPECT_EQ(logged.with("moov atom not found").size(), ffmpegLevel == llQuiet ? 0u : 1u);
    // The engine's own messages come through at both levels.
    EXPECT_EQ(logged.with("the engine's own warning").size(), 1u);
  }
}

TEST(Probe, UnreadableFileIsPermissionDenied) {
  // Root passes every permission check, so mode 0 would not stop the read.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv");
  ::chmod(clip.c_str(), 0);
  TAVProbe probe;
  EXPECT_FALSE(probe.LoadFile(clip));
  EXPECT_EQ(probe.LastErrMsg(), "没有访问权限");
}

// The fixture film has one video, two audio and two subtitle streams, along with two chapters and
// two tags.
TEST(Probe, NumbersTracksPerKindWithTheirLanguagesTitlesChaptersAndTags) {
  ScratchDir dir;
  const std::string film = dir / "film.mkv";
  ASSERT_EQ(probetest::makeFilm(film), "");
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(film)) << probe.LastErrMsg();
  const TFileStreamInfo& info = probe.FileStreamInfo();

  struct Expected {
    TStreamKind kind;
    int number;
    const char* language;
    const char* title;
    bool isDefault, forced, text;
  };
  // Number counts from 1 within each kind, so the second audio stream is audio 2 and not stream 2.
  const Expected streams[] = {
      {TStreamKind::Video, 1, "", "", false, false, false},
      {TStreamKind::Audio, 1, "eng", "English", true, false, false},
      {TStreamKind::Audio, 2, "chi", "国语", false, false, false},
      {TStreamKind::Subtitle, 1, "chi", "简体中文", true, false, true},
      {TStreamKind::Subtitle, 2, "eng", "", false, true, true},
  };
  ASSERT_EQ(info.Streams.size(), std::size(streams));
  for (size_t i = 0; i < std::size(streams); ++i) {
    SCOPED_TRACE(i);
    const TStreamInfo& s = info.Streams[i];
    EXPECT_EQ(s.Kind, streams[i].kind);
    EXPECT_EQ(s.Number, streams[i].number);
    // Matroska writes no language as "und".
    EXPECT_EQ(s.Language.empty() ? "und" : s.Language, *streams[i].language ? streams[i].language : "und");
    EXPECT_EQ(s.Title, streams[i].title);
    EXPECT_EQ(s.IsDefault(), streams[i].isDefault);
    EXPECT_EQ(s.IsForced(), streams[i].forced);
    EXPECT_EQ(s.TextSubtitle, streams[i].text);
  }
  ASSERT_EQ(info.Chapters.size(), 2u);
  EXPECT_EQ(info.Chapters[0].Start, 0);
  // Chapter times are in microseconds: 1'000'000 is one second.
  EXPECT_EQ(info.Chapters[0].End, 1'000'000);
  EXPECT_EQ(info.Chapters[0].Title, "开头");
  EXPECT_EQ(info.Chapters[1].Start, 1'000'000);
  EXPECT_EQ(info.Chapters[1].End, 2'000'000);
  EXPECT_EQ(info.Chapters[1].Title, "结尾");
  // The lookup gives "(none)" for a tag that is absent, so a missing tag fails with a readable
  // value.
  const auto tag = [&](const std::string& key) {
    for (const auto& [k, v] : info.Tags)
      if (k == key) return v;
    return std::string("(none)");
  };
  EXPECT_EQ(tag("title"), "测试影片");
  EXPECT_EQ(tag("ARTIST"), "某导演");  // Matroska's own name for it, as its demuxer gives it

  // What the job list and the track dialog get: audio tracks, then subtitle tracks.
  const std::vector<TTrackInfo> tracks = info.Tracks();
  ASSERT_EQ(tracks.size(), 4u);
  // The values line up with the stream table above: kind, number within the kind, stream index,
  // language, title, codec, channels (0 for subtitles), then the text, default and forced flags.
  EXPECT_EQ(tracks[0], (TTrackInfo{TTrackInfo::Audio, 1, 1, "eng", "English", "mp2", 2, false, true, false}));
  EXPECT_EQ(tracks[1], (TTrackInfo{TTrackInfo::Audio, 2, 2, "chi", "国语", "mp2", 2, false, false, false}));
  EXPECT_EQ(tracks[2], (TTrackInfo{TTrackInfo::Subtitle, 1, 3, "chi", "简体中文", "subrip", 0, true, true, false}));
  EXPECT_EQ(tracks[3], (TTrackInfo{TTrackInfo::Subtitle, 2, 4, "eng", "", "subrip", 0, true, false, true}));
  FFmpegEngine engine;
  // The engine's ProbeFile must give the same track list as the probe.
  const TProbeResult probed = engine.ProbeFile(film);
  ASSERT_TRUE(probed.Loaded) << probed.ErrMsg;
  EXPECT_EQ(probed.Tracks, tracks);

  const std::string text = probe.FileInfoText();
  for (const char* line : {
           "流 #0：视频：mpeg4，160x120，25 fps",
           "，视频 1\n",
           "流 #1：音频：mp2，44100 Hz，2 声道",
           "，音轨 1，英语（eng），标题“English”，默认\n",
           "，音轨 2，中文（chi），标题“国语”\n",
           "流 #3：字幕：subrip，字幕 1，文字，中文（chi），标题“简体中文”，默认\n",
           "流 #4：字幕：subrip，字幕 2，文字，英语（eng），强制\n",
           "章节：2 个\n  章节 1：00:00:00.000 - 00:00:01.000，开头\n  章节 2：00:00:01.000 - 00:00:02.000，结尾\n",
           "标签：\n  title：测试影片\n  ARTIST：某导演\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A sound file with an embedded picture must not count that picture as a video stream or as a
// track. A tag value that spans two lines must print on one line.
TEST(Probe, ACoverIsNeitherATrackNorTheVideoAndMultiLineTagsStayOnOneLine) {
  ScratchDir dir;
  probetest::FilmSpec film;
  film.video = false;
  film.cover = true;
  // One audio track with no language, title or further value, so it reads as language unknown.
  film.audio = {{"", "", 0}};
  film.subtitles = {};
  film.chapters = {};
  film.audioEncoder = "libmp3lame";
  film.tags = {{"title", "一首歌"}, {"comment", "第一行\n第二行"}};
  const std::string song = dir / "song.mp3";
  ASSERT_EQ(probetest::makeFilm(song, film), "");
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(song)) << probe.LastErrMsg();
  const TFileStreamInfo& info = probe.FileStreamInfo();
  EXPECT_EQ(info.VideoStreamCount(), 0);
  int covers = 0;
  for (const TStreamInfo& s : info.Streams) {
    if (!s.AttachedPicture) continue;
    ++covers;
    // The cover gets Number 0, outside the numbering of the real streams.
    EXPECT_EQ(s.Number, 0);
  }
  EXPECT_EQ(covers, 1);
  const std::vector<TTrackInfo> tracks = info.Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].TrackKind, TTrackInfo::Audio);
  EXPECT_EQ(tracks[0].Number, 1);
  const std::string text = probe.FileInfoText();
  EXPECT_NE(text.find("，封面图片"), std::string::npos) << text;
  EXPECT_EQ(text.find("视频 1"), std::string::npos) << text;
  EXPECT_EQ(text.find(" fps"), std::string::npos) << text;  // a still picture has no rate
  // An audio track with no language is written as "language unknown" in the info text.
  EXPECT_NE(text.find("，音轨 1，语言未知"), std::string::npos) << text;
  EXPECT_NE(text.find("  title：一首歌\n"), std::string::npos) << text;
  // The line break inside the tag value is joined with " / ", so every tag stays on a single line.
  EXPECT_NE(text.find("  comment：第一行 / 第二行\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vantoro::engine
