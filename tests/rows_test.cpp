// What the job list shows of a job, and what choosing a preset or an entry
// does to it, through the session's verbs.

#include <gtest/gtest.h>

#include "catalogue.h"
#include "fake_engine.h"
#include "job_session.h"
#include "rules.h"

namespace vantoro::testing {
namespace {

// Files the fake engine opens as 61.5 s long and 1.5 MB big, written to "/out".
class Rows : public ::testing::Test {
 protected:
  Rows() {
    engine.durationUs = 61'500'000;
    engine.fileSize = 1572864;
    BatchSettings settings;
    settings.outputFolder = "/out";
    session.setSettings(settings);
    session.setFileExists([](const std::string&) { return false; });
  }
  // The new job's row, with the entries given (else the preset's own).
  JobRow add(const std::string& input, int categoryIndex, int presetIndex,
             std::optional<AdvancedPositions> positions = {}) {
    AdvancedLists lists = advancedListsFor(presetNumber(categoryIndex, presetIndex));
    if (positions) selectPositions(lists, *positions);
    EXPECT_FALSE(session.add(input, {categoryIndex, presetIndex, selectedPositions(lists)}, [](const std::string&) {}));
    return row();
  }
  JobRow row() const { return jobRow(session.job(session.size() - 1)); }
  // A preset chosen for the last job, its lists at the preset's own entries.
  JobRow choose(int categoryIndex, int presetIndex) {
    const AdvancedLists lists = advancedListsFor(presetNumber(categoryIndex, presetIndex));
    EXPECT_TRUE(session.setPreset(session.size() - 1, {categoryIndex, presetIndex, selectedPositions(lists)}));
    return row();
  }
  // The entry of `slot` that shows `text`, chosen for the last job.
  JobRow pick(AdvancedSlot slot, const std::string& text) {
    const Job& job = session.job(session.size() - 1);
    const AdvancedList list =
        advancedListsFor(presetNumber(job.categoryIndex, job.presetIndex))[static_cast<int>(slot)];
    int position = -1;
    for (size_t i = 0; i < list.items.size(); ++i)
      if (list.items[i] == text) position = static_cast<int>(i);
    EXPECT_GE(position, 0) << text;
    EXPECT_TRUE(session.setAdvancedChoice(session.size() - 1, slot, position));
    return row();
  }

