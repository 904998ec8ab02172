#include "overall_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantoro {

OverallProgress::OverallProgress(std::vector<int64_t> totalsUs) {
  m_tasks.reserve(totalsUs.size());
  for (int64_t total : totalsUs) m_tasks.push_back({std::max<int64_t>(0, total), 0, false});
}

void OverallProgress::update(const TProgressInfo& info) {
  if (info.TaskIndex < 0 || info.TaskIndex >= taskCount()) return;
  Task& t = m_tasks[info.TaskIndex];
  if (t.ended) return;
  if (info.TotalDuration > 0) t.totalUs = info.TotalDuration;
  t.doneUs = std::max<int64_t>(0, info.CurrentDuration);
}

void OverallProgress::markEnded(int taskIndex) {
  if (taskIndex < 0 || taskIndex >= taskCount()) return;
  m_tasks[taskIndex].ended = true;
}

double OverallProgress::fraction() const {
  if (m_tasks.empty()) return 0;
  double knownSum = 0;
  int known = 0;
  for (const Task& t : m_tasks)
    if (t.totalUs > 0) {
      knownSum += static_cast<double>(t.totalUs);
      ++known;
    }
  // A task of unknown length weighs as an average one; with none known, all weigh 1.
  const double unknownWeight = known > 0 ? knownSum / known : 1.0;
  double total = 0;
  double done = 0;
  for (const Task& t : m_tasks) {
    const double weight = t.totalUs > 0 ? static_cast<double>(t.totalUs) : unknownWeight;
    total += weight;
    if (t.ended) done += weight;
    else if (t.totalUs > 0) done += std::min(weight, static_cast<double>(t.doneUs));
  }
  return total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
}

OverallProgress::Snapshot OverallProgress::at(int64_t elapsedMs) const {
  Snapshot s;
  s.fraction = fraction();
  // A hair below a whole number is that number: 0.42 must read 42, not 41.
  s.percent = std::clamp(static_cast<int>(std::floor(s.fraction * 100 + 1e-9)), 0, 100);
  elapsedMs = std::max<int64_t>(0, elapsedMs);
  s.elapsedSeconds = elapsedMs / 1000;
  if (elapsedMs >= kEstimateAfterMs && s.fraction > 0) {
    // The rate so far carried on to the end.
    const double leftMs = static_cast<double>(elapsedMs) * (1.0 - s.fraction) / s.fraction;
    s.leftSeconds = static_cast<int64_t>(std::llround(leftMs / 1000.0));
  }
  return s;
}

std::string OverallProgress::text(int64_t elapsedMs) const {
  const Snapshot s = at(elapsedMs);
  std::string line = "总进度 " + std::to_string(s.percent) + "%　已用 " + elapsedText(s.elapsedSeconds);
  if (s.leftSeconds) line += "　剩余约 " + elapsedText(*s.leftSeconds);
  return line;
}

std::string elapsedText(int64_t seconds) {
  seconds = std::max<int64_t>(0, seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

}  // namespace vantoro
