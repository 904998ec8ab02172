// Conversions of single tasks: what a bad input or output gives, and files
// that are only partly usable.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <tuple>

#include "engine_test_util.h"
#include "ff_logger.h"
#include "ffmpeg_vcl.h"
#include "file_util.h"
#include "output_check.h"
#include "transcoder.h"
#ifdef VANTORO_HAVE_CATALOGUE
#include "user_messages.h"
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;
using enginetest::TerminateLog;

TOutputOptions mp3Options() {
  TOutputOptions o;
  o.FileExt = ".mp3";
  o.AudioCodec = "libmp3lame";
  o.DisableVideo = true;
  o.AudioVolume = 256;
  return o;
}

TEST(Convert, BadTasksFailWithTheirReasonAndOthersGoOn) {
  ScratchDir in, out;
  const std::string good = enginetest::makeClipOrFail(in / "good.mkv");
  testmedia::ClipSpec videoOnlySpec;
  videoOnlySpec.audio = false;
  const std::string videoOnly = enginetest::makeClipOrFail(in / "video-only.mkv", videoOnlySpec);
  const std::string vanishing = enginetest::makeClipOrFail(in / "vanishing.mkv");
  { std::ofstream(out / "not-a-folder") << "x"; }

  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, good, out / "first.mp4", enginetest::mp4Options());
  enginetest::addTask(vcl, videoOnly, out / "sound.mp3", mp3Options());         // no audio to convert
  enginetest::addTask(vcl, good, out / "not-a-folder/x.mp4", enginetest::mp4Options());  // unwritable folder
  enginetest::addTask(vcl, vanishing, out / "gone.mp4", enginetest::mp4Options());  // input deleted after adding
  TOutputOptions badEncoder = enginetest::mp4Options();
  badEncoder.FileExt = ".flac";
  badEncoder.AudioCodec = "flac";
  badEncoder.AudioChannels = 1;
  badEncoder.DisableVideo = true;
  enginetest::addTask(vcl, good, out / "last.flac", badEncoder);
  std::filesystem::remove(vanishing);
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(2));
  ASSERT_TRUE(log.waitForBatchEnd());

  EXPECT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
  EXPECT_TRUE(log.of(4).Finished) << log.of(4).ExceptionMsg;
  const struct {
    int task;
    std::string file;
    std::string reason;
    TFailureKind kind;
  } failures[] = {
      {1, videoOnly, "没有音频流", TFailureKind::NoAudio},
      {2, good, "不是文件夹", TFailureKind::NotAFolder},
      {3, vanishing, "文件不存在", TFailureKind::NotFound},
  };
  for (const auto& f : failures) {
    const TTerminateInfo info = log.of(f.task);
    EXPECT_TRUE(info.Exception) << f.task;
    EXPECT_FALSE(info.Finished) << f.task;
    EXPECT_EQ(info.FailureKind, f.kind) << f.task;
    // The file is named by whoever shows the reason.
    EXPECT_EQ(info.ExceptionMsg.find(f.file), std::string::npos) << info.ExceptionMsg;
    EXPECT_NE(info.ExceptionMsg.find(f.reason), std::string::npos) << info.ExceptionMsg;
  }
  EXPECT_FALSE(std::filesystem::exists(out / "sound.mp3"));
  EXPECT_FALSE(std::filesystem::exists(out / "gone.mp4"));
  EXPECT_EQ(out.fileCount(), 3) << [&] { std::string s; for (auto& e : std::filesystem::directory_iterator(out.path())) s += e.path().string() + " "; return s; }();  // first.mp4, last.flac and the plain file: no temporary file left
  EXPECT_EQ(testmedia::readBack(out / "last.flac").channels, 1);
}

TEST(Convert, AddTaskRefusesFilesThatAreNoMedia) {
  ScratchDir in;
  testmedia::makeZeroByteFile(in / "empty.mp4");
  testmedia::makeTextFile(in / "text.mp4");
  TFFmpegVCL vcl;
  for (const auto& [f, kind, reason] : {std::tuple{in / "empty.mp4", TFailureKind::EmptyFile, "文件是空的"},
                                        std::tuple{in / "text.mp4", TFailureKind::NotMedia, "无法识别文件的格式"}}) {
    EXPECT_LT(vcl.AddTask(f, nullptr), 0);
    EXPECT_EQ(vcl.LastErrMsg(), reason);
    EXPECT_EQ(vcl.LastErrorKind(), kind) << f;
  }
  EXPECT_EQ(vcl.TaskCount(), 0);
}

