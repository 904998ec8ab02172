/*
 * Checks the text rules behind the job list. These cover how shown list entries become encoder
 * values, how a format title yields its extension, and how the six advanced choices pack into a
 * twelve-digit code. They also cover how list positions form a preset key and how times, sizes and
 * progress become row text. Each case table is walked in a loop that tags a failure with its
 * input, so one bad entry does not hide the rest.
 */
#include <gtest/gtest.h>

#include <locale>

#include "progress_text.h"
#include "rules.h"
#include "text_formats.h"

using namespace vantoro;

TEST(AdvancedValues, TextLists) {
  // Entries that keep the input's setting or say there is no video give an empty string, while
  // numbers pass through and aspect entries give only their ratio, such as "宽屏视频16:9模式" giving
  // "16:9".
  struct Case { AdvancedSlot slot; const char* shown; const char* value; };
  const Case cases[] = {
      {AdvancedSlot::Resolution, "保持原分辨率", ""},     {AdvancedSlot::Resolution, "该格式无视频", ""},
      {AdvancedSlot::Resolution, "320*240", "320*240"},    {AdvancedSlot::FrameRate, "保持原帧速率", ""},
      {AdvancedSlot::FrameRate, "无视频", ""},             {AdvancedSlot::FrameRate, "29.97", "29.97"},
      {AdvancedSlot::FrameRate, "12", "12"},               {AdvancedSlot::SampleRate, "44100", "44100"},
      {AdvancedSlot::Aspect, "保持原视频模式", ""},        {AdvancedSlot::Aspect, "普通视频4:3模式", "4:3"},
      {AdvancedSlot::Aspect, "宽屏视频16:9模式", "16:9"},  {AdvancedSlot::Aspect, "宽屏视频37:20模式", "37:20"},
      {AdvancedSlot::Aspect, "宽屏视频47:20模式", "47:20"}, {AdvancedSlot::Aspect, "无视频", ""},
      {AdvancedSlot::SampleRate, "保持原采样率", ""},      {AdvancedSlot::SampleRate, "48000", "48000"},
  };
  for (const Case& c : cases) EXPECT_EQ(advancedTextValue(c.slot, c.shown), c.value) << c.shown;
}

TEST(AdvancedValues, Bitrates) {
  struct Case { AdvancedSlot slot; const char* shown; int32_t value; };
  // Values are bits per second: "12.2 kbps" gives 12.2 × 1000 = 12200. A number without the unit,
  // or a word in its place, gives -1. The -1000 entries hold only in their own slot, so "无视频" and
  // "无损" differ between video and audio.
  const Case cases[] = {
      {AdvancedSlot::VideoBitrate, "1200 kbps", 1200000}, {AdvancedSlot::VideoBitrate, "无视频", -1000},
      {AdvancedSlot::VideoBitrate, "8 kbps", 8000},       {AdvancedSlot::AudioBitrate, "128 kbps", 128000},
      {AdvancedSlot::AudioBitrate, "12.2 kbps", 12200},   {AdvancedSlot::AudioBitrate, "7.95 kbps", 7950},
      {AdvancedSlot::AudioBitrate, "4.75 kbps", 4750},    {AdvancedSlot::AudioBitrate, "5.9 kbps", 5900},
      {AdvancedSlot::AudioBitrate, "7.4 kbps", 7400},     {AdvancedSlot::AudioBitrate, "1200", -1},
      {AdvancedSlot::AudioBitrate, "abc kbps", -1},       {AdvancedSlot::AudioBitrate, "无视频", -1},
      // Entries that leave the bitrate to the input or the encoder.
      {AdvancedSlot::VideoBitrate, "保持原视频比特率", -1000}, {AdvancedSlot::AudioBitrate, "保持原音频比特率", -1000},
      {AdvancedSlot::AudioBitrate, "无损", -1000},         {AdvancedSlot::VideoBitrate, "无损", -1},
      // A quality entry is no bitrate.
      {AdvancedSlot::VideoBitrate, "画质优先（中）", -1},  {AdvancedSlot::VideoBitrate, "10000 kbps", 10000000},
  };
  for (const Case& c : cases) EXPECT_EQ(bitrateValue(c.slot, c.shown), c.value) << c.shown;
}

TEST(AdvancedValues, QualityLevels) {
  // Only full-width parentheses match; the same entry with ASCII parentheses, a bitrate or an
  // empty string gives no level.
  const std::pair<const char*, const char*> cases[] = {
      {"画质优先（高）", "high"}, {"画质优先（中）", "medium"}, {"画质优先（低）", "low"},
      {"画质优先(中)", ""},       {"1000 kbps", ""},             {"", ""},
  };
  for (auto [shown, level] : cases) EXPECT_EQ(qualityLevel(shown), level) << shown;
}

TEST(OutputExtension, FromTitle) {
  // The extension comes with its dot from the "(*.ext)" group closing the title; "x)" has none and
  // gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"MP4 - MPEG-4视频格式(*.mp4)", ".mp4"}, {"FLAC-音频格式(*.flac)", ".flac"},
      {"AIFF - 音频交换文件格式(*.aiff)", ".aiff"}, {"RM - REAL视频格式(*.rm)", ".rm"},
      {"RA - RealAudio音频格式(*.ra)", ".ra"},  {"x)", ""},
      {"VP9网页WebM视频(*.webm)", ".webm"},     {"Opus高品质音频(*.opus)", ".opus"},
      {"MKV无损换封装(*.mkv)", ".mkv"},
  };
  for (auto [title, ext] : cases) EXPECT_EQ(outputExtensionFromTitle(title), ext) << title;
}

