#pragma once
// A job: one input file and everything chosen for it, as typed values. The
// preset and the six advanced positions say how it converts; the engine's
// options are made from them in one place (outputOptionsFor), and the job
// list's columns are a view of the job (jobRow).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clip_range.h"
#include "current_settings.h"
#include "job_row.h"
#include "queue_file.h"
#include "records.h"
#include "rules.h"
#include "track_rows.h"

namespace vantoro {

// A job's name for its whole life in a session; never reused, never renumbered.
using JobId = int64_t;

// What a job's last conversion shows: columns 4 to 7 as progress reports
// write them.
struct JobProgress {
  std::string percent;  // "37%", "100%", "失败"
  std::string fps;
  std::string position;    // time converted so far
  std::string outputSize;  // output size so far
  bool operator==(const JobProgress&) const = default;
};

struct Job {
  JobId id = 0;

  // The file, as probed when it was added.
  std::string input;       // full path, the system's bytes
  int64_t durationUs = 0;  // <= 0: unknown
  int64_t fileSize = 0;
  std::vector<TTrackInfo> tracks;  // its audio tracks, then its subtitle tracks

  // The choices.
  int categoryIndex = 0;
  int presetIndex = 0;
  AdvancedPositions positions{};  // the six lists' entries, indexed by AdvancedSlot
  std::string outputName;         // file name only; the output folder is the batch's
  std::optional<ClipRange> part;  // nullopt: the whole file
  RowTrackChoice trackChoice;

  // The engine task the job's file was opened in; -1 when it has none.
  int taskId = -1;

  // How its last conversion went.
  QueuedStatus status = QueuedStatus::Waiting;
  std::string failure;  // why it failed, in the user's words
  JobProgress progress;
  std::optional<int64_t> estimate;  // the output's expected size in bytes

  bool operator==(const Job&) const = default;
};

// The preset's parameters with the job's six entries, as the Video_* fields
// hold them. An unknown preset gives the reset fields.
CurrentSettings jobSettings(const Job& job);

// The engine's options for converting the job: the one way from a job's
// choices to what the engine does. FileName stays empty; the batch gives the
// output path.
TOutputOptions outputOptionsFor(const Job& job);

// The job list's row of the job: the columns the list shows and the hidden
// ones, as texts.
JobRow jobRow(const Job& job);

// The job's entry in the saved list.
QueuedRow queuedRowOf(const Job& job);

}  // namespace vantoro