#ifdef VANTORO_HAVE_CATALOGUE
TEST(Convert, TheReasonComesFromWhatFailedNotFromTheFileName) {
  // A name that holds the words of other failures, and files whose FFmpeg
  // codes mean nothing to a person.
  ScratchDir in;
  const std::string whole = enginetest::makeClipOrFail(in / "whole.mp4");
  const struct {
    std::string file;
    TFailureKind kind;
    const char* reason;
  } cases[] = {
      {in / "damaged disk full permission denied.mp4", TFailureKind::NotMedia, "不是可以识别的视频或音频文件"},
      {in / "no such file.mkv", TFailureKind::EmptyFile, "文件是空的"},
      {in / "head.mp4", TFailureKind::NotMedia, "不是可以识别的视频或音频文件"},
      {in / "missing.mp4", TFailureKind::NotFound, "文件不存在"},
  };
  testmedia::makeTextFile(cases[0].file);
  testmedia::makeZeroByteFile(cases[1].file);
  testmedia::makeTruncatedCopy(whole, cases[2].file, 0.3);  // the index at the end is missing
  for (const auto& c : cases) {
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile(c.file));
    EXPECT_EQ(probe.LastErrorKind(), c.kind) << probe.LastErrMsg();
    EXPECT_EQ(reasonInChinese(probe.LastErrorKind()), c.reason) << c.file;
  }
  for (const auto& [code, kind] : {std::pair{AVERROR_EOF, TFailureKind::Damaged},
                                   std::pair{AVERROR(EBUSY), TFailureKind::Damaged},
                                   std::pair{AVERROR(ENOSPC), TFailureKind::DiskFull},
                                   std::pair{AVERROR(EROFS), TFailureKind::ReadOnly},
                                   std::pair{AVERROR_DECODER_NOT_FOUND, TFailureKind::Unsupported}})
    EXPECT_EQ(failureKindOf(code, TFailureKind::Damaged), kind) << errorText(code);
}
#endif

TEST(Convert, AOnePictureFileIsNotCalledTruncated) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.04;  // one picture at 25 fps
  clipSpec.audio = false;
  const std::string one = enginetest::makeClipOrFail(dir / "one.mp4", clipSpec);
  clipSpec.fps = 1;
  clipSpec.seconds = 1;  // one picture that lasts a second
  const std::string slow = enginetest::makeClipOrFail(dir / "slow.mkv", clipSpec);
  for (const std::string& input : {one, slow}) {
    SCOPED_TRACE(input);
    enginetest::LogCapture logged;
    TerminateLog log;
    TFFmpegVCL vcl;
    enginetest::addTask(vcl, input, dir / "out.mp4", enginetest::mp4Options());
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    ASSERT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
    EXPECT_EQ(logged.with("可能不完整"), std::vector<std::string>{});
  }
}

// What a container's duration counts differs: FLV's and Matroska's reach from
// zero to their last packet, not from the first; a file's may count a stream
// that is not converted. A whole file is not called truncated for it, and the
// same files cut short still are.
TEST(Convert, WholeFilesAreNotCalledTruncatedWhateverTheirDurationCounts) {
  ScratchDir dir;
  struct Case {
    const char* file;
    testmedia::ClipSpec clipSpec;
  };
  std::vector<Case> cases(3);
  for (Case& c : cases) c.clipSpec.seconds = 3;
  // As the ffmpeg command line writes it: B-frames and 48 kHz AAC make the
  // times start after zero.
  cases[0].file = "ffmpeg.flv";
  cases[0].clipSpec.videoEncoder = "libx264";
  cases[0].clipSpec.audioEncoder = "aac";
  cases[0].clipSpec.sampleRate = 48000;
  // Cut from a longer recording with its times kept.
  cases[1].file = "later.mkv";
  cases[1].clipSpec.timeOffsetSec = 1.5;
  // A second, longer language (the first, stereo one is converted).
  cases[2].file = "commentary.mp4";
  cases[2].clipSpec.audioEncoder = "aac";
  cases[2].clipSpec.audioStreams = 2;
  cases[2].clipSpec.laterAudioSeconds = 4.5;
  cases[2].clipSpec.indexFirst = true;  // readable when cut short
  const auto warnings = [&](const std::string& input) {
    enginetest::LogCapture logged;
    TerminateLog log;
    TFFmpegVCL vcl;
    enginetest::addTask(vcl, input, dir / "out.mp4", enginetest::mp4Options());
    log.attach(vcl);
    EXPECT_TRUE(vcl.Start(1));
    EXPECT_TRUE(log.waitForBatchEnd());
    EXPECT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
    return logged.with("可能不完整");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string whole = enginetest::makeClipOrFail(dir / c.file, c.clipSpec);
    EXPECT_EQ(warnings(whole), std::vector<std::string>{});
    testmedia::makeTruncatedCopy(whole, dir / ("cut-" + std::string(c.file)), 0.6);
    EXPECT_EQ(warnings(dir / ("cut-" + std::string(c.file))).size(), 1u);
  }
}

