// A job's typed choices, the engine options made from them, and the row the
// job list shows of it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "job.h"

namespace vantoro {
namespace {

// Every job built here shares the input path, a 90 s duration in microseconds (90'000'000, which
// the row shows as 00:01:30), a 3 MiB size and the output name. Only the category index, preset
// index and six advanced positions change.
Job jobWith(int categoryIndex, int presetIndex, AdvancedPositions positions) {
  Job job;
  job.input = "/in/film.mkv";
  job.durationUs = 90'000'000;
  job.fileSize = 3 * 1024 * 1024;
  job.categoryIndex = categoryIndex;
  job.presetIndex = presetIndex;
  job.positions = positions;
  job.outputName = "film.mp4";
  return job;
}

// What a start hands the engine for a sample of presets and entries: the
// classic presets by bitrate, the disc targets, music, a quality level of the
// later presets, a stream copy, and a preset whose container the name does not say.
TEST(JobOptions, ThePresetWithTheSixEntriesAsChosen) {
  // Each case names a job by category, preset and six list positions. expected sets only the
  // fields that differ from a default TOutputOptions whose AudioVolume the loop below has already
  // set to 256.
  struct Case {
    const char* what;
    int category, preset;
    AdvancedPositions positions;
    std::function<void(TOutputOptions&)> expected;
  };
  const Case cases[] = {
      {"202 H.264 MP4 as preselected", 0, 2, {2, 1, 2, 13, 5, 0},
       [](TOutputOptions& o) {
         o.VideoCodec = "libx264", o.VideoPreset = "libx264-default", o.AudioCodec = "libmp3lame";
         o.FileExt = ".mp4", o.FrameSize = "1280*720", o.FrameRate = "29.97";
         o.VideoBitrate = 1'200'000, o.AudioBitrate = 192'000, o.AudioChannels = 2, o.AudioSampleRate = 48000;
       }},
      {"202 with every list's first entry: the input's own size and rate", 0, 2, {0, 0, 0, 0, 0, 0},
       [](TOutputOptions& o) {
         // With position 0 in every list, no FrameSize or FrameRate is expected, so both stay at
         // their defaults. The bitrate and sample-rate lists still give their first entries: 816
         // kb/s video, 16 kb/s audio and 11025 Hz.
         o.VideoCodec = "libx264", o.VideoPreset = "libx264-default", o.AudioCodec = "libmp3lame";
         o.FileExt = ".mp4", o.VideoBitrate = 816'000, o.AudioBitrate = 16'000, o.AudioChannels = 2;
         o.AudioSampleRate = 11025;
       }},
      {"11 DVD: the target and its norm decide the codecs", 4, 11, {12, 4, 10, 10, 4, 0},
       [](TOutputOptions& o) {
         // No codec or extension is expected here; only the disc target, its norm and the numeric
         // choices are set.
         o.TargetType = ttDVD, o.NormType = ntPAL, o.FrameSize = "704*480", o.FrameRate = "29.97";
         o.VideoBitrate = 1'200'000, o.AudioBitrate = 128'000, o.AudioSampleRate = 44100;
       }},
      {"13 VCD", 4, 13, {4, 2, 9, 10, 4, 0},
       [](TOutputOptions& o) {
         o.TargetType = ttVCD, o.NormType = ntPAL, o.FrameSize = "320*240", o.FrameRate = "25.00";
         o.VideoBitrate = 528'000, o.AudioBitrate = 128'000, o.AudioSampleRate = 44100;
       }},
      {"2900 MP3: no video", 17, 0, {0, 0, 0, 13, 5, 0},
       [](TOutputOptions& o) {
         o.AudioCodec = "libmp3lame", o.FileExt = ".mp3", o.DisableVideo = true;
         o.AudioBitrate = 192'000, o.AudioChannels = 2, o.AudioSampleRate = 48000;
       }},
      {"4000 H.265 at the high quality level keeps every audio track", 20, 0, {0, 0, 0, 2, 0, 0},
       [](TOutputOptions& o) {
         o.VideoCodec = "libx265", o.AudioCodec = "aac", o.FileExt = ".mp4", o.VideoTag = "hvc1";
         // With the second position at 0, quality 22 is expected and no bitrate. The next case
         // sets that position to 5 and expects 1'000'000 bits per second and no quality.
         o.VideoQuality = 22, o.AudioBitrate = 160'000, o.AudioChannels = 2, o.KeepAllAudio = true;
         o.VideoCodecOptions = "preset=medium:pixel_format=yuv420p:x265-params=log-level=error";
         o.FormatOptions = "movflags=+faststart";
       }},
      {"4000 with a bitrate instead", 20, 0, {0, 5, 0, 2, 0, 0},
       [](TOutputOptions& o) {
         o.VideoCodec = "libx265", o.AudioCodec = "aac", o.FileExt = ".mp4", o.VideoTag = "hvc1";
         o.VideoBitrate = 1'000'000, o.AudioBitrate = 160'000, o.AudioChannels = 2, o.KeepAllAudio = true;
         o.VideoCodecOptions = "preset=medium:pixel_format=yuv420p:x265-params=log-level=error";
         o.FormatOptions = "movflags=+faststart";
       }},
      {"4201 MKV stream copy", 22, 1, {0, 0, 0, 0, 0, 0},
       [](TOutputOptions& o) { o.CopyVideo = true, o.CopyAudio = true, o.FileExt = ".mkv", o.KeepAllAudio = true; }},
      {"206 WMV: the name says .wmv, the container is ASF", 0, 6, {3, 2, 2, 10, 5, 0},
       [](TOutputOptions& o) {
         // The expected extension is .asf, even though the case name says .wmv.
         o.VideoCodec = "wmv2", o.AudioCodec = "wmav2", o.FileExt = ".asf", o.FrameSize = "1280*1024";
         o.FrameRate = "29.97", o.VideoBitrate = 1'600'000, o.AudioBitrate = 128'000, o.AudioChannels = 2;
         o.AudioSampleRate = 48000;
       }},
  };
  // Each expectation starts from a default TOutputOptions with AudioVolume 256, and then the
  // case's lambda adds its own fields. Streaming c.what names the case that fails.
  for (const Case& c : cases) {
    TOutputOptions expected;
    expected.AudioVolume = 256;
    c.expected(expected);
    EXPECT_EQ(outputOptionsFor(jobWith(c.category, c.preset, c.positions)), expected) << c.what;
  }
}

TEST(JobOptions, PartAndTracksGoToTheEngine) {
  Job job = jobWith(0, 2, {2, 1, 2, 13, 5, 0});
  // ClipRange holds start and length in microseconds, and both pass unchanged to TimeStart and
  // TimeLength.
  job.part = ClipRange{5'000'000, 20'000'000};
  // The listed audio tracks keep their given order in the text (2 then 1 gives "2,1"). A None
  // subtitle list becomes "none", and the third member becomes BurnSubtitle.
  job.trackChoice = {TrackList{TrackList::Listed, {2, 1}}, TrackList{TrackList::None, {}}, 1};
  const TOutputOptions o = outputOptionsFor(job);
  EXPECT_EQ(o.TimeStart, 5'000'000);
  EXPECT_EQ(o.TimeLength, 20'000'000);
  EXPECT_EQ(o.AudioTracks, "2,1");
  EXPECT_EQ(o.SubtitleTracks, "none");
  EXPECT_EQ(o.BurnSubtitle, 1);

  // A job with no part and no track choice leaves TimeStart at kNoTimestamp and sends an empty
  // audio-track list.
  const Job whole = jobWith(0, 2, {2, 1, 2, 13, 5, 0});
  EXPECT_EQ(outputOptionsFor(whole).TimeStart, kNoTimestamp);
  EXPECT_EQ(outputOptionsFor(whole).AudioTracks, "");
}

// The columns the list shows are the job's; the saved entry keeps its choices.
TEST(JobRowView, ShowsTheJobAndSavesItsChoices) {
  Job job = jobWith(0, 2, {2, 1, 2, 13, 5, 0});
  // taskId 6 appears as "7" in the task-number column. The progress and position columns take the
  // first and third members of progress.
  job.taskId = 6;
  job.estimate = 2 * 1024 * 1024;
  job.progress = {"37%", "25", "00:00:10", "1.00MB"};
  JobRow row = jobRow(job);
  const std::pair<int, std::string> shown[] = {
      {kColInput, "/in/film.mkv"}, {kColDuration, "00:01:30"}, {kColOutputName, "film.mp4"},
      {kColProgress, "37%"},       {kColPosition, "00:00:10"}, {kColTaskNumber, "7"},
      {kColPresetKey, "102"},      {kColChoiceCode, advancedChoiceCode(job.positions)},
  };
  for (const auto& [column, text] : shown) EXPECT_EQ(row[column], text) << column;
  // The test checks only that the estimated size shows something, not its format.
  EXPECT_FALSE(row[kColEstimatedSize].empty());

  // A part shows its own length.
  job.part = ClipRange{30'000'000, 15'000'000};
  job.trackChoice.burnSubtitle = 2;
  // With a part set, the duration column shows the part's length (15'000'000 µs as 00:00:15)
  // instead of the input's 90 s. The row gives back the same ClipRange and track choice.
  row = jobRow(job);
  EXPECT_EQ(row[kColDuration], "00:00:15");
  EXPECT_EQ(clipRangeOf(row), job.part);
  EXPECT_EQ(trackChoiceOf(row), job.trackChoice);

  // The saved entry turns category 0 and preset 2 into number 202 and keeps the part as
  // microsecond start and length fields.
  const QueuedRow saved = queuedRowOf(job);
  EXPECT_EQ(saved.inputPath, job.input);
  EXPECT_EQ(saved.presetNumber, 202);
  EXPECT_EQ(saved.advanced, job.positions);
  EXPECT_EQ(saved.clipStartUs, 30'000'000);
  EXPECT_EQ(saved.clipLengthUs, 15'000'000);
  EXPECT_EQ(saved.burnSubtitle, 2);
}

}  // namespace
}  // namespace vantoro
