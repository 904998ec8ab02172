// The option rules: how TOutputOptions and the input's facts become the
// settings of a conversion, including the values the engine must mend.

#include <gtest/gtest.h>

#include "output_plan.h"

namespace vantoro::engine {
namespace {

InputFacts clipFacts() {
  InputFacts in;
  in.hasVideo = true;
  in.width = 320;
  in.height = 240;
  in.frameRate = {25, 1};
  in.sampleAspect = {1, 1};
  in.pixelFormat = AV_PIX_FMT_YUV420P;
  in.hasAudio = true;
  in.sampleRate = 44100;
  in.channels = 2;
  in.sampleFormat = AV_SAMPLE_FMT_S16;
  return in;
}

TOutputOptions out(const std::string& name) {
  TOutputOptions o;
  o.FileName = "/tmp/out/" + name;
  o.AudioVolume = 256;
  return o;
}

struct Expect {
  std::string muxer;
  std::string vcodec;  // "" : no video stream
  std::string acodec;  // "" : no audio stream
  int width = 0, height = 0;
  AVRational rate{0, 0};
  int sampleRate = 0, channels = 0;
  int64_t vbitrate = -1, abitrate = -1;
  bool warns = false;
};

struct Case {
  const char* what;
  TOutputOptions options;
  Expect expect;
  InputFacts input = clipFacts();
};

void checkCase(const Case& c) {
  // SCOPED_TRACE tags every failure in this call with the case's description, so a failing entry
  // in a table of many cases can be found by its text.
  SCOPED_TRACE(c.what);
  const EncodePlan p = makeEncodePlan(c.options, c.input);
  // ASSERT rather than EXPECT: on an error it returns from checkCase, so p.format and the codec
  // pointers below are never dereferenced for a plan that failed.
  ASSERT_EQ(p.error, "");
  EXPECT_STREQ(p.format->name, c.expect.muxer.c_str());
  // The plan must have a video stream exactly when the case names a video codec; an empty vcodec
  // therefore asserts that video was dropped.
  EXPECT_EQ(p.video, !c.expect.vcodec.empty());
  if (p.video) {
    EXPECT_STREQ(p.videoCodec->name, c.expect.vcodec.c_str());
    // A zero width or height in Expect skips the check, leaving the size unasserted rather than
    // asserting zero.
    if (c.expect.width) EXPECT_EQ(p.width, c.expect.width);
    if (c.expect.height) EXPECT_EQ(p.height, c.expect.height);
    // av_cmp_q compares rationals by value, so an equivalent form such as 60000/2002 still matches
    // 30000/1001; a zero denominator in Expect skips the check, and the plan's rate is printed on
    // failure.
    if (c.expect.rate.den) EXPECT_EQ(av_cmp_q(p.frameRate, c.expect.rate), 0) << p.frameRate.num << "/" << p.frameRate.den;
    // Bitrates are checked from 0 upward; -1 is the "don't care" mark, so an expected 0 really
    // asserts that no bitrate was set.
    if (c.expect.vbitrate >= 0) EXPECT_EQ(p.videoBitrate, c.expect.vbitrate);
  }
  EXPECT_EQ(p.audio, !c.expect.acodec.empty());
  if (p.audio) {
    EXPECT_STREQ(p.audioCodec->name, c.expect.acodec.c_str());
    if (c.expect.sampleRate) EXPECT_EQ(p.sampleRate, c.expect.sampleRate);
    if (c.expect.channels) EXPECT_EQ(p.channels, c.expect.channels);
    if (c.expect.abitrate >= 0) EXPECT_EQ(p.audioBitrate, c.expect.abitrate);
  }
  // The ternary avoids calling front() on an empty list when printing the first warning as the
  // failure message.
  EXPECT_EQ(!p.warnings.empty(), c.expect.warns) << (p.warnings.empty() ? "" : p.warnings.front());
}

template <typename F>
TOutputOptions with(TOutputOptions o, F f) {
  // The lambda receives a reference to the copy and sets only the fields a case needs; every other
  // field keeps out()'s defaults.
  f(o);
  return o;
}

TEST(Plan, FieldsMeanWhatTheCommandLineOptionsMean) {
  // Each Expect is filled by position: muxer, video codec, audio codec, width, height, frame rate,
  // sample rate, channels, video bitrate, audio bitrate, warns. Fields left out take the defaults
  // that mean "not checked".
  const Case cases[] = {
      {"mp4 mpeg4 29.97 with size, bitrates, channels, rate",
       with(out("a.mp4"), [](auto& o) { o.FileExt = ".mp4"; o.VideoCodec = "mpeg4"; o.FrameSize = "1280*720";
         // The expected rate for "29.97" is the exact 30000/1001, not 2997/100.
         o.FrameRate = "29.97"; o.VideoBitrate = 1200000; o.AudioCodec = "libmp3lame"; o.AudioBitrate = 128000;
         o.AudioChannels = 1; o.AudioSampleRate = 48000; }),
       {"mp4", "mpeg4", "libmp3lame", 1280, 720, {30000, 1001}, 48000, 1, 1200000, 128000}},
      {"numbers <= 0 are not applied: the input's values stay",
       with(out("a.avi"), [](auto& o) { o.FileExt = ".avi"; o.VideoCodec = "mpeg4"; o.VideoBitrate = -1000;
         // Negative and zero values are all ignored, so width, height, rate, sample rate and
         // channels come from clipFacts; the bitrates stay 0 because no bitrate was chosen.
         o.AudioBitrate = -1; o.AudioSampleRate = -1; o.AudioChannels = 0; o.AudioCodec = "libmp3lame"; }),
       {"avi", "mpeg4", "libmp3lame", 320, 240, {25, 1}, 44100, 2, 0, 0}},
      {"FileExt chooses the container over the name (.wmv named, .asf given)",
       with(out("a.wmv"), [](auto& o) { o.FileExt = ".asf"; o.VideoCodec = "wmv2"; o.AudioCodec = "wmav2"; }),
       {"asf", "wmv2", "wmav2"}},
      {"empty FileExt: the container from the name (.rm); its default audio",
       with(out("a.rm"), [](auto& o) { o.VideoCodec = "rv20"; o.FrameSize = "320*240"; }),
       {"rm", "rv20", "ac3", 320, 240}},
      {".mov with empty video codec takes the muxer's default; libfaac is aac",
       with(out("a.mov"), [](auto& o) { o.FileExt = ".mov"; o.AudioCodec = "libfaac"; }),
       {"mov", "libx264", "aac", 0, 0, {0, 0}, 0, 0, -1, -1, false}},
      {"DisableVideo gives audio alone",
       with(out("a.mp3"), [](auto& o) { o.FileExt = ".mp3"; o.AudioCodec = "libmp3lame"; o.DisableVideo = true; }),
       {"mp3", "", "libmp3lame"}},
      {"an audio container without a video codec drops the video",
       with(out("a.wav"), [](auto& o) { o.FileExt = ".wav"; }), {"wav", "", "pcm_s16le"}},
      {".aiff empty codec", with(out("a.aiff"), [](auto& o) { o.FileExt = ".aiff"; o.DisableVideo = true; }),
       {"aiff", "", "pcm_s16be"}},
      {".m4a empty codec", with(out("a.m4a"), [](auto& o) { o.FileExt = ".m4a"; o.DisableVideo = true; }),
       {"ipod", "", "aac"}},
      {".ra named, .rm given", with(out("a.ra"), [](auto& o) { o.FileExt = ".rm"; o.DisableVideo = true; }),
       {"rm", "", "ac3"}},
      {"volume 512 doubles", with(out("a.mp2"), [](auto& o) { o.FileExt = ".mp2"; o.AudioVolume = 512; }),
       {"mp2", "", "mp2"}},
      {"display aspect 16:9 sets the sample aspect",
       with(out("a.mp4"), [](auto& o) { o.FileExt = ".mp4"; o.VideoCodec = "mpeg4"; o.FrameSize = "720*576";
         o.FrameAspectRatio = "16:9"; }),
       {"mp4", "mpeg4", "aac", 720, 576}},
  };
  for (const Case& c : cases) checkCase(c);
  // Indexes into the table above, so reordering cases breaks these checks; cases[10] is the volume
  // case, whose 512 must give a factor of 2.0.
  EXPECT_DOUBLE_EQ(makeEncodePlan(cases[10].options, clipFacts()).volume, 2.0);
  const EncodePlan aspect = makeEncodePlan(cases[11].options, clipFacts());
  EXPECT_EQ(aspect.sampleAspect.num, 64);
  EXPECT_EQ(aspect.sampleAspect.den, 45);
}

TEST(Plan, MendsValuesEncodersAndContainersCannotTake) {
  // Every case here except the allowed AMR bitrate, the 3GP preset, MP3 in MP4 at 22050 Hz and
  // Vorbis at 128 kbit/s expects a warning, since the engine changed a value the options asked
  // for.
  const Case cases[] = {
      {"AAC cannot go into an MPEG program stream (.vob): the container's audio",
       with(out("a.vob"), [](auto& o) { o.FileExt = ".vob"; o.AudioCodec = "libfaac"; o.FrameSize = "1280*720"; }),
       {"vob", "mpeg2video", "mp2", 1280, 720, {0, 0}, 0, 0, -1, -1, true}},
      {"nor into .mpg with MPEG-2 video",
       with(out("a.mpg"), [](auto& o) { o.FileExt = ".mpg"; o.VideoCodec = "mpeg2video"; o.AudioCodec = "libfaac"; }),
       {"mpeg", "mpeg2video", "mp2", 0, 0, {0, 0}, 0, 0, -1, -1, true}},
      {"MPEG-1 takes only its frame rates: 12 becomes 23.976 as on the command line",
       with(out("a.mpg"), [](auto& o) { o.FileExt = ".mpg"; o.VideoCodec = "mpeg1video"; o.FrameRate = "12"; }),
       {"mpeg", "mpeg1video", "mp2", 0, 0, {24000, 1001}, 0, 0, -1, -1, true}},
      {"MP2 at 144 kbit/s is not a bitrate of MPEG-1 layer II",
       with(out("a.mp2"), [](auto& o) { o.FileExt = ".mp2"; o.AudioBitrate = 144000; }),
       {"mp2", "", "mp2", 0, 0, {0, 0}, 0, 0, -1, 128000, true}},
      {"AC-3 at 144 kbit/s", with(out("a.ac3"), [](auto& o) { o.FileExt = ".ac3"; o.AudioCodec = "ac3";
         o.AudioBitrate = 144000; o.AudioSampleRate = 48000; }),
       {"ac3", "", "ac3", 0, 0, {0, 0}, 48000, 2, -1, 128000, true}},
      {"AMR-NB: 8000 Hz mono and its own bitrates",
       with(out("a.amr"), [](auto& o) { o.FileExt = ".amr"; o.AudioCodec = "libopencore_amrnb";
         // Worked: 44100 Hz stereo at 12000 becomes 8000 Hz mono at 12200, so the rate, the
         // channels and the bitrate are all replaced.
         o.AudioSampleRate = 44100; o.AudioChannels = 2; o.AudioBitrate = 12000; }),
       {"amr", "", "libopencore_amrnb", 0, 0, {0, 0}, 8000, 1, -1, 12200, true}},
      {"AMR-NB: an allowed bitrate stays",
       with(out("a.amr"), [](auto& o) { o.FileExt = ".amr"; o.AudioCodec = "libopencore_amrnb";
         o.AudioSampleRate = 8000; o.AudioChannels = 1; o.AudioBitrate = 7400; }),
       {"amr", "", "libopencore_amrnb", 0, 0, {0, 0}, 8000, 1, -1, 7400}},
      {"3GP preset: aac at 8000 Hz mono 12 kbit/s, mpeg4 176x144 at 12 fps",
       with(out("a.3gp"), [](auto& o) { o.FileExt = ".3gp"; o.VideoCodec = "mpeg4"; o.FrameSize = "176*144";
         // Every value here is one the container and codecs take, so nothing is changed and no
         // warning is expected.
         o.FrameRate = "12"; o.AudioCodec = "libfaac"; o.AudioChannels = 1; o.AudioSampleRate = 8000;
         o.AudioBitrate = 12000; }),
       {"3gp", "mpeg4", "aac", 176, 144, {12, 1}, 8000, 1, -1, 12000, false}},
      {"odd sizes become even",
       with(out("a.mp4"), [](auto& o) { o.FileExt = ".mp4"; o.VideoCodec = "libx264"; o.FrameSize = "641*353"; }),
       {"mp4", "libx264", "aac", 640, 352, {0, 0}, 0, 0, -1, -1, true}},
      {"RealVideo 2 needs multiples of 4",
       with(out("a.rm"), [](auto& o) { o.VideoCodec = "rv20"; o.FrameSize = "640*353"; }),
       {"rm", "rv20", "ac3", 640, 352, {0, 0}, 0, 0, -1, -1, true}},
      {"MP3 in FLV only at 44100, 22050 or 11025 Hz",
       with(out("a.flv"), [](auto& o) { o.FileExt = ".flv"; o.AudioCodec = "libmp3lame"; o.AudioSampleRate = 48000; }),
       {"flv", "flv", "libmp3lame", 0, 0, {0, 0}, 44100, 0, -1, -1, true}},
      {"MP3 in MP4 only from 16000 Hz: the encoder takes 11025, the container does not",
       with(out("a.mp4"), [](auto& o) { o.FileExt = ".mp4"; o.AudioCodec = "libmp3lame"; o.AudioSampleRate = 11025; }),
       {"mp4", "libx264", "libmp3lame", 0, 0, {0, 0}, 16000, 0, -1, -1, true}},
      {"MP3 in MP4 at 22050 Hz stays",
       with(out("a.mp4"), [](auto& o) { o.FileExt = ".mp4"; o.AudioCodec = "libmp3lame"; o.AudioSampleRate = 22050; }),
       {"mp4", "libx264", "libmp3lame", 0, 0, {0, 0}, 22050, 0, -1, -1, false}},
      {"WMA from 24 kbit/s", with(out("a.wma"), [](auto& o) { o.FileExt = ".wma"; o.AudioCodec = "wmav2";
         o.AudioBitrate = 16000; o.DisableVideo = true; }),
       {"asf", "", "wmav2", 0, 0, {0, 0}, 44100, 2, -1, 24000, true}},
      {"Vorbis in stereo at 44100 Hz from 48 kbit/s", with(out("a.ogg"), [](auto& o) { o.FileExt = ".ogg";
         o.AudioCodec = "libvorbis"; o.AudioBitrate = 16000; o.DisableVideo = true; }),
       {"ogg", "", "libvorbis", 0, 0, {0, 0}, 44100, 2, -1, 48000, true}},
      {"Vorbis at a bitrate it takes stays", with(out("a.ogg"), [](auto& o) { o.FileExt = ".ogg";
         o.AudioCodec = "libvorbis"; o.AudioBitrate = 128000; o.DisableVideo = true; }),
       {"ogg", "", "libvorbis", 0, 0, {0, 0}, 44100, 2, -1, 128000, false}},
  };
  for (const Case& c : cases) checkCase(c);
}

TEST(Plan, DiscTargetsFollowTheStandard) {
  auto disc = [](TOptionTargetType t, TOptionNormType n) {
    // Negative bitrates are not applied, so each disc target's own bitrates show through in the
    // expectations.
    return with(out("a.mpg"), [&](auto& o) { o.TargetType = t; o.NormType = n; o.VideoBitrate = -1000;
      o.AudioBitrate = -1000; });
  };
  // The last entry of the VCD-from-29.97 case overrides Case::input, so ntAuto sees an NTSC frame
  // rate and picks 352x240.
  const Case cases[] = {
      {"DVD PAL", disc(ttDVD, ntPAL), {"dvd", "mpeg2video", "ac3", 720, 576, {25, 1}, 48000, 2, 6000000, 448000}},
      {"DVD NTSC", disc(ttDVD, ntNTSC), {"dvd", "mpeg2video", "ac3", 720, 480, {30000, 1001}, 48000, 2, 6000000, 448000}},
      {"SVCD PAL", disc(ttSVCD, ntPAL), {"svcd", "mpeg2video", "mp2", 480, 576, {25, 1}, 44100, 2, 2040000, 224000}},
      {"VCD PAL", disc(ttVCD, ntPAL), {"vcd", "mpeg1video", "mp2", 352, 288, {25, 1}, 44100, 2, 1150000, 224000}},
      {"VCD, norm from a 29.97 input", disc(ttVCD, ntAuto),
       {"vcd", "mpeg1video", "mp2", 352, 240, {30000, 1001}, 44100, 2, 1150000, 224000},
       [] { auto in = clipFacts(); in.frameRate = {30000, 1001}; return in; }()},
      {"DVD: a size, rate and bitrates the standard allows are applied",
       with(disc(ttDVD, ntPAL), [](auto& o) { o.FrameSize = "352*288"; o.FrameRate = "25"; o.VideoBitrate = 4000000;
         o.AudioBitrate = 192000; o.AudioSampleRate = 48000; }),
       {"dvd", "mpeg2video", "ac3", 352, 288, {25, 1}, 48000, 2, 4000000, 192000}},
      {"DVD: what the standard does not allow is replaced",
       with(disc(ttDVD, ntPAL), [](auto& o) { o.FrameSize = "1280*720"; o.FrameRate = "29.97"; o.VideoCodec = "mpeg4";
         o.AudioCodec = "libfaac"; o.AudioSampleRate = 44100; o.VideoBitrate = 12000000; }),
       {"dvd", "mpeg2video", "ac3", 720, 576, {25, 1}, 48000, 2, 6000000, 448000, true}},
      {"VCD: the bitrate is fixed",
       with(disc(ttVCD, ntPAL), [](auto& o) { o.VideoBitrate = 2000000; o.AudioBitrate = 128000; }),
       {"vcd", "mpeg1video", "mp2", 352, 288, {25, 1}, 44100, 2, 1150000, 224000, true}},
  };
  for (const Case& c : cases) checkCase(c);
  const EncodePlan dvd = makeEncodePlan(cases[0].options, clipFacts());
  // The rate-control and muxing fields are outside Expect, so they are checked here on plans
  // rebuilt from cases[0] (DVD PAL) and cases[3] (VCD PAL); the indexes depend on the table's
  // order.
  EXPECT_EQ(dvd.maxRate, 9000000);
  EXPECT_EQ(dvd.bufferSize, 1835008);
  EXPECT_EQ(dvd.packetSize, 2048);
  EXPECT_EQ(dvd.muxRate, 10080000);
  EXPECT_EQ(dvd.gopSize, 15);
  const EncodePlan vcd = makeEncodePlan(cases[3].options, clipFacts());
  EXPECT_EQ(vcd.minRate, 1150000);
  EXPECT_EQ(vcd.bufferSize, 327680);
  EXPECT_EQ(vcd.packetSize, 2324);
  EXPECT_EQ(vcd.muxRate, 1411200);
  // cases[2] is SVCD PAL, whose plan must set scanOffset.
  EXPECT_TRUE(makeEncodePlan(cases[2].options, clipFacts()).scanOffset);
}

TEST(Plan, StreamsFollowTheInput) {
  // Two inputs that each lack one stream, to show the plan drops the stream the input cannot
  // supply.
  InputFacts audioOnly = clipFacts();
  audioOnly.hasVideo = false;
  InputFacts videoOnly = clipFacts();
  videoOnly.hasAudio = false;
  const TOutputOptions videoPreset = with(out("a.mp4"), [](auto& o) { o.FileExt = ".mp4"; o.VideoCodec = "libx264";
    o.FrameSize = "1280*720"; o.AudioCodec = "libfaac"; });
  const TOutputOptions audioPreset = with(out("a.mp3"), [](auto& o) { o.FileExt = ".mp3";
    o.AudioCodec = "libmp3lame"; o.DisableVideo = true; });

  // A video preset over audio-only input must not fail: the video stream is dropped and audio
  // alone remains.
  const EncodePlan a = makeEncodePlan(videoPreset, audioOnly);
  EXPECT_EQ(a.error, "");
  EXPECT_FALSE(a.video);
  EXPECT_TRUE(a.audio);

  const EncodePlan v = makeEncodePlan(videoPreset, videoOnly);
  EXPECT_TRUE(v.video);
  EXPECT_FALSE(v.audio);

  // The audio-only preset has video disabled and the input has no audio, so no stream is left and
  // the plan must report an error containing that phrase.
  const EncodePlan none = makeEncodePlan(audioPreset, videoOnly);
  EXPECT_NE(none.error.find("没有音频流"), std::string::npos) << none.error;

  // Empty FileExt and an unrecognised extension in the name give no container, which must be an
  // error rather than a default.
  const EncodePlan unknown = makeEncodePlan(with(out("a.xyz"), [](auto&) {}), clipFacts());
  EXPECT_NE(unknown.error, "");
}

TEST(Plan, AnEncoderNameFFmpegDroppedTakesItsReplacementWithoutAWarningPerFile) {
  // The catalogue's listing says it once; every file of a batch saying it
  // again buries the warnings that matter.
  for (const char* name : {"libfaac", "libfdk_aac", "libvo_aacenc"}) {
    SCOPED_TRACE(name);
    TOutputOptions hdMkv = out("a.mkv");
    hdMkv.FileExt = ".mkv";
    hdMkv.VideoCodec = "mpeg4";
    hdMkv.FrameSize = "1280*720";
    hdMkv.FrameRate = "25";
    hdMkv.VideoBitrate = 1600000;
    hdMkv.AudioCodec = name;
    hdMkv.AudioChannels = 2;
    hdMkv.AudioSampleRate = 48000;
    hdMkv.AudioBitrate = 192000;
    const EncodePlan p = makeEncodePlan(hdMkv, clipFacts());
    ASSERT_EQ(p.error, "");
    EXPECT_STREQ(p.audioCodec->name, "aac");
    EXPECT_EQ(p.audioBitrate, 192000);
    // The streamed front() runs only when the assertion fails, that is when warnings is non-empty.
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
  }
}

TEST(Plan, VideoTagIsKeptOnlyWhereTheContainerKnowsIt) {
  const TOutputOptions avi = with(out("a.avi"), [](auto& o) { o.FileExt = ".avi"; o.VideoCodec = "mpeg4";
    o.VideoTag = "XVID"; });
  // MKTAG packs the four characters into the 32-bit tag the plan stores.
  EXPECT_EQ(makeEncodePlan(avi, clipFacts()).codecTag, MKTAG('X', 'V', 'I', 'D'));
  // Derived from avi by value, so only the extension and tag differ; a tag is also kept in .mkv.
  const TOutputOptions mkv = with(avi, [](auto& o) { o.FileExt = ".mkv"; o.VideoTag = "DX50"; });
  EXPECT_EQ(makeEncodePlan(mkv, clipFacts()).codecTag, MKTAG('D', 'X', '5', '0'));
  const TOutputOptions wrong = with(avi, [](auto& o) { o.VideoTag = "WMV2"; });
  const EncodePlan p = makeEncodePlan(wrong, clipFacts());
  // The mismatched tag is replaced by 0 and reported as a warning, not as an error.
  EXPECT_EQ(p.codecTag, 0u);
  EXPECT_FALSE(p.warnings.empty());
}

}  // namespace
}  // namespace vantoro::engine
