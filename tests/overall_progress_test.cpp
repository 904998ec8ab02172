#include <gtest/gtest.h>

#include <optional>

#include "overall_progress.h"

using namespace vantoro;

namespace {

constexpr int64_t kS = 1'000'000;  // one second in microseconds

TProgressInfo report(int task, int64_t currentUs, int64_t totalUs = 0) {
  TProgressInfo info;
  info.TaskIndex = task;
  info.CurrentDuration = currentUs;
  info.TotalDuration = totalUs;
  return info;
}

}  // namespace

TEST(OverallProgress, MediaTimeWeighsTasksAndOnlyFinishedOnesCountWhole) {
  struct Step {
    enum { Report, End, Fail } what;  // End: finished; Fail: failed or stopped
    int task;
    int64_t currentUs;
    int64_t totalUs;
    int percent;  // after the step
  };
  struct Case {
    const char* name;
    std::vector<int64_t> totals;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"by media time", {60 * kS, 120 * kS},
       {{Step::Report, 0, 30 * kS, 60 * kS, 16}, {Step::Report, 1, 60 * kS, 120 * kS, 50}}},
      {"a finished task counts whole", {60 * kS, 120 * kS},
       {{Step::Report, 0, 10 * kS, 60 * kS, 5}, {Step::End, 0, 0, 0, 33}}},
      {"a failed or stopped task counts as nothing converted", {60 * kS, 60 * kS},
       {{Step::Report, 0, 50 * kS, 60 * kS, 41}, {Step::Report, 1, 30 * kS, 60 * kS, 66},
        {Step::Fail, 0, 0, 0, 25}, {Step::Fail, 1, 0, 0, 0}}},
      {"an end counts once, the first", {60 * kS, 60 * kS}, {{Step::Fail, 0, 0, 0, 0}, {Step::End, 0, 0, 0, 0}}},
      {"a report after the end changes nothing", {60 * kS, 60 * kS},
       {{Step::End, 0, 0, 0, 50}, {Step::Report, 0, 1 * kS, 60 * kS, 50}}},
      {"a position past the total counts as the total", {10 * kS, 10 * kS},
       {{Step::Report, 0, 15 * kS, 10 * kS, 50}}},
      {"the engine's total (a clip) replaces the probe's", {600 * kS, 10 * kS},
       {{Step::Report, 0, 5 * kS, 10 * kS, 25}}},
      {"unknown length weighs as an average known one", {60 * kS, 0, 120 * kS},
       {{Step::Report, 1, 500 * kS, 0, 0}, {Step::End, 1, 0, 0, 33}}},
      {"nothing known: by task", {0, 0, 0, 0}, {{Step::Report, 0, 50 * kS, 0, 0}, {Step::End, 2, 0, 0, 25}}},
      {"all ended", {5 * kS, 0}, {{Step::End, 0, 0, 0, 50}, {Step::End, 1, 0, 0, 100}}},
      {"reports of unknown tasks are ignored", {10 * kS},
       {{Step::Report, 3, 5 * kS, 10 * kS, 0}, {Step::Report, -1, 5 * kS, 10 * kS, 0}, {Step::End, 7, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    OverallProgress p(c.totals);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.what == Step::Report) p.update(report(s.task, s.currentUs, s.totalUs));
      else p.markEnded(s.task, s.what == Step::End);
      EXPECT_EQ(p.at(10'000).percent, s.percent) << c.name << ", step " << i;
    }
  }
}

TEST(OverallProgress, TimeLeftComesFromTheRateSoFarAfterThreeSeconds) {
  struct Case {
    int64_t doneS;  // of a 100 s task
    int64_t elapsedMs;
    std::optional<int64_t> leftS;
  };
  const Case cases[] = {
      {42, 70'000, 97},       // 70 s * 58 / 42 = 96.7 s
      {50, 2'999, std::nullopt},  // too early to tell
      {50, 3'000, 3},
      {0, 60'000, std::nullopt},  // no rate yet
      {100, 80'000, 0},
      {1, 3'600'000, 356'400},  // 99 hours left
  };
  for (const Case& c : cases) {
    OverallProgress p({100 * kS});
    p.update(report(0, c.doneS * kS, 100 * kS));
    EXPECT_EQ(p.at(c.elapsedMs).leftSeconds, c.leftS) << c.doneS << "% at " << c.elapsedMs << " ms";
  }
}

TEST(OverallProgress, TimeLeftCountsNoWorkForFailedTasks) {
  // Two tasks of 100 s; the first fails half-way after 50 s of work at 1 s a
  // second, the second is a fifth through after 20 s more: 80 s of it are
  // left, at the same rate.
  OverallProgress p({100 * kS, 100 * kS});
  p.update(report(0, 50 * kS, 100 * kS));
  p.markEnded(0, false);
  p.update(report(1, 20 * kS, 100 * kS));
  const OverallProgress::Snapshot s = p.at(70'000);
  EXPECT_EQ(s.percent, 10);
  EXPECT_EQ(s.leftSeconds, 80);
  // Everything ended, some of it failed: nothing is left to wait for.
  p.markEnded(1, true);
  EXPECT_EQ(p.at(90'000).percent, 50);
  EXPECT_EQ(p.at(90'000).leftSeconds, 0);
}

TEST(OverallProgress, TheLineShowsShareElapsedAndLeft) {
  OverallProgress p({100 * kS});
  EXPECT_EQ(p.text(0), "总进度 0%　已用 00:00:00");
  p.update(report(0, 42 * kS, 100 * kS));
  EXPECT_EQ(p.text(70'000), "总进度 42%　已用 00:01:10　剩余约 00:01:37");
  EXPECT_EQ(p.text(2'500), "总进度 42%　已用 00:00:02");
  // An overnight batch: hours go past 24 rather than wrapping.
  EXPECT_EQ(elapsedText(90061), "25:01:01");
  EXPECT_EQ(elapsedText(-5), "00:00:00");
  EXPECT_EQ(OverallProgress().text(5000), "总进度 0%　已用 00:00:05");
}
