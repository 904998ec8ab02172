/*
 * The constructor fixes one Task per place, update and markEnded change it, and shares() derives
 * the weights again on every call, so fraction, at and text always read the latest reports with
 * nothing cached between them.
 */
#include "overall_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantoro {

OverallProgress::OverallProgress(std::vector<int64_t> totalsUs) {
  m_tasks.reserve(totalsUs.size());
  // A negative total is stored as 0, which shares() then treats as an unknown length.
  for (int64_t total : totalsUs) m_tasks.push_back({std::max<int64_t>(0, total), 0, false});
}

void OverallProgress::update(const TProgressInfo& info) {
  if (info.TaskIndex < 0 || info.TaskIndex >= taskCount()) return;
  Task& t = m_tasks[info.TaskIndex];
  if (t.ended) return;
  // A zero or negative total in a report keeps the earlier one, so an unknown length stays unknown
  // only until the engine gives one.
  if (info.TotalDuration > 0) t.totalUs = info.TotalDuration;
  t.doneUs = std::max<int64_t>(0, info.CurrentDuration);
}

void OverallProgress::markEnded(int place, bool converted) {
  if (place < 0 || place >= taskCount()) return;
  Task& t = m_tasks[place];
  // Only the first end counts; a later call cannot turn a failed task into a finished one.
  if (t.ended) return;
  t.ended = true;
  t.converted = converted;
}

OverallProgress::Shares OverallProgress::shares() const {
  Shares s;
  double knownSum = 0;
  int known = 0;
  for (const Task& t : m_tasks)
    if (t.totalUs > 0) {
      knownSum += static_cast<double>(t.totalUs);
      ++known;
    }
  // A task of unknown length weighs as an average one; with none known, all weigh 1.
  const double unknownWeight = known > 0 ? knownSum / known : 1.0;
  for (const Task& t : m_tasks) {
    const double weight = t.totalUs > 0 ? static_cast<double>(t.totalUs) : unknownWeight;
    // Progress beyond the weight is capped, and a task of unknown length counts nothing done.
    // Example: totals 100 and unknown, the first running at 40: the unknown weighs 100, total 200,
    // converted 40, fraction 0.2.
    const double done = t.totalUs > 0 ? std::min(weight, static_cast<double>(t.doneUs)) : 0.0;
    s.total += weight;
    if (t.ended && t.converted) {
      s.converted += weight;
      s.worked += weight;
    } else if (t.ended) {
      s.worked += done;
    } else {
      s.converted += done;
      s.worked += done;
      s.left += weight - done;
    }
  }
  return s;
}

double OverallProgress::fraction() const {
  const Shares s = shares();
  return s.total > 0 ? std::clamp(s.converted / s.total, 0.0, 1.0) : 0.0;
}

OverallProgress::Snapshot OverallProgress::at(int64_t elapsedMs) const {
  Snapshot s;
  s.fraction = fraction();
  // A hair below a whole number is that number: 0.42 must read 42, not 41.
  s.percent = std::clamp(static_cast<int>(std::floor(s.fraction * 100 + 1e-9)), 0, 100);
  elapsedMs = std::max<int64_t>(0, elapsedMs);
  s.elapsedSeconds = elapsedMs / 1000;
  const Shares shares = this->shares();
  if (elapsedMs >= kEstimateAfterMs && shares.worked > 0) {
    // The rate so far, failed and stopped work included, carried on over what is left.
    const double leftMs = static_cast<double>(elapsedMs) * shares.left / shares.worked;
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
  // 3725 seconds gives hours 1, minutes 2 and seconds 5: "01:02:05".
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

}  // namespace vantoro