  QueueLoop loop;
  FakeEngine engine{loop};
  JobSession session{engine, loop, {}};
};

TEST_F(Rows, ColumnsOfANewRow) {
  const JobRow row = add("/in/clip.mkv", 0, 2, AdvancedPositions{0, 0, 0, 0, 0, 0});
  EXPECT_EQ(row[kColInput], "/in/clip.mkv");
  EXPECT_EQ(row[kColDuration], "00:01:01");
  EXPECT_EQ(row[kColSize], "1.5MB");
  EXPECT_EQ(row[kColOutputName], "clip.mp4");
  EXPECT_EQ(row[kColTaskNumber], std::to_string(session.job(0).taskId + 1));
  EXPECT_EQ(row[kColPresetKey], "102");
  EXPECT_EQ(row[kColChoiceCode], "000000000000");
  EXPECT_EQ(row[kColVideoCodec], "libx264");
  EXPECT_EQ(row[kColAudioCodec], "libmp3lame");
  EXPECT_EQ(row[kColChannels], "2");
  EXPECT_EQ(row[kColFileExt], ".mp4");
  EXPECT_EQ(row[kColFrameSize], "");  // "保持原分辨率" at position 0
  EXPECT_EQ(row[kColVideoBitrate], "816000");
  EXPECT_EQ(row[kColFrameRate], "");
  EXPECT_EQ(row[kColAudioBitrate], "16000");
  EXPECT_EQ(row[kColSampleRate], "11025");
  EXPECT_EQ(row[kColDisableVideo], "False");
  for (int c : {kColProgress, kColFps, kColPosition, kColOutputSize}) EXPECT_EQ(row[c], "");

  // R2: 28 sizes.
  EXPECT_EQ(add("/in/clip.mkv", 4, 0, AdvancedPositions{11, 0, 0, 0, 0, 0})[kColChoiceCode].substr(0, 2), "11");
}

TEST_F(Rows, AudioAndDiscPresetRows) {
  JobRow row = add("/in/a.wav", 17, 0);
  EXPECT_EQ(row[kColDisableVideo], "True");
  for (int c : {kColVideoCodec, kColVideoTag, kColFrameSize, kColFrameRate, kColAspect}) EXPECT_EQ(row[c], "") << c;
  EXPECT_EQ(row[kColVideoBitrate], "-1");
  EXPECT_EQ(row[kColAudioBitrate], "192000");
  EXPECT_EQ(row[kColOutputName], "a.mp3");

  row = add("/in/a.avi", 4, 11);
  EXPECT_EQ(row[kColTargetType], "dvd");
  EXPECT_EQ(row[kColNormType], "PAL");
  EXPECT_EQ(row[kColOutputName], "a.mpg");
  EXPECT_EQ(row[kColFrameSize], "704*480");
}

// A row converts with what is shown: the advanced entries as the lists
// preselect them, not the preset table's own values.
TEST_F(Rows, ARowHoldsTheValuesShown) {
  struct Case {
    int category;
    int preset;
    const char* frameRate;
    const char* videoBitrate;
    const char* size;
  };
  const Case cases[] = {
      {0, 0, "29.97", "1600000", "1280*720"},  // preset 200: table says 25
      {0, 2, "29.97", "1200000", "1280*720"},  // preset 202: table says 1600000
  };
  for (const Case& c : cases) {
    for (const JobRow& row : {add("/in/clip.avi", c.category, c.preset), choose(c.category, c.preset)}) {
      EXPECT_EQ(row[kColFrameRate], c.frameRate);
      EXPECT_EQ(row[kColVideoBitrate], c.videoBitrate);
      EXPECT_EQ(row[kColFrameSize], c.size);
      EXPECT_EQ(row[kColSampleRate], "48000");
    }
  }
}

TEST_F(Rows, APresetChangesOnlyWhatItOwns) {
  add("/in/song.mp3", 0, 0);
  struct Case {
    int category;
    int preset;
    const char* name;
    const char* key;
    const char* fileExt;
  };
  const Case cases[] = {
      {19, 10, "song.flac", "2010", ".flac"},
      {4, 14, "song.rm", "514", ""},
      {19, 6, "song.ra", "2006", ".rm"},
      {17, 3, "song.mp3", "1803", ".mp3"},
      {0, 6, "song.wmv", "106", ".asf"},
      {8, 0, "song.avi", "900", ".avi"},  // 3300: its title says MP4, but it writes AVI
  };
  for (const Case& c : cases) {
    const JobRow row = choose(c.category, c.preset);
    EXPECT_EQ(row[kColOutputName], c.name);
    EXPECT_EQ(row[kColPresetKey], c.key);
    EXPECT_EQ(row[kColFileExt], c.fileExt);
    EXPECT_EQ(row[kColInput], "/in/song.mp3");
  }
  ASSERT_EQ(session.rename(0, "clip").result, RenameOutcome::Result::Renamed);
  EXPECT_EQ(choose(4, 1)[kColOutputName], "clip.mp4");
  // An audio preset on a video row clears the video columns.
  const JobRow row = choose(17, 0);
  EXPECT_EQ(row[kColDisableVideo], "True");
  for (int c : {kColVideoCodec, kColVideoTag, kColFrameSize, kColFrameRate, kColAspect}) EXPECT_EQ(row[c], "") << c;
  EXPECT_EQ(row[kColVideoBitrate], "-1");  // "无视频": the engine's own
}

TEST_F(Rows, AnEntryChangesOnePairAndOneValue) {
  const JobRow before = add("/in/a.avi", 0, 0);
  JobRow row = pick(AdvancedSlot::Resolution, "2560*1600");
  EXPECT_EQ(row[kColChoiceCode].substr(0, 2), "10");
  EXPECT_EQ(row[kColChoiceCode].substr(2), before[kColChoiceCode].substr(2));
  EXPECT_EQ(row[kColFrameSize], "2560*1600");

  row = pick(AdvancedSlot::AudioBitrate, "56 kbps");
  EXPECT_EQ(row[kColAudioBitrate], "56000");
  row = pick(AdvancedSlot::Aspect, "宽屏视频37:20模式");
  EXPECT_EQ(row[kColAspect], "37:20");
  row = pick(AdvancedSlot::FrameRate, "25.00");
  EXPECT_EQ(row[kColFrameRate], "25.00");
  EXPECT_EQ(row[kColChoiceCode], advancedChoiceCode(session.job(0).positions));
}

TEST(PresetFields, ResetAndLoad) {
  Job job;
  job.input = "/in/x.avi";
  job.categoryIndex = 4;
  job.presetIndex = 13;  // VCD
  job.positions = selectedPositions(advancedListsFor(13));
  job.outputName = "x.mpg";
  CurrentSettings fields = jobSettings(job);
  EXPECT_EQ(fields.Video_AddFileName, "/in/x.avi");
  EXPECT_EQ(fields.Video_VideoCodec, "");
  EXPECT_EQ(fields.Video_VideoFilters, "");
  EXPECT_EQ(fields.Video_TargetType, "vcd");
  EXPECT_EQ(fields.Video_VideoBitrate, 528000);
  EXPECT_EQ(fields.Video_AudioVolume, "256");
  EXPECT_EQ(fields.Video_OutPutFileName, "x.mpg");

  job.categoryIndex = 25;  // no such category: the reset fields
  fields = jobSettings(job);
  EXPECT_EQ(fields.Video_TargetType, "");
  EXPECT_EQ(fields.Video_VideoBitrate, -1);
}

TEST_F(Rows, QualityOptionsAndStreamCopyOfTheLaterPresets) {
  const int hevc = 20, remux = 22;  // category indexes of 高效视频 and 无损换封装
  JobRow row = add("/in/film.mkv", hevc, 0);
  EXPECT_EQ(row[kColOutputName], "film.mp4");
  EXPECT_EQ(row[kColPresetKey], "2100");
  EXPECT_EQ(row[kColVideoCodec], "libx265");
  EXPECT_EQ(row[kColVideoTag], "hvc1");
  EXPECT_EQ(row[kColVideoBitrate], "-1");
  EXPECT_EQ(row[kColVideoQuality], "medium");
  EXPECT_EQ(row[kColVideoOptions], "preset=medium:pixel_format=yuv420p:x265-params=log-level=error");
  EXPECT_EQ(row[kColFormatOptions], "movflags=+faststart");
  EXPECT_EQ(outputOptionsFor(session.job(0)).AudioSampleRate, -1);  // "保持原采样率": the input's

  // A kbps entry replaces the quality, and back.
  row = pick(AdvancedSlot::VideoBitrate, "1000 kbps");
  EXPECT_EQ(row[kColVideoBitrate], "1000000");
  EXPECT_EQ(row[kColVideoQuality], "");
  EXPECT_TRUE(session.setAdvancedChoice(0, AdvancedSlot::VideoBitrate, 0));
  row = jobRow(session.job(0));
  EXPECT_EQ(row[kColVideoBitrate], "-1");
  EXPECT_EQ(row[kColVideoQuality], "high");

  // Stream copy, then a classic preset, which clears the later columns.
  row = choose(remux, 1);
  EXPECT_EQ(row[kColOutputName], "film.mkv");
  EXPECT_EQ(row[kColVideoCodec], "copy");
  EXPECT_EQ(row[kColAudioCodec], "copy");
  EXPECT_EQ(row[kColVideoQuality], "");
  EXPECT_EQ(row[kColFormatOptions], "");
  row = choose(0, 2);
  for (int c : {kColVideoQuality, kColVideoOptions, kColFormatOptions}) EXPECT_EQ(row[c], "") << c;

  // What a new job hands the engine.
  add("/in/film.mkv", remux, 0);
  TOutputOptions o = outputOptionsFor(session.job(1));
  EXPECT_TRUE(o.CopyVideo);
  EXPECT_TRUE(o.CopyAudio);
  EXPECT_EQ(o.VideoCodec, "");
  EXPECT_EQ(o.FormatOptions, "movflags=+faststart");
  row = add("/in/film.mkv", hevc, 4);
  o = outputOptionsFor(session.job(2));
  EXPECT_EQ(o.VideoCodec, "libvpx-vp9");
  EXPECT_EQ(o.VideoQuality, 33);
  EXPECT_EQ(o.VideoBitrate, -1);
  EXPECT_EQ(o.AudioSampleRate, 48000);
  EXPECT_EQ(row[kColOutputName], "film.webm");
  EXPECT_EQ(engine.tasks().back().outputFile, "/out/film.webm");
}

}  // namespace
}  // namespace vantoro::testing
