// Converting part of a file: where the output starts, how long it lasts, and
// that its sound stays with its pictures.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "engine_test_util.h"
#include "transcoder.h"

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;

constexpr int64_t kMs = 1000;

// Six seconds of numbered pictures at 25 fps; the tone begins at 3 s.
testmedia::ClipSpec numberedClip(const std::string& videoEncoder = "mpeg4", int keyFrameEvery = 12) {
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 6;
  clipSpec.numberedPictures = true;
  clipSpec.toneFromSec = 3;
  clipSpec.videoEncoder = videoEncoder;
  clipSpec.keyFrameEvery = keyFrameEvery;
  return clipSpec;
}

struct Converted {
  TaskOutcome outcome;
  std::vector<TProgressInfo> reports;
};

Converted convert(const std::string& input, const std::string& output, TOutputOptions options) {
  options.FileName = output;
  Converted result;
  std::mutex m;
  TaskHooks hooks;
  hooks.progressIntervalMs = 0;
  hooks.onProgress = [&](const TProgressInfo& info) {
    std::lock_guard lock(m);
    result.reports.push_back(info);
  };
  TInputOptions in;
  in.FileName = input;
  result.outcome = convertFile(in, options, hooks);
  return result;
}

TOutputOptions withClip(TOutputOptions o, int64_t startMs, int64_t lengthMs) {
  o.TimeStart = startMs * kMs;
  o.TimeLength = lengthMs * kMs;
  return o;
}

TOutputOptions videoOptions(const char* ext, const char* videoCodec, const char* audioCodec) {
  TOutputOptions o;
  o.FileExt = ext;
  o.VideoCodec = videoCodec;
  o.AudioCodec = audioCodec;
  o.AudioVolume = 256;
  return o;
}

