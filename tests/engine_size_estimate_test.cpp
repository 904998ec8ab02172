// The estimated output size per kind of preset, from a described input.

#include <gtest/gtest.h>

#include "size_estimate.h"

namespace vantoro::engine {
namespace {

constexpr double kMB = 1e6;

// One minute of 720p H.264 at 2 Mbit/s with AAC at 128 kbit/s, as the probe
// describes it.
TFileStreamInfo minuteOf720p(bool streamBitrates = true) {
  TFileStreamInfo info;
  info.Duration = 60'000'000;
  info.BitRate = 2'128'000;
  info.Streams = {
      {.Index = 0, .Kind = TStreamKind::Video, .CodecName = "h264", .BitRate = streamBitrates ? 2'000'000 : 0,
       .Width = 1280, .Height = 720, .FrameRateNum = 25, .FrameRateDen = 1, .Language = {}},
      {.Index = 1, .Kind = TStreamKind::Audio, .CodecName = "aac", .BitRate = streamBitrates ? 128'000 : 0,
       .SampleRate = 48000, .Channels = 2, .Language = {}},
  };
  info.ChosenVideo = 0;
  info.ChosenAudio = 1;
  return info;
}
constexpr int64_t kInputBytes = 2'128'000 / 8 * 60;

TOutputOptions options(const char* ext) {
  TOutputOptions o;
  o.FileExt = ext;
  o.FileName = std::string("/out/x") + ext;
  o.AudioVolume = 256;
  return o;
}

double estimateMB(const TOutputOptions& o, const TFileStreamInfo& in = minuteOf720p()) {
  const std::optional<int64_t> bytes = estimateOutputBytes(o, in, kInputBytes);
  return bytes ? *bytes / kMB : -1;
}

TEST(SizeEstimate, BitratesTimesDurationPlusTheContainer) {
  TOutputOptions avi = options(".avi");
  avi.VideoCodec = "mpeg4";
  avi.VideoBitrate = 816'000;
  avi.AudioCodec = "libmp3lame";
  avi.AudioBitrate = 128'000;
  TOutputOptions mp4 = options(".mp4");
  mp4.VideoCodec = "libx264";
  mp4.VideoPreset = "libx264-default";
  mp4.FrameSize = "640*360";
  mp4.VideoBitrate = 1'200'000;
  mp4.AudioCodec = "libfaac";  // FFmpeg's own AAC encoder today
  mp4.AudioBitrate = 128'000;
  TOutputOptions mp3 = options(".mp3");
  mp3.DisableVideo = true;
  mp3.AudioCodec = "libmp3lame";
  mp3.AudioBitrate = 128'000;
  TOutputOptions wav = options(".wav");
  wav.DisableVideo = true;
  wav.AudioSampleRate = 44100;
  TOutputOptions flac = options(".flac");
  flac.DisableVideo = true;
  flac.AudioCodec = "flac";
  TOutputOptions amr = options(".amr");
  amr.DisableVideo = true;
  amr.AudioCodec = "libopencore_amrnb";
  amr.AudioChannels = 1;
  amr.AudioSampleRate = 8000;
  amr.AudioBitrate = 7400;
  struct Case {
    const char* name;
    TOutputOptions o;
    double low, high;  // MB
  };
  const Case cases[] = {
      // (816 + 128) kbit/s for 60 s = 7.08 MB, AVI's chunks and index on top.
      {"MPEG-4 AVI", avi, 7.1, 7.3},
      {"H.264 MP4", mp4, 9.9, 10.1},  // 1328 kbit/s: 9.96 MB
      {"MP3", mp3, 0.96, 0.962},
      {"WAV", wav, 10.58, 10.59},  // 44100 x 2 x 2 bytes x 60 s
      {"FLAC: about half of the samples", flac, 0.45 * 11.52, 0.65 * 11.52},
      {"AMR at 7.4 kbit/s", amr, 0.055, 0.065},
  };
  for (const Case& c : cases) {
    const double mb = estimateMB(c.o);
    EXPECT_GE(mb, c.low) << c.name;
    EXPECT_LE(mb, c.high) << c.name;
  }
}

// Every audio track kept is encoded at the preset's bitrate; a file of sound
// only keeps one.
TEST(SizeEstimate, EachAudioTrackKeptCounts) {
  TFileStreamInfo film = minuteOf720p();
  TStreamInfo second = film.Streams[1];
  second.Index = 2;
  film.Streams.push_back(second);
  TOutputOptions mkv = options(".mkv");
  mkv.VideoCodec = "libx264";
  mkv.VideoBitrate = 1'000'000;
  mkv.AudioCodec = "aac";
  mkv.AudioBitrate = 192'000;
  TOutputOptions mp3 = options(".mp3");
  mp3.DisableVideo = true;
  mp3.AudioCodec = "libmp3lame";
  mp3.AudioBitrate = 192'000;
  const double oneTrackMB = 192'000 / 8.0 * 60 / kMB;
  struct Case {
    TOutputOptions base;
    std::string tracks;
    bool keepAll;
    int extraTracks;  // beyond the one kept anyway
  };
  const Case cases[] = {
      {mkv, "", true, 1},   {mkv, "all", false, 1}, {mkv, "2,1", false, 1},
      {mkv, "2", false, 0}, {mkv, "", false, 0},    {mp3, "all", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base.FileExt + " " + c.tracks + (c.keepAll ? " keep all" : ""));
    TOutputOptions o = c.base;
    o.AudioTracks = c.tracks;
    o.KeepAllAudio = c.keepAll;
    EXPECT_NEAR(estimateMB(o, film) - estimateMB(c.base, film), c.extraTracks * oneTrackMB, 0.05);
  }
}

TEST(SizeEstimate, DiscTargetsUseTheStandardsRates) {
  TOutputOptions disc = options(".mpg");
  disc.NormType = ntPAL;
  disc.TargetType = ttDVD;
  const double dvd = estimateMB(disc);  // (6000 + 448) kbit/s: 48.4 MB and the packs
  EXPECT_GT(dvd, 48.4);
  EXPECT_LT(dvd, 50.5);
  disc.TargetType = ttSVCD;
  const double svcd = estimateMB(disc);  // (2040 + 224) kbit/s: 17.0 MB
  EXPECT_GT(svcd, 17.0);
  EXPECT_LT(svcd, 17.9);
  disc.TargetType = ttVCD;  // written at the constant 1411200 bit/s, padded
  EXPECT_NEAR(estimateMB(disc), 10.584, 0.001);
}

TEST(SizeEstimate, CopiesAreTheInputsStreamsAndPartsTheirShare) {
  TOutputOptions copy = options(".mkv");
  copy.CopyVideo = true;
  copy.CopyAudio = true;
  const double whole = estimateMB(copy);
  EXPECT_NEAR(whole, kInputBytes / kMB, 0.02 * kInputBytes / kMB);
  // A container that keeps no bitrate per stream: the file less its sound.
  EXPECT_NEAR(estimateMB(copy, minuteOf720p(false)), whole, 0.05 * whole);
  // Ten seconds of the minute.
  copy.TimeStart = 20'000'000;
  copy.TimeLength = 10'000'000;
  EXPECT_NEAR(estimateMB(copy), whole / 6, 0.02 * whole / 6);
  // A part that runs past the end counts to the end.
  copy.TimeStart = 55'000'000;
  EXPECT_NEAR(estimateMB(copy), whole / 12, 0.02 * whole / 12);
}

TEST(SizeEstimate, QualityEntriesFollowTheEncoderAndLevel) {
  const auto quality = [](const char* codec, int value) {
    TOutputOptions o = options(codec == std::string("libvpx-vp9") ? ".webm" : ".mkv");
    o.VideoCodec = codec;
    o.VideoQuality = value;
    o.AudioCodec = "libopus";
    o.AudioBitrate = 128'000;
    return estimateMB(o);
  };
  // x264: high, medium, low.
  const double high = quality("libx264", 20), medium = quality("libx264", 23), low = quality("libx264", 26);
  EXPECT_GT(high, medium);
  EXPECT_GT(medium, low);
  // A 720p H.264 at constant quality 23 writes about 1 to 3 Mbit/s.
  EXPECT_GT(medium, 1.0 * 60 / 8);
  EXPECT_LT(medium, 3.0 * 60 / 8);
  // The newer encoders need fewer bits for the same look.
  EXPECT_LT(quality("libx265", 26), medium);
  EXPECT_LT(quality("libsvtav1", 35), medium);
  EXPECT_LT(quality("libvpx-vp9", 33), medium);
}

TEST(SizeEstimate, NothingToSayWithoutADurationOrForAPartPastTheEnd) {
  TFileStreamInfo unknown = minuteOf720p();
  unknown.Duration = 0;
  EXPECT_FALSE(estimateOutputBytes(options(".mp4"), unknown, kInputBytes));
  TOutputOptions late = options(".mp4");
  late.TimeStart = 61'000'000;
  EXPECT_FALSE(estimateOutputBytes(late, minuteOf720p(), kInputBytes));
  // A video preset on a file of sound alone estimates the sound.
  TFileStreamInfo music = minuteOf720p();
  music.Streams.erase(music.Streams.begin());
  music.ChosenVideo = -1;
  TOutputOptions mp4 = options(".mp4");
  mp4.VideoCodec = "mpeg4";
  mp4.VideoBitrate = 816'000;
  mp4.AudioCodec = "aac";
  mp4.AudioBitrate = 128'000;
  EXPECT_NEAR(estimateMB(mp4, music), 0.98, 0.02);  // 0.96 MB and the index
}

}  // namespace
}  // namespace vantoro::engine
