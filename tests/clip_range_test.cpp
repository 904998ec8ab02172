// The part of a file a row converts: times as typed, the checks against the
// file's length, and what the row shows and hands to the engine.
#include <gtest/gtest.h>

#include "clip_range.h"
#include "job.h"

using namespace vantoro;

TEST(ClipRange, TimesAsTypedAndShown) {
  struct Case {
    const char* text;
    std::optional<int64_t> us;
  };
  const Case cases[] = {
      {"00:01:02.5", 62500000},  {"00:01:02.500", 62500000}, {"1:02:03", 3723000000},
      {"01:02", 62000000},       {"10", 10000000},           {" 2.25 ", 2250000},
      {"0.0000015", 1},          {"27:00:00", 97200000000},  {"", std::nullopt},
      {"1:60", std::nullopt},    {"1:2:3:4", std::nullopt},  {"-1", std::nullopt},
      {"1.", std::nullopt},      {"abc", std::nullopt},      {"1:002", std::nullopt},
      {"1,5", std::nullopt},     {"999999999999:00:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseClipTime(c.text), c.us) << c.text;
  EXPECT_EQ(clipTimeText(62500000), "00:01:02.500");
  EXPECT_EQ(clipTimeText(97200000000), "27:00:00.000");
  EXPECT_EQ(clipTimeText(1999999), "00:00:02.000");
  EXPECT_EQ(parseClipTime(clipTimeText(3723456000)), 3723456000);
}

TEST(ClipRange, ChecksAgainstTheFile) {
  const int64_t tenSeconds = 10000000;
  struct Case {
    int64_t start, end, duration;
    ClipRangeError error;
  };
  const Case cases[] = {
      {0, tenSeconds, tenSeconds, ClipRangeError::None},
      {2000000, 3000000, tenSeconds, ClipRangeError::None},
      {0, tenSeconds + 500, tenSeconds, ClipRangeError::None},  // the end as shown, rounded
      {tenSeconds, tenSeconds + 1000000, tenSeconds, ClipRangeError::StartPastEnd},
      {0, tenSeconds + 2000, tenSeconds, ClipRangeError::EndPastEnd},
      {3000000, 3000000, tenSeconds, ClipRangeError::EndNotAfterStart},
      {4000000, 3000000, tenSeconds, ClipRangeError::EndNotAfterStart},
      {500000000, 600000000, 0, ClipRangeError::None},  // length unknown: only the order counts
  };
  for (const Case& c : cases) EXPECT_EQ(checkClipRange(c.start, c.end, c.duration), c.error) << c.start << " " << c.end;
  EXPECT_FALSE(clipRangeErrorText(ClipRangeError::EndNotAfterStart).empty());
}

TEST(ClipRange, TheRowShowsThePartAndTheEngineGetsIt) {
  Job job;
  job.durationUs = 61'000'000;
  JobRow row = jobRow(job);
  EXPECT_EQ(row[kColDuration], "00:01:01");
  EXPECT_EQ(outputOptionsFor(job).TimeStart, kNoTimestamp);

  job.part = ClipRange{2500000, 10000000};
  row = jobRow(job);
  EXPECT_EQ(clipRangeOf(row), (ClipRange{2500000, 10000000}));
  EXPECT_EQ(row[kColDuration], "00:00:10");
  const TOutputOptions o = outputOptionsFor(job);
  EXPECT_EQ(o.TimeStart, 2500000);
  EXPECT_EQ(o.TimeLength, 10000000);

  // From the start to the end is the whole file; clearing shows the file's length again.
  setClipRange(row, ClipRange{0, 61000000});
  EXPECT_EQ(clipRangeOf(row), std::nullopt);
  EXPECT_EQ(row[kColDuration], "00:01:01");
  setClipRange(row, ClipRange{1000000, 1000000});
  setClipRange(row, std::nullopt);
  EXPECT_EQ(row[kColDuration], "00:01:01");

  JobRow unknown;  // a file of unknown length keeps "N/A" once the part goes
  unknown[kColDuration] = "N/A";
  setClipRange(unknown, ClipRange{1000000, 5000000});
  EXPECT_EQ(unknown[kColDuration], "00:00:05");
  setClipRange(unknown, std::nullopt);
  EXPECT_EQ(unknown[kColDuration], "N/A");
}