TEST(Convert, FailedTaskLeavesAnExistingTargetAlone) {
  ScratchDir dir;
  testmedia::ClipSpec videoOnlySpec;
  videoOnlySpec.audio = false;
  const std::string videoOnly = enginetest::makeClipOrFail(dir / "video-only.mkv", videoOnlySpec);
  { std::ofstream(dir / "sound.mp3") << "precious"; }
  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, videoOnly, dir / "sound.mp3", mp3Options());
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  EXPECT_TRUE(log.of(0).Exception);
  std::ifstream kept(dir / "sound.mp3");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "precious");
}

TEST(Convert, AudioOnlyInputWithAVideoPresetGivesTheAudioAlone) {
  ScratchDir dir;
  testmedia::ClipSpec audioOnlySpec;
  audioOnlySpec.video = false;
  const std::string audioOnly = enginetest::makeClipOrFail(dir / "audio-only.mkv", audioOnlySpec);
  TerminateLog log;
  TFFmpegVCL vcl;
  TOutputOptions o = enginetest::mp4Options();
  o.VideoCodec = "libx264";
  o.FrameSize = "1280*720";
  enginetest::addTask(vcl, audioOnly, dir / "out.mp4", o);
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  ASSERT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
  const testmedia::MediaFacts facts = testmedia::readBack(dir / "out.mp4");
  EXPECT_FALSE(facts.hasVideo);
  EXPECT_TRUE(facts.hasAudio);
  EXPECT_EQ(facts.audioCodec, "aac");
  EXPECT_NEAR(facts.audioSamples, 44100, 4096);
}

// The last picture lasts until the end of the file: a rate change must not drop
// it, or a file of a single picture would convert to nothing.
TEST(Convert, LastPictureSurvivesARateChange) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.audio = false;
  clipSpec.seconds = 0.04;  // one picture at 25 fps
  const std::string one = enginetest::makeClipOrFail(dir / "one.mp4", clipSpec);
  for (const char* rate : {"25", "29.97", "12"}) {
    SCOPED_TRACE(rate);
    TerminateLog log;
    TFFmpegVCL vcl;
    TOutputOptions o = enginetest::mp4Options();
    o.FrameRate = rate;
    enginetest::addTask(vcl, one, dir / "out.mp4", o);
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    ASSERT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
    EXPECT_GE(testmedia::readBack(dir / "out.mp4").videoFrames, 1);
  }
}

TEST(Convert, TruncatedFileConvertsWhatCanBeReadWithAWarning) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 4;
  const std::string whole = enginetest::makeClipOrFail(dir / "whole.mkv", clipSpec);
  testmedia::makeTruncatedCopy(whole, dir / "cut.mkv", 0.5);
  TFFLogger logger;
  std::mutex m;
  std::vector<std::string> warnings;
  logger.SetOnLog([&](uint32_t, TLogLevel level, const std::string& msg) {
    std::lock_guard lock(m);
    if (level == llWarning) warnings.push_back(msg);
  });
  {
    TerminateLog log;
    TFFmpegVCL vcl;
    enginetest::addTask(vcl, dir / "cut.mkv", dir / "out.mp4", enginetest::mp4Options());
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    EXPECT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
  }
  logger.SetOnLog(nullptr);
  const testmedia::MediaFacts facts = testmedia::readBack(dir / "out.mp4");
  EXPECT_EQ(facts.error, "");
  EXPECT_GT(facts.videoFrames, 25);
  EXPECT_LT(facts.videoFrames, 100);
  std::lock_guard lock(m);
  bool warned = false;
  for (const auto& w : warnings)
    warned |= w.find("cut.mkv") != std::string::npos && w.find("可能不完整") != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST(Convert, AWrittenFileIsReadBackAsAPlayerWouldStartIt) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.4;
  const std::string good = enginetest::makeClipOrFail(dir / "good.mp4", clipSpec);
  testmedia::makeTruncatedCopy(good, dir / "head.mp4", 0.5);  // the index at the end is missing
  clipSpec.videoEncoder = "rawvideo";                         // planar 4:2:0, which MOV has no way to describe
  clipSpec.audio = false;
  const std::string raw = enginetest::makeClipOrFail(dir / "raw.mov", clipSpec);

  const std::vector<WrittenStream> mpeg4AndMp2 = {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4},
                                                  {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2}};
  struct Case {
    std::string what;
    std::string file;
    std::vector<WrittenStream> written;
    std::string problem;  // a part of the answer; "" when the file reads back
  };
  const Case cases[] = {
      {"whole", good, mpeg4AndMp2, ""},
      {"without its index", dir / "head.mp4", mpeg4AndMp2, "无法再次打开"},
      {"raw pictures no decoder takes", raw, {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_RAWVIDEO}}, "rawvideo"},
      {"a stream written is missing",
       good,
       {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4},
        {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2},
        {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2}},
       "mp2"},
      {"another codec than written",
       good,
       {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264}, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2}},
       "h264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = ::open(c.file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ReadBackCheck check = checkReadsBack(fd, nullptr, c.written);
    ::close(fd);
    if (c.problem.empty()) {
      EXPECT_TRUE(check.ok()) << check.problem;
    } else {
      EXPECT_FALSE(check.ok());
      EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
    }
  }
}

