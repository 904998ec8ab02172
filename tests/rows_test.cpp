#include <gtest/gtest.h>

#include "catalogue.h"
#include "preset_apply.h"
#include "row_building.h"
#include "task_records.h"
#include "rules.h"

using namespace vantoro;

namespace {

const OutputNaming kNoFiles{"/out", false, [](const std::string&) { return false; }};

// A row as the add flow makes it: fields from the preset and the lists shown,
// engine records from the fields, then the row.
JobRow addRow(const std::string& input, int categoryIndex, int presetIndex, const AdvancedLists& lists,
              CurrentSettings& fields, int taskId = 0) {
  prepareNewRowFields(fields, input, categoryIndex, presetIndex, lists, kNoFiles);
  TInputOptions in;
  in.FileName = input;
  TOutputOptions out = outputOptionsFromFields(fields);
  out.FileName = fields.Video_OutPutFileName;
  return buildJobRow({in, out, 61'500'000, 1572864, taskId, categoryIndex, presetIndex, selectedPositions(lists),
                      fields});
}

}  // namespace

TEST(OutputOptionsFromFields, Rules) {
  CurrentSettings f;
  TOutputOptions o = outputOptionsFromFields(f);
  EXPECT_EQ(o.AudioVolume, 256);
  EXPECT_EQ(o.VideoBitrate, -1);
  EXPECT_EQ(o.TargetType, ttIgnore);
  EXPECT_EQ(o.NormType, ntAuto);

  f.Video_VideoCodec = "libx264";
  f.Video_AudioCodec = "AUTO";
  f.Video_AudioSampleRate = "AUTO";
  f.Video_AudioBitrate = -1000;
  f.Video_VideoBitrate = -1000;
  f.Video_TargetType = "svcd";
  f.Video_NormType = "PAL";
  f.Video_AudioChannels = "2";
  f.Video_VideoTag = "XVID";
  f.Video_FileExt = ".mp4";
  o = outputOptionsFromFields(f);
  EXPECT_EQ(o.VideoCodec, "libx264");
  EXPECT_EQ(o.VideoPreset, "libx264-default");
  EXPECT_EQ(o.AudioCodec, "");
  EXPECT_EQ(o.AudioSampleRate, -1);
  EXPECT_EQ(o.AudioBitrate, -1);
  EXPECT_EQ(o.VideoBitrate, -1);
  EXPECT_EQ(o.TargetType, ttSVCD);
  EXPECT_EQ(o.NormType, ntPAL);
  EXPECT_EQ(o.AudioChannels, 2);
  EXPECT_EQ(o.VideoTag, "XVID");
  EXPECT_EQ(o.FileExt, "");  // the container comes from the output name at this point

  f.Video_VideoCodec = "mpeg4";
  f.Video_AudioBitrate = -2000;
  f.Video_TargetType = "SVCD";
  f.Video_NormType = "pal";
  o = outputOptionsFromFields(f);
  EXPECT_EQ(o.VideoPreset, "");
  EXPECT_EQ(o.AudioBitrate, -1);
  EXPECT_EQ(o.TargetType, ttIgnore);
  EXPECT_EQ(o.NormType, ntAuto);
}