TEST(ChoiceCode, PairsInColumnOrder) {
  // Slots: resolution, video bitrate, frame rate, audio bitrate, sample rate, aspect.
  EXPECT_EQ(advancedChoiceCode({0, 0, 0, 0, 0, 0}), "000000000000");
  // Each position takes two digits, so 11 in the first slot gives "11" at the front. For {2, 2, 2,
  // 10, 5, 0} the columns read resolution 02, video bitrate 02, audio bitrate 10, aspect 00, frame
  // rate 02 and sample rate 05, which gives "020210000205".
  EXPECT_EQ(advancedChoiceCode({11, 0, 0, 0, 0, 0}), "110000000000");
  // Column order: resolution, video bitrate, audio bitrate, aspect, frame rate, sample rate.
  EXPECT_EQ(advancedChoiceCode({2, 2, 2, 10, 5, 0}), "020210000205");
  EXPECT_EQ(parseAdvancedChoiceCode("020210000205"), (AdvancedPositions{2, 2, 2, 10, 5, 0}));
  // A code is read back only at twelve digits; ten digits or a letter give no value.
  EXPECT_FALSE(parseAdvancedChoiceCode("0202100002").has_value());
  EXPECT_FALSE(parseAdvancedChoiceCode("02021000020x").has_value());
}

TEST(PresetKey, FromListPositions) {
  // The key is (list position + 1) × 100 + preset position, so 17 and 3 give 1803 and splitting
  // "2012" gives 19 and 12.
  EXPECT_EQ(presetPositionKey(0, 2), 102);
  EXPECT_EQ(presetPositionKey(19, 0), 2000);
  EXPECT_EQ(presetPositionKey(17, 3), 1803);
  EXPECT_EQ(splitPresetPositionKey("1803"), (std::pair<int, int>{17, 3}));
  EXPECT_EQ(splitPresetPositionKey("2012"), (std::pair<int, int>{19, 12}));
  EXPECT_FALSE(splitPresetPositionKey("").has_value());
  EXPECT_FALSE(splitPresetPositionKey("12a").has_value());
}

TEST(TextFormats, SecToDate) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "00:00:00"}, {3599, "00:59:59"}, {3725, "01:02:05"}, {90061, "01:01:01"}, {90000, "01:00:00"},
  };
  // Hours wrap at 24: 90061 seconds is 25 h 1 min 1 s and shows as "01:01:01".
  for (auto [seconds, text] : cases) EXPECT_EQ(SecToDate(seconds), text) << seconds;
  // durationText takes microseconds, shows "N/A" for zero or less, and drops the fraction:
  // 3599999999 µs gives "00:59:59".
  EXPECT_EQ(durationText(0), "N/A");
  EXPECT_EQ(durationText(-1), "N/A");
  EXPECT_EQ(durationText(3599'999'999), "00:59:59");
  EXPECT_EQ(mediaTimeText(0), "00:00:00");
  // Very long media times still wrap by the hour rule instead of overflowing.
  EXPECT_EQ(mediaTimeText(int64_t{86400} * 1000 * 1000000 + 3725'000'000), "01:02:05");
}

TEST(TextFormats, SizeTextHalvesToEven) {
  // Bytes are divided by 1048576 and rounded to two decimals with ties to even, and trailing zeros
  // are dropped. So 131072 (0.125) gives "0.12", 393216 (0.375) gives "0.38", and 1572864 gives
  // "1.5MB".
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0MB"},           {1048576, "1MB"},       {131072, "0.12MB"},      {393216, "0.38MB"},
      {1234567, "1.18MB"},  {10485760, "10MB"},     {1572864, "1.5MB"},      {734003200, "700MB"},
      {734265344, "700.25MB"}, {int64_t{5} << 40, "5242880MB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

TEST(ProgressText, RowColumns) {
  // Position × 100 / total is cut to a whole number and not capped: 119.9 of 120 gives 99%, 121.2
  // gives 101%, and a zero total gives "N/A".
  EXPECT_EQ(progressPercentText(30'000'000, 120'000'000), "25%");
  EXPECT_EQ(progressPercentText(119'900'000, 120'000'000), "99%");
  EXPECT_EQ(progressPercentText(121'200'000, 120'000'000), "101%");
  EXPECT_EQ(progressPercentText(5, 0), "N/A");
  // Long inputs: the product needs 64 bits.
  EXPECT_EQ(progressPercentText(int64_t{36000} * 1000000, int64_t{72000} * 1000000), "50%");

  // The row starts with a rate from an earlier update, so the first call can show that a zero rate
  // leaves it in place.
  JobRow row;
  row[kColFps] = "31";
  TProgressInfo info;
  info.CurrentDuration = 3725'000'000;
  info.TotalDuration = 0;
  info.CurrentSize = 1572864;
  info.FPS = 0;
  applyProgressToRow(row, info);
  EXPECT_EQ(row[kColProgress], "N/A");
  EXPECT_EQ(row[kColFps], "31");  // no positive rate: keeps the last one
  EXPECT_EQ(row[kColPosition], "01:02:05");
  EXPECT_EQ(row[kColOutputSize], "1.5MB");
  info.FPS = 25;
  info.TotalDuration = 7450'000'000;
  applyProgressToRow(row, info);
  EXPECT_EQ(row[kColFps], "25");
  EXPECT_EQ(row[kColProgress], "50%");
}

namespace {
// This facet's decimal point is a comma. It is installed below as the global locale to show that
// sizeText keeps its dot.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
}  // namespace

TEST(TextFormats, DotWhateverTheLocale) {
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(sizeText(1572864), "1.5MB");
  EXPECT_EQ(sizeText(393216), "0.38MB");
  // Putting the old locale back keeps later tests unaffected, and a failed EXPECT above still
  // reaches this line.
  std::locale::global(previous);
}