TEST(Convert, AnOutputNoPlayerCanReadIsNeitherPutInPlaceNorCalledFinished) {
  // Raw 4:2:0 pictures into MOV: the writer takes them, yet nothing can
  // decode the file it writes.
  ScratchDir in, out;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.4;
  const std::string clip = enginetest::makeClipOrFail(in / "clip.mkv", clipSpec);
  TOutputOptions o;
  o.FileExt = ".mov";
  o.VideoCodec = "rawvideo";
  o.VideoCodecOptions = "pixel_format=yuv420p";
  o.AudioCodec = "pcm_s16le";
  o.AudioVolume = 256;
  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, clip, out / "raw.mov", o);
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  const TTerminateInfo end = log.of(0);
  EXPECT_FALSE(end.Finished);
  EXPECT_TRUE(end.Exception);
  EXPECT_EQ(end.FailureKind, TFailureKind::Unsupported);
  EXPECT_NE(end.ExceptionMsg.find("rawvideo"), std::string::npos) << end.ExceptionMsg;
  EXPECT_EQ(out.fileCount(), 0);  // neither the output nor a temporary file
}

// SVT-AV1 waits forever when it is closed before a picture and the end of the
// stream have reached it. A task stopped or failed between the opening of its
// encoders and its first pictures must still return, and leave nothing behind.
TEST(Convert, AnAv1TaskStoppedOrFailedEarlyReturns) {
  if (!avcodec_find_encoder_by_name("libsvtav1")) GTEST_SKIP() << "no libsvtav1 encoder";
  ScratchDir in, out;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 3;
  const std::string clip = enginetest::makeClipOrFail(in / "clip.mkv", clipSpec);
  TOutputOptions mp4;
  mp4.FileExt = ".mp4";
  mp4.VideoCodec = "libsvtav1";
  mp4.VideoCodecOptions = "preset=12:pixel_format=yuv420p";
  mp4.AudioCodec = "aac";
  mp4.AudioVolume = 256;
  struct Case {
    std::string name;
    int checksBeforeStop;       // -1: never stopped
    bool audioEncoderFails;     // the video encoder is open by then
    const char* formatOptions;  // refused by the writer, after both encoders opened
    TFailureKind kind;
  };
  std::vector<Case> cases;
  // Where a stop lands moves with the checks the input's opening makes: the
  // small counts span the encoders' opening up to the first picture, the
  // larger ones stop with a few pictures inside the encoder.
  for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 60})
    cases.push_back({"stopped at check " + std::to_string(n), n, false, "", TFailureKind::Stopped});
  cases.push_back({"audio encoder fails", -1, true, "", TFailureKind::EncoderFailed});
  cases.push_back({"writer refuses its options", -1, false, "movflags=nonsense", TFailureKind::Unsupported});
  int stoppedWithVideoEncoderOpen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOutputOptions o = mp4;
    o.FileName = out / "av1.mp4";
    o.FormatOptions = c.formatOptions;
    TInputOptions input;
    input.FileName = clip;
    std::atomic<int> checks = 0;
    std::atomic<bool> videoEncoderOpen = false;
    TaskHooks hooks;
    hooks.aborted = [&] { return c.checksBeforeStop >= 0 && checks++ >= c.checksBeforeStop; };
    hooks.openEncoder = [&](AVCodecContext* e, const AVCodec* codec, AVDictionary** options) {
      if (codec->type == AVMEDIA_TYPE_AUDIO && c.audioEncoderFails) return AVERROR(EINVAL);
      const int ret = avcodec_open2(e, codec, options);
      if (codec->type == AVMEDIA_TYPE_VIDEO && ret >= 0) videoEncoderOpen = true;
      return ret;
    };
    auto running = std::async(std::launch::async, [&] { return convertFile(input, o, hooks); });
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // The worker is stuck for good; waiting for it would hang the suite.
      std::fprintf(stderr, "FATAL: the AV1 task (%s) did not return within 60 s\n", c.name.c_str());
      std::abort();
    }
    const TaskOutcome outcome = running.get();
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
    EXPECT_EQ(out.fileCount(), 0);  // neither the output nor a temporary file
    if (c.checksBeforeStop >= 0 && videoEncoderOpen) ++stoppedWithVideoEncoderOpen;
  }
  // The table still reaches past the encoder's opening.
  EXPECT_GE(stoppedWithVideoEncoderOpen, 3);
}
}  // namespace
}  // namespace vantoro::engine
