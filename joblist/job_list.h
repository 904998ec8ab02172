#pragma once
// The job list: its rows in order and what the list's commands do to them.
// A row's task number (column 8) is the id + 1 of the engine task its file got
// when it was added, or at the last start; removing a row removes that task
// and no other, and no other row's number changes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job_row.h"
#include "media_engine.h"
#include "rules.h"

namespace vantoro {

struct Preset;

// The choices a row was made with, for bringing them back into the lists.
struct RowChoices {
  int categoryIndex = 0;
  int presetIndex = 0;
  AdvancedPositions positions{};  // indexed by AdvancedSlot
};

// The order in which selecting a row restores the six advanced lists.
inline constexpr AdvancedSlot kRestoreOrder[kAdvancedSlotCount] = {
    AdvancedSlot::Resolution, AdvancedSlot::VideoBitrate, AdvancedSlot::AudioBitrate,
    AdvancedSlot::Aspect,     AdvancedSlot::FrameRate,    AdvancedSlot::SampleRate};

struct RenameOutcome {
  enum class Result {
    KeptOpen,  // nothing typed: the box stays open and the row keeps its name
    Refused,   // not a file name; `message` says why
    Renamed,
  };
  Result result = Result::KeptOpen;
  std::string message;
};

class JobList {
 public:
  int size() const { return static_cast<int>(m_rows.size()); }
  bool empty() const { return m_rows.empty(); }
  bool contains(int index) const { return index >= 0 && index < size(); }
  const JobRow& row(int index) const { return m_rows.at(static_cast<size_t>(index)); }
  const std::vector<JobRow>& rows() const { return m_rows; }

  int append(JobRow row);  // the new row's index
  // The columns whose text changed; none for an index out of range.
  std::vector<int> setRow(int index, const JobRow& row);

  // Removes the row at `index` and its engine task. A row kept from an earlier
  // batch names a task that is gone: nothing more is removed.
  void remove(int index, engine::MediaEngine& engine);
  // Every row and every engine task.
  void clear(engine::MediaEngine& engine);
  // Swaps the row with its neighbour `step` rows away (-1 up, +1 down); every
  // column travels, task numbers too. The neighbour's index, or -1 when there
  // is none.
  int move(int index, int step);

  // The typed name becomes column 3 with the output extension of the row's
  // preset (of `shownPreset` when the row's key names none).
  RenameOutcome rename(int index, std::string_view typed, const Preset* shownPreset);

  // The row's preset and advanced positions; nothing when its key or code is
  // damaged or names no preset, so that restoring never half-changes the lists.
  std::optional<RowChoices> choicesOf(int index) const;

 private:
  std::vector<JobRow> m_rows;
};

}  // namespace vantoro