TEST(RowBuilding, ColumnsOfANewRow) {
  CurrentSettings fields;
  AdvancedLists lists = advancedListsFor(presetNumber(0, 2));
  selectPositions(lists, {0, 0, 0, 0, 0, 0});
  const JobRow row = addRow("/in/clip.mkv", 0, 2, lists, fields, 4);
  EXPECT_EQ(row[kColInput], "/in/clip.mkv");
  EXPECT_EQ(row[kColDuration], "00:01:01");
  EXPECT_EQ(row[kColSize], "1.5MB");
  EXPECT_EQ(row[kColOutputName], "clip.mp4");
  EXPECT_EQ(row[kColTaskNumber], "5");
  EXPECT_EQ(row[kColPresetKey], "102");
  EXPECT_EQ(row[kColChoiceCode], "000000000000");
  EXPECT_EQ(row[kColVideoCodec], "libx264");
  EXPECT_EQ(row[kColAudioCodec], "libmp3lame");
  EXPECT_EQ(row[kColChannels], "2");
  EXPECT_EQ(row[kColFileExt], "");
  EXPECT_EQ(row[kColFrameSize], "");  // "保持原分辨率" at position 0
  EXPECT_EQ(row[kColVideoBitrate], "816000");
  EXPECT_EQ(row[kColFrameRate], "");
  EXPECT_EQ(row[kColAudioBitrate], "16000");
  EXPECT_EQ(row[kColSampleRate], "11025");
  EXPECT_EQ(row[kColDisableVideo], "False");
  for (int c : {kColProgress, kColFps, kColPosition, kColOutputSize}) EXPECT_EQ(row[c], "");

  AdvancedLists r2 = advancedListsFor(presetNumber(4, 0));  // R2: 28 sizes
  selectPositions(r2, {11, 0, 0, 0, 0, 0});
  EXPECT_EQ(addRow("/in/clip.mkv", 4, 0, r2, fields)[kColChoiceCode].substr(0, 2), "11");
}

TEST(RowBuilding, AudioPresetRow) {
  CurrentSettings fields;
  const JobRow row = addRow("/in/a.wav", 17, 0, advancedListsFor(2900), fields);
  EXPECT_EQ(row[kColDisableVideo], "True");
  for (int c : {kColVideoCodec, kColVideoTag, kColFrameSize, kColFrameRate, kColAspect}) EXPECT_EQ(row[c], "") << c;
  EXPECT_EQ(row[kColVideoBitrate], "-1");
  EXPECT_EQ(row[kColAudioBitrate], "192000");
  EXPECT_EQ(row[kColOutputName], "a.mp3");
}

TEST(RowBuilding, DiscPresetRow) {
  CurrentSettings fields;
  const JobRow row = addRow("/in/a.avi", 4, 11, advancedListsFor(11), fields);
  EXPECT_EQ(row[kColTargetType], "dvd");
  EXPECT_EQ(row[kColNormType], "PAL");
  EXPECT_EQ(row[kColOutputName], "a.mpg");
  EXPECT_EQ(row[kColFrameSize], "704*480");
}

// A row converts with what is shown: after a preset is applied to a selected
// row, columns 16-21 hold the advanced choices as shown, not the preset table's.
TEST(PresetOnRow, RowHoldsTheValuesShown) {
  struct Case { int category; int preset; const char* frameRate; const char* videoBitrate; const char* size; };
  const Case cases[] = {
      {0, 0, "29.97", "1600000", "1280*720"},  // preset 200: table says 25
      {0, 2, "29.97", "1200000", "1280*720"},  // preset 202: table says 1600000
  };
  for (const Case& c : cases) {
    CurrentSettings fields;
    const AdvancedLists lists = advancedListsFor(presetNumber(c.category, c.preset));
    JobRow row = addRow("/in/clip.avi", c.category, c.preset, lists, fields);
    EXPECT_EQ(row[kColFrameRate], c.frameRate);
    EXPECT_EQ(row[kColVideoBitrate], c.videoBitrate);
    applyPresetToRow(row, fields, c.category, c.preset, lists, kNoFiles);
    EXPECT_EQ(row[kColFrameRate], c.frameRate);
    EXPECT_EQ(row[kColVideoBitrate], c.videoBitrate);
    EXPECT_EQ(row[kColFrameSize], c.size);
    EXPECT_EQ(row[kColSampleRate], "48000");
    EXPECT_EQ(row[kColChoiceCode], advancedChoiceCode(selectedPositions(lists)));
  }
}