TEST(Clip, OutputStartsAtTheStartWithinAPictureAndLastsTheLength) {
  ScratchDir dir;
  const std::string input = enginetest::makeClipOrFail(dir / "numbered.mkv", numberedClip("libx264"));
  // Where the tone begins in the input: 3 s plus the delay of its MP2 encoder.
  const int64_t toneUs = testmedia::firstSoundUs(input);
  ASSERT_NEAR(static_cast<double>(toneUs), 3'000'000.0, 20'000.0);
  const auto inputMs = static_cast<int64_t>(testmedia::readBack(input).durationSec * 1000 + 0.5);
  struct Case {
    const char* name;
    TOutputOptions options;
    const char* out;
    int64_t startMs, lengthMs;
    int firstPicture;  // the one on screen at the start
    double soundToleranceUs;
  };
  const Case cases[] = {
      {"H.264 MP4, start between two pictures", videoOptions(".mp4", "libx264", "aac"), "a.mp4", 2500, 2000, 62, 1000},
      {"H.264 MP4, start on a picture", videoOptions(".mp4", "libx264", "aac"), "b.mp4", 1520, 1600, 38, 1000},
      // MP3 in AVI has no place for the encoder's delay (1105 samples, 25 ms).
      {"MPEG-4 AVI", videoOptions(".avi", "mpeg4", "libmp3lame"), "c.avi", 2500, 2000, 62, 30'000},
      {"to the end of the file", videoOptions(".mp4", "libx264", "aac"), "d.mp4", 2000, 10'000, 50, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / c.out;
    const Converted done = convert(input, out, withClip(c.options, c.startMs, c.lengthMs));
    ASSERT_TRUE(done.outcome.finished) << done.outcome.message;
    const int64_t expectedMs = std::min<int64_t>(c.lengthMs, inputMs - c.startMs);

    const testmedia::DecodedPicture first = testmedia::pictureAt(out, 0);
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.ptsUs, 0);
    EXPECT_EQ(testmedia::pictureNumber(first), c.firstPicture);
    const testmedia::MediaFacts facts = testmedia::readBack(out);
    EXPECT_NEAR(static_cast<double>(facts.videoFrames), expectedMs / 40.0, 1.0);
    // The sound as long as the pictures, within one frame of sound.
    EXPECT_NEAR(facts.audioSamples / 44100.0, expectedMs / 1000.0, 0.04);
    // The tone sounds as far after the output's start as after the clip's start.
    EXPECT_NEAR(static_cast<double>(testmedia::firstSoundUs(out)), toneUs - c.startMs * 1000.0, c.soundToleranceUs);
    // Progress counts the part converted, not the whole file.
    ASSERT_FALSE(done.reports.empty());
    EXPECT_EQ(done.reports.back().TotalDuration, expectedMs * kMs);
    EXPECT_NEAR(static_cast<double>(done.reports.back().CurrentDuration), expectedMs * 1000.0, 60'000.0);
  }
}

TEST(Clip, SoundAloneIsCutToTheSample) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.video = false;
  clipSpec.seconds = 5;
  clipSpec.toneFromSec = 2;
  clipSpec.audioEncoder = "pcm_s16le";
  const std::string input = enginetest::makeClipOrFail(dir / "tone.wav", clipSpec);
  TOutputOptions wav;
  wav.FileExt = ".wav";
  wav.DisableVideo = true;
  wav.AudioVolume = 256;
  const Converted done = convert(input, dir / "part.wav", withClip(wav, 1250, 1500));
  ASSERT_TRUE(done.outcome.finished) << done.outcome.message;
  const testmedia::MediaFacts facts = testmedia::readBack(dir / "part.wav");
  EXPECT_EQ(facts.audioSamples, 66150);  // 1.5 s at 44100
  // Within one sample of where the tone is in the input.
  EXPECT_NEAR(static_cast<double>(testmedia::firstSoundUs(dir / "part.wav")),
              testmedia::firstSoundUs(input) - 1'250'000.0, 23.0);
}

TEST(Clip, CopiedStreamsStartAtTheKeyFrameBeforeTheStartAndSaySo) {
  ScratchDir dir;
  struct Case {
    const char* in;
    const char* videoEncoder;
    const char* audioEncoder;
    const char* out;
    int reorderedPictures;  // pictures past the end a decoder needs no more of, but still gets
  };
  const Case cases[] = {
      {"numbered.mkv", "mpeg4", "", "copy.mkv", 0},
      // B-frames, and sound whose encoder delay MP4 records.
      {"numbered.mp4", "libx264", "aac", "copy.mp4", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string input = enginetest::makeClipOrFail(dir / c.in, [&] {
      testmedia::ClipSpec clipSpec = numberedClip(c.videoEncoder, 25);  // a key frame about every second
      clipSpec.audioEncoder = c.audioEncoder;
      return clipSpec;
    }());
    const int64_t toneUs = testmedia::firstSoundUs(input);
    int64_t keyUs = -1;  // the last key frame at or before the start, 2.5 s
    for (int64_t t : testmedia::keyFrameTimesUs(input))
      if (t <= 2'500'000) keyUs = std::max(keyUs, t);
    ASSERT_GT(keyUs, 1'000'000);
    const int keyPicture = testmedia::pictureNumber(testmedia::pictureAt(input, keyUs));

    TOutputOptions copy;
    copy.FileExt = std::string(c.out).substr(4);
    copy.CopyVideo = true;
    copy.CopyAudio = true;
    copy.AudioVolume = 256;
    enginetest::LogCapture logged;
    const Converted done = convert(input, dir / c.out, withClip(copy, 2500, 2000));
    ASSERT_TRUE(done.outcome.finished) << done.outcome.message;
    EXPECT_EQ(logged.with("复制的流只能在关键帧处切开").size(), 1u);
    EXPECT_EQ(testmedia::pictureNumber(testmedia::pictureAt(dir / c.out, 0)), keyPicture);
    const testmedia::MediaFacts facts = testmedia::readBack(dir / c.out);
    EXPECT_EQ(facts.decodeErrors, 0);
    // From the key frame to the end asked for, 4.5 s.
    const double pictures = (4'500'000 - keyUs) / 40'000.0;
    EXPECT_GE(facts.videoFrames, std::floor(pictures));
    EXPECT_LE(facts.videoFrames, std::ceil(pictures) + c.reorderedPictures);
    // The sound keeps its place beside the pictures, to a packet of sound.
    EXPECT_NEAR(static_cast<double>(testmedia::firstSoundUs(dir / c.out)), static_cast<double>(toneUs - keyUs),
                30'000.0);
    ASSERT_FALSE(done.reports.empty());
    EXPECT_NEAR(static_cast<double>(done.reports.back().TotalDuration), 4'500'000.0 - keyUs, 1000.0);
  }
}

// Six seconds of numbered pictures at 29.97 fps with B-frames in MPEG-TS, a
// key frame every two seconds, AC-3 sound: as a camera writes them. The file
// has no index, its clock starts 1.4 s in, and the pictures start a little
// after the sound.
testmedia::ClipSpec cameraClip() {
  testmedia::ClipSpec clipSpec = numberedClip("libx264", 60);
  clipSpec.fps = 30000;
  clipSpec.fpsDen = 1001;
  clipSpec.audioEncoder = "ac3";
  return clipSpec;
}

// The last key picture at or before atUs, from the file's start; -1 if none.
int64_t keyFrameAtOrBefore(const std::string& path, int64_t atUs) {
  int64_t keyUs = -1;
  for (int64_t t : testmedia::keyFrameTimesUs(path))
    if (t <= atUs) keyUs = std::max(keyUs, t);
  return keyUs;
}

TEST(Clip, PartsOfAnMpegTsFileKeepTheirPicturesFromTheKeyFrameBeforeTheStart) {
  ScratchDir dir;
  const std::string input = enginetest::makeClipOrFail(dir / "cam.m2ts", cameraClip());
  const double fps = 30000.0 / 1001;
  struct Case {
    const char* name;
    TOutputOptions options;
    const char* out;
    int64_t startMs;
  };
  const Case cases[] = {
      // The key frame at two seconds shows a little after the start.
      {"decoded, the next key frame just after the start", videoOptions(".mp4", "libx264", "aac"), "a.mp4", 2000},
      {"decoded, a key frame half a second before", videoOptions(".mp4", "libx264", "aac"), "b.mp4", 2500},
      {"copied, a key frame half a second before", enginetest::copyInto(".mp4"), "c.mp4", 2500},
      {"copied, the next key frame just after the start", enginetest::copyInto(".mp4"), "d.mp4", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool copied = c.options.CopyVideo;
    const int64_t startUs = c.startMs * kMs;
    const int64_t endUs = startUs + 3'000'000;
    const int64_t keyUs = keyFrameAtOrBefore(input, startUs);
    ASSERT_GE(keyUs, 0);
    const std::string out = dir / c.out;
    const Converted done = convert(input, out, withClip(c.options, c.startMs, 3000));
    ASSERT_TRUE(done.outcome.finished) << done.outcome.message;
    const testmedia::MediaFacts facts = testmedia::readBack(out);
    ASSERT_TRUE(facts.hasVideo);
    EXPECT_TRUE(facts.hasAudio);
    EXPECT_EQ(facts.decodeErrors, 0);
    // A copy begins at the key frame; a decoded part at the picture nearest
    // its start, as the rate filter puts each on the nearest tick of its clock.
    const int64_t firstUs = copied ? keyUs : startUs + static_cast<int64_t>(0.5e6 / fps);
    EXPECT_EQ(testmedia::pictureNumber(testmedia::pictureAt(out, 0)),
              testmedia::pictureNumber(testmedia::pictureAt(input, firstUs)));
    if (copied) {
      const double pictures = (endUs - keyUs) * fps / 1e6;
      EXPECT_GE(facts.videoFrames, std::floor(pictures));
      EXPECT_LE(facts.videoFrames, std::ceil(pictures) + 3);  // B-frames reordered around the end
    } else {
      EXPECT_NEAR(static_cast<double>(facts.videoFrames), 3 * fps, 1.0);
      EXPECT_NEAR(facts.audioSamples / 44100.0, 3.0, 0.04);
    }
  }
}

TEST(Clip, AStreamWithoutAKeyFrameBeforeTheStartIsDecodedFromItsBeginning) {
  ScratchDir dir;
  // Four seconds at 25 fps, the first picture the only key picture.
  testmedia::ClipSpec clipSpec = numberedClip("libx264", 1000);
  clipSpec.seconds = 4;
  const std::string ts = enginetest::makeClipOrFail(dir / "es.ts", clipSpec);
  clipSpec.audio = false;
  const std::string raw = enginetest::makeClipOrFail(dir / "es.h264", clipSpec);
  ASSERT_EQ(testmedia::keyFrameTimesUs(ts).size(), 1u);
  struct Case {
    std::string in;
    TOutputOptions options;
    const char* out;
    int firstPicture;
    int64_t pictures;
  };
  const Case cases[] = {
      {ts, videoOptions(".mp4", "libx264", "aac"), "ts.mp4", 25, 50},
      {raw, videoOptions(".mp4", "libx264", "aac"), "raw.mp4", 25, 50},
      // A copy can only start at the one key frame.
      {ts, enginetest::copyInto(".mp4"), "copy.mp4", 0, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = dir / c.out;
    const Converted done = convert(c.in, out, withClip(c.options, 1000, 2000));
    ASSERT_TRUE(done.outcome.finished) << done.outcome.message;
    const testmedia::MediaFacts facts = testmedia::readBack(out);
    EXPECT_EQ(facts.decodeErrors, 0);
    EXPECT_EQ(testmedia::pictureNumber(testmedia::pictureAt(out, 0)), c.firstPicture);
    EXPECT_NEAR(static_cast<double>(facts.videoFrames), static_cast<double>(c.pictures), c.options.CopyVideo ? 3 : 1);
  }
}

TEST(Clip, CompressedSoundAloneIsCutToTheSample) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.video = false;
  clipSpec.seconds = 5;
  clipSpec.toneFromSec = 2;
  struct Case {
    const char* in;
    const char* encoder;
  };
  // MP3 and ADTS have no index, MPEG-TS no index and a clock that starts late.
  const Case cases[] = {{"tone.mp3", "libmp3lame"}, {"tone.aac", "aac"}, {"tone.ts", "mp2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    clipSpec.audioEncoder = c.encoder;
    const std::string input = enginetest::makeClipOrFail(dir / c.in, clipSpec);
    TOutputOptions wav;
    wav.FileExt = ".wav";
    wav.DisableVideo = true;
    wav.AudioVolume = 256;
    const std::string out = dir / (std::string(c.in) + ".wav");
    const Converted done = convert(input, out, withClip(wav, 1250, 1500));
    ASSERT_TRUE(done.outcome.finished) << done.outcome.message;
    EXPECT_EQ(testmedia::readBack(out).audioSamples, 66150);  // 1.5 s at 44100
    EXPECT_NEAR(static_cast<double>(testmedia::firstSoundUs(out)), testmedia::firstSoundUs(input) - 1'250'000.0, 23.0);
  }
}

TEST(Clip, AStartAtOrPastTheEndIsRefusedAndNoRangeConvertsTheWhole) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 2;
  const std::string input = enginetest::makeClipOrFail(dir / "in.mkv", clipSpec);
  const Converted past = convert(input, dir / "past.avi", withClip(videoOptions(".avi", "mpeg4", "libmp3lame"), 2500, 1000));
  EXPECT_TRUE(past.outcome.exception);
  EXPECT_EQ(past.outcome.kind, TFailureKind::NothingToConvert);
  EXPECT_EQ(dir.fileCount(), 1);  // nothing left behind
  // Zero and negative values mean "not set", like every other number of the records.
  const Converted whole = convert(input, dir / "whole.avi", withClip(videoOptions(".avi", "mpeg4", "libmp3lame"), -5, 0));
  ASSERT_TRUE(whole.outcome.finished) << whole.outcome.message;
  EXPECT_NEAR(static_cast<double>(testmedia::readBack(dir / "whole.avi").videoFrames), 50.0, 1.0);
}

}  // namespace
}  // namespace vantoro::engine
