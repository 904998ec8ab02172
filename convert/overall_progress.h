#pragma once
// How far a whole batch is: the share of its media time converted, the time
// it has taken and the time it may still take, as the one line shown under the
// job list ("总进度 42%　已用 00:01:10　剩余约 00:03:10").
//
// Tasks weigh by their media time. A task whose duration is unknown weighs as
// much as an average task of known duration (or 1 when no duration is known at
// all) and counts as 0 until it ends. A finished task counts whole; a failed
// or stopped one counts as nothing converted, and as no work left either.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.h"

namespace vantoro {

class OverallProgress {
 public:
  // The time left is estimated only once this much of the batch has passed.
  static constexpr int64_t kEstimateAfterMs = 3000;

  // totalsUs: each task's media time in the batch's order (the clip's length
  // where a range is set); <= 0 when unknown. Tasks are named below by their
  // place in that order, not by the engine's ids.
  explicit OverallProgress(std::vector<int64_t> totalsUs = {});

  int taskCount() const { return static_cast<int>(m_tasks.size()); }

  // A progress report of a task, its TaskIndex the task's place. Its
  // TotalDuration, when positive, replaces the total given at construction
  // (the engine knows the clip's length). Reports of tasks that ended or are
  // out of range are ignored.
  void update(const TProgressInfo& info);
  // A task ended: finished (`converted`), or failed or stopped. Reports of it
  // change nothing from now on.
  void markEnded(int place, bool converted);

  // The share converted, 0 to 1.
  double fraction() const;

  struct Snapshot {
    double fraction = 0;
    int percent = 0;                    // truncated whole percent, 0 to 100
    int64_t elapsedSeconds = 0;
    std::optional<int64_t> leftSeconds;  // none before kEstimateAfterMs or before any progress
  };
  // elapsedMs: the batch's own clock (the caller leaves paused time out if it wishes).
  Snapshot at(int64_t elapsedMs) const;
  // "总进度 42%　已用 00:01:10　剩余约 00:03:10"; without the last part while
  // no estimate exists.
  std::string text(int64_t elapsedMs) const;

 private:
  struct Task {
    int64_t totalUs = 0;
    int64_t doneUs = 0;
    bool ended = false;
    bool converted = false;  // ended finished
  };
  struct Shares {
    double total = 0;      // every task's weight
    double converted = 0;  // finished tasks whole, running ones as far as they are
    double worked = 0;     // converted, and what failed or stopped tasks had done
    double left = 0;       // what the running and waiting tasks still have to do
  };
  Shares shares() const;
  std::vector<Task> m_tasks;
};

// Whole seconds as "hh:mm:ss"; hours go on past 24 ("27:03:09").
std::string elapsedText(int64_t seconds);

}  // namespace vantoro