TEST(PresetOnRow, ChangesOnlyWhatAPresetOwns) {
  CurrentSettings fields;
  JobRow row = addRow("/in/song.mp3", 0, 0, advancedListsFor(200), fields);
  row[kColProgress] = "100%";
  struct Case { int category; int preset; const char* name; const char* key; const char* fileExt; };
  const Case cases[] = {
      {19, 10, "song.flac", "2010", ".flac"}, {4, 14, "song.rm", "514", ""},
      {19, 6, "song.ra", "2006", ".rm"},      {17, 3, "song.mp3", "1803", ".mp3"},
      {0, 6, "song.wmv", "106", ".asf"},
      {8, 0, "song.avi", "900", ".avi"},  // 3300: its title says MP4, but it writes AVI
  };
  for (const Case& c : cases) {
    const AdvancedLists lists = advancedListsFor(presetNumber(c.category, c.preset));
    applyPresetToRow(row, fields, c.category, c.preset, lists, kNoFiles);
    EXPECT_EQ(row[kColOutputName], c.name);
    EXPECT_EQ(row[kColPresetKey], c.key);
    EXPECT_EQ(row[kColFileExt], c.fileExt);
    EXPECT_EQ(row[kColInput], "/in/song.mp3");
    EXPECT_EQ(row[kColProgress], "100%");
  }
  row[kColOutputName] = "clip";
  applyPresetToRow(row, fields, 4, 1, advancedListsFor(1), kNoFiles);
  EXPECT_EQ(row[kColOutputName], "clip.mp4");
  // An audio preset on a video row clears the video columns.
  applyPresetToRow(row, fields, 17, 0, advancedListsFor(2900), kNoFiles);
  EXPECT_EQ(row[kColDisableVideo], "True");
  for (int c : {kColVideoCodec, kColVideoTag, kColFrameSize, kColFrameRate, kColAspect}) EXPECT_EQ(row[c], "") << c;
  EXPECT_EQ(row[kColVideoBitrate], "-1000");  // "无视频" as shown
}

TEST(AdvancedOnRow, OnePairAndOneColumn) {
  CurrentSettings fields;
  AdvancedLists lists = advancedListsFor(200);
  JobRow row = addRow("/in/a.avi", 0, 0, lists, fields);
  const JobRow before = row;

  lists[0].selected = 11 - 1;  // R1 has 11 entries; position 10 is "2560*1600"
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::Resolution, lists[0]);
  EXPECT_EQ(row[kColChoiceCode].substr(0, 2), "10");
  EXPECT_EQ(row[kColChoiceCode].substr(2), before[kColChoiceCode].substr(2));
  EXPECT_EQ(row[kColFrameSize], "2560*1600");
  EXPECT_EQ(fields.Video_FrameSize, "2560*1600");

  lists[0].selected = 3;
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::Resolution, lists[0]);
  EXPECT_EQ(row[kColChoiceCode].substr(0, 2), "03");

  AdvancedList audio{{"12.2 kbps", "128 kbps"}, 0, true};
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::AudioBitrate, audio);
  EXPECT_EQ(row[kColAudioBitrate], "12200");
  EXPECT_EQ(fields.Video_AudioBitrate, 12200);
  EXPECT_EQ(row[kColChoiceCode].substr(4, 2), "00");

  AdvancedList noVideo{{"无视频"}, 0, false};
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::VideoBitrate, noVideo);
  EXPECT_EQ(row[kColVideoBitrate], "-1000");

  AdvancedList aspect{{"保持原视频模式", "普通视频4:3模式", "宽屏视频16:9模式", "宽屏视频37:20模式"}, 3, true};
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::Aspect, aspect);
  EXPECT_EQ(row[kColAspect], "37:20");
  EXPECT_EQ(row[kColChoiceCode].substr(6, 2), "03");

  AdvancedList rate{{"保持原帧速率", "25.00"}, 1, true};
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::FrameRate, rate);
  EXPECT_EQ(row[kColFrameRate], "25.00");
  EXPECT_EQ(row[kColChoiceCode].substr(8, 2), "01");
}

TEST(PresetFields, ResetAndLoad) {
  CurrentSettings fields;
  fields.Video_AddFileName = "/in/x.avi";
  fields.Video_VideoCodec = "stale";
  fields.Video_VideoFilters = "stale";
  applyPresetToFields(fields, 4, 13, kNoFiles);  // VCD
  EXPECT_EQ(fields.Video_AddFileName, "/in/x.avi");
  EXPECT_EQ(fields.Video_VideoCodec, "");
  EXPECT_EQ(fields.Video_VideoFilters, "");
  EXPECT_EQ(fields.Video_TargetType, "vcd");
  EXPECT_EQ(fields.Video_VideoBitrate, -1000);
  EXPECT_EQ(fields.Video_AudioVolume, "256");
  EXPECT_EQ(fields.Video_OutPutFileName, joinOutputPath("/out", "x.mpg"));

  applyPresetToFields(fields, 25, 0, kNoFiles);  // no such category: reset only
  EXPECT_EQ(fields.Video_TargetType, "");
  EXPECT_EQ(fields.Video_OutPutFileName, "");
}

