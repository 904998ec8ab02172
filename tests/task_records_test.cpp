/*
 * Pins down how a job row (column index to text) becomes the engine's input and output option
 * records through inputOptionsFromRow and outputOptionsFromRow. Each test fills only the columns
 * it is about, converts the row and checks the resulting fields, so whatever is not set shows the
 * default the conversion falls back to. The table-driven tests run each case under SCOPED_TRACE,
 * so a failure names the column and text that caused it. Together they fix case-sensitive
 * keywords, the sentinel values for unset numbers, and the rules that depend on the chosen video
 * codec.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "task_records.h"

using namespace vantoro;

namespace {
// Builds a row holding only the given cells, assigned through row[column]. A later pair for the
// same column overwrites an earlier one.
JobRow rowWith(std::initializer_list<std::pair<int, const char*>> cells) {
  JobRow row;
  for (auto [column, text] : cells) row[column] = text;
  return row;
}
}  // namespace

// Only the input column is set, so this fixes what an otherwise empty row gives. The name passes
// through unchanged, spaces included, the format stays empty, the start is kNoTimestamp and
// ProgramID is -1.
TEST(TaskRecords, InputFromColumnZero) {
  const TInputOptions in = inputOptionsFromRow(rowWith({{kColInput, "/in/a b.mkv"}}));
  EXPECT_EQ(in.FileName, "/in/a b.mkv");
  EXPECT_EQ(in.FileFormat, "");
  EXPECT_EQ(in.TimeStart, kNoTimestamp);
  EXPECT_EQ(in.ProgramID, -1);
}

// The preset and tag depend on the codec. With libx264 a preset named after the codec is filled in
// and the DX50 tag is dropped. With mpeg4 no preset is set and the tag is kept.
TEST(TaskRecords, OutputRules) {
  TOutputOptions o = outputOptionsFromRow(rowWith({{kColVideoCodec, "libx264"}, {kColVideoTag, "DX50"}}));
  EXPECT_EQ(o.VideoCodec, "libx264");
  EXPECT_EQ(o.VideoPreset, "libx264-default");
  EXPECT_EQ(o.VideoTag, "");
  o = outputOptionsFromRow(rowWith({{kColVideoCodec, "mpeg4"}, {kColVideoTag, "DX50"}}));
  EXPECT_EQ(o.VideoPreset, "");
  EXPECT_EQ(o.VideoTag, "DX50");

  // Each case sets one column on an empty row. Keywords are case-sensitive: "True" disables video
  // but "true" does not, "svcd" gives ttSVCD but "SVCD" gives ttIgnore, and "pal" falls back to
  // ntAuto. "AUTO" means unset. Audio bitrates of -2000 and -1000 both collapse to -1, while a
  // video bitrate of -1000 is kept as written and an empty one gives -1.
  struct Case { int column; const char* text; std::function<void(const TOutputOptions&)> check; };
  const Case cases[] = {
      {kColAudioCodec, "AUTO", [](auto& o) { EXPECT_EQ(o.AudioCodec, ""); }},
      {kColAudioCodec, "libmp3lame", [](auto& o) { EXPECT_EQ(o.AudioCodec, "libmp3lame"); }},
      {kColAudioBitrate, "-2000", [](auto& o) { EXPECT_EQ(o.AudioBitrate, -1); }},
      {kColAudioBitrate, "-1000", [](auto& o) { EXPECT_EQ(o.AudioBitrate, -1); }},
      {kColAudioBitrate, "128000", [](auto& o) { EXPECT_EQ(o.AudioBitrate, 128000); }},
      {kColSampleRate, "AUTO", [](auto& o) { EXPECT_EQ(o.AudioSampleRate, -1); }},
      {kColSampleRate, "44100", [](auto& o) { EXPECT_EQ(o.AudioSampleRate, 44100); }},
      {kColVideoBitrate, "-1000", [](auto& o) { EXPECT_EQ(o.VideoBitrate, -1000); }},
      {kColVideoBitrate, "", [](auto& o) { EXPECT_EQ(o.VideoBitrate, -1); }},
      {kColChannels, "-1", [](auto& o) { EXPECT_EQ(o.AudioChannels, -1); }},
      {kColChannels, "1", [](auto& o) { EXPECT_EQ(o.AudioChannels, 1); }},
      {kColDisableVideo, "True", [](auto& o) { EXPECT_TRUE(o.DisableVideo); }},
      {kColDisableVideo, "true", [](auto& o) { EXPECT_FALSE(o.DisableVideo); }},
      {kColDisableVideo, "False", [](auto& o) { EXPECT_FALSE(o.DisableVideo); }},
      {kColDisableVideo, "", [](auto& o) { EXPECT_FALSE(o.DisableVideo); }},
      {kColTargetType, "svcd", [](auto& o) { EXPECT_EQ(o.TargetType, ttSVCD); }},
      {kColTargetType, "SVCD", [](auto& o) { EXPECT_EQ(o.TargetType, ttIgnore); }},
      {kColTargetType, "vcd", [](auto& o) { EXPECT_EQ(o.TargetType, ttVCD); }},
      {kColTargetType, "dvd", [](auto& o) { EXPECT_EQ(o.TargetType, ttDVD); }},
      {kColNormType, "NTSC", [](auto& o) { EXPECT_EQ(o.NormType, ntNTSC); }},
      {kColNormType, "PAL", [](auto& o) { EXPECT_EQ(o.NormType, ntPAL); }},
      {kColNormType, "pal", [](auto& o) { EXPECT_EQ(o.NormType, ntAuto); }},
      {kColFileExt, ".asf", [](auto& o) { EXPECT_EQ(o.FileExt, ".asf"); }},
      {kColFrameSize, "320*240", [](auto& o) { EXPECT_EQ(o.FrameSize, "320*240"); }},
      {kColFrameRate, "29.97", [](auto& o) { EXPECT_EQ(o.FrameRate, "29.97"); }},
      {kColAspect, "16:9", [](auto& o) { EXPECT_EQ(o.FrameAspectRatio, "16:9"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " = '" + c.text + "'");
    c.check(outputOptionsFromRow(rowWith({{c.column, c.text}})));
  }
}

// Quality words map to numbers per codec: libx265 medium gives 26, libsvtav1 low gives 42, libx264
// high gives 20. mpeg4 has no scale, so its quality stays -1. An empty quality leaves the bitrate
// column in charge. Only lowercase "copy" sets stream copy and clears the codec name; "Copy" is
// kept as an ordinary codec. Option strings pass through unchanged.
TEST(TaskRecords, QualityOptionsAndStreamCopy) {
  struct Case { std::vector<std::pair<int, const char*>> cells; std::function<void(const TOutputOptions&)> check; };
  const Case cases[] = {
      {{{kColVideoCodec, "libx265"}, {kColVideoQuality, "medium"}},
       [](auto& o) { EXPECT_EQ(o.VideoQuality, 26); }},
      {{{kColVideoCodec, "libsvtav1"}, {kColVideoQuality, "low"}},
       [](auto& o) { EXPECT_EQ(o.VideoQuality, 42); }},
      {{{kColVideoCodec, "libx264"}, {kColVideoQuality, "high"}},
       [](auto& o) { EXPECT_EQ(o.VideoQuality, 20); EXPECT_EQ(o.VideoPreset, "libx264-default"); }},
      {{{kColVideoCodec, "libx264"}, {kColVideoQuality, ""}, {kColVideoBitrate, "2000000"}},
       [](auto& o) { EXPECT_EQ(o.VideoQuality, -1); EXPECT_EQ(o.VideoBitrate, 2000000); }},
      {{{kColVideoCodec, "mpeg4"}, {kColVideoQuality, "medium"}},  // no scale: not set
       [](auto& o) { EXPECT_EQ(o.VideoQuality, -1); }},
      {{{kColVideoCodec, "copy"}, {kColAudioCodec, "copy"}},
       [](auto& o) { EXPECT_TRUE(o.CopyVideo && o.CopyAudio); EXPECT_EQ(o.VideoCodec, ""); EXPECT_EQ(o.AudioCodec, ""); }},
      {{{kColVideoCodec, "Copy"}},
       [](auto& o) { EXPECT_FALSE(o.CopyVideo); EXPECT_EQ(o.VideoCodec, "Copy"); }},
      {{{kColVideoOptions, "preset=8:pixel_format=yuv420p"}, {kColFormatOptions, "movflags=+faststart"}},
       [](auto& o) { EXPECT_EQ(o.VideoCodecOptions, "preset=8:pixel_format=yuv420p"); EXPECT_EQ(o.FormatOptions, "movflags=+faststart"); }},
  };
  for (const Case& c : cases) {
    JobRow row;
    for (auto [column, text] : c.cells) row[column] = text;
    // Joins the codec and quality texts so a failing case can be told apart in the trace.
    SCOPED_TRACE(row[kColVideoCodec] + " " + row[kColVideoQuality]);
    c.check(outputOptionsFromRow(row));
  }
}

// An empty row must equal a default TOutputOptions except AudioVolume, which conversion sets to
// 256. Any new column rule must leave its field at the default when the column is absent, or this
// comparison fails.
TEST(TaskRecords, UnsetColumnsKeepEngineDefaults) {
  const TOutputOptions o = outputOptionsFromRow(JobRow{});
  TOutputOptions expected;
  expected.AudioVolume = 256;
  EXPECT_EQ(o, expected);
}