TEST(LaterPresetsOnRow, QualityOptionsAndStreamCopyTravelThroughTheRow) {
  CurrentSettings fields;
  const int hevc = 20, remux = 22;  // category indexes of 高效视频 and 无损换封装
  AdvancedLists lists = advancedListsFor(4000);
  JobRow row = addRow("/in/film.mkv", hevc, 0, lists, fields);
  EXPECT_EQ(row[kColOutputName], "film.mp4");
  EXPECT_EQ(row[kColPresetKey], "2100");
  EXPECT_EQ(row[kColVideoCodec], "libx265");
  EXPECT_EQ(row[kColVideoTag], "hvc1");
  EXPECT_EQ(row[kColVideoBitrate], "-1");
  EXPECT_EQ(row[kColVideoQuality], "medium");
  EXPECT_EQ(row[kColVideoOptions], "preset=medium:pixel_format=yuv420p:x265-params=log-level=error");
  EXPECT_EQ(row[kColFormatOptions], "movflags=+faststart");
  EXPECT_EQ(outputOptionsFromRow(row).AudioSampleRate, -1);  // "保持原采样率": the input's

  // A kbps entry replaces the quality, and back.
  lists[1].selected = 5;
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::VideoBitrate, lists[1]);
  EXPECT_EQ(row[kColVideoBitrate], "1000000");
  EXPECT_EQ(row[kColVideoQuality], "");
  lists[1].selected = 0;
  applyAdvancedChoiceToRow(row, fields, AdvancedSlot::VideoBitrate, lists[1]);
  EXPECT_EQ(row[kColVideoBitrate], "-1");
  EXPECT_EQ(row[kColVideoQuality], "high");

  // Stream copy, then a classic preset, which clears the later columns.
  applyPresetToRow(row, fields, remux, 1, advancedListsFor(4201), kNoFiles);
  EXPECT_EQ(row[kColOutputName], "film.mkv");
  EXPECT_EQ(row[kColVideoCodec], "copy");
  EXPECT_EQ(row[kColAudioCodec], "copy");
  EXPECT_EQ(row[kColVideoBitrate], "-1000");
  EXPECT_EQ(row[kColAudioBitrate], "-1000");
  EXPECT_EQ(row[kColVideoQuality], "");
  EXPECT_EQ(row[kColFormatOptions], "");
  applyPresetToRow(row, fields, 0, 2, advancedListsFor(202), kNoFiles);
  for (int c : {kColVideoQuality, kColVideoOptions, kColFormatOptions}) EXPECT_EQ(row[c], "") << c;

  // The records of a new row, as the add flow hands them to the engine.
  prepareNewRowFields(fields, "/in/film.mkv", remux, 0, advancedListsFor(4200), kNoFiles);
  TOutputOptions o = outputOptionsFromFields(fields);
  EXPECT_TRUE(o.CopyVideo);
  EXPECT_TRUE(o.CopyAudio);
  EXPECT_EQ(o.VideoCodec, "");
  EXPECT_EQ(o.FormatOptions, "movflags=+faststart");
  prepareNewRowFields(fields, "/in/film.mkv", hevc, 4, advancedListsFor(4004), kNoFiles);
  o = outputOptionsFromFields(fields);
  EXPECT_EQ(o.VideoCodec, "libvpx-vp9");
  EXPECT_EQ(o.VideoQuality, 33);
  EXPECT_EQ(o.VideoBitrate, -1);
  EXPECT_EQ(o.AudioSampleRate, 48000);
  EXPECT_EQ(fields.Video_OutPutFileName, joinOutputPath("/out", "film.webm"));
}
