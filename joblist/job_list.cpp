/*
 * Keeps the job list's rows in a vector and carries out the list's edits on it, removing engine
 * tasks along with rows. Indices are vector positions, so removing or moving a row shifts or swaps
 * them, while each row's task number travels with its row.
 */
#include "job_list.h"

#include <utility>

#include "catalogue.h"
#include "row_edit.h"

namespace vantoro {

int JobList::append(JobRow row) {
  m_rows.push_back(std::move(row));
  return size() - 1;
}

std::vector<int> JobList::setRow(int index, const JobRow& row) {
  std::vector<int> changed;
  if (!contains(index)) return changed;
  JobRow& held = m_rows[static_cast<size_t>(index)];
  for (int c = 0; c < kJobRowColumnCount; ++c) {
    // Only columns that differ are copied and reported, so an identical row yields an empty list.
    if (held[c] == row[c]) continue;
    held[c] = row[c];
    changed.push_back(c);
  }
  return changed;
}

void JobList::remove(int index, engine::MediaEngine& engine) {
  if (!contains(index)) return;
  // An id is never given to another task, so a row can only name its own.
  if (const std::optional<int> task = taskIdOf(row(index))) engine.RemoveTask(*task);
  m_rows.erase(m_rows.begin() + index);
}

void JobList::clear(engine::MediaEngine& engine) {
  engine.ClearTasks();
  m_rows.clear();
}

int JobList::move(int index, int step) {
  const int neighbour = index + step;
  // Moving the first row up (index 0, step -1) or the last row down gives -1 and changes nothing.
  if (!contains(index) || !contains(neighbour)) return -1;
  std::swap(m_rows[static_cast<size_t>(index)], m_rows[static_cast<size_t>(neighbour)]);
  return neighbour;
}

RenameOutcome JobList::rename(int index, std::string_view typed, const Preset* shownPreset) {
  RenameOutcome outcome;
  // An empty name leaves the outcome KeptOpen and the row untouched.
  if (!contains(index) || typed.empty()) return outcome;
  outcome.message = renameRefusal(typed);
  if (!outcome.message.empty()) {
    outcome.result = RenameOutcome::Result::Refused;
    return outcome;
  }
  // The extension of the row's preset, which is the one shown while the row is selected.
  JobRow& changed = m_rows[static_cast<size_t>(index)];
  const Preset* preset = nullptr;
  if (const auto key = splitPresetPositionKey(changed[kColPresetKey])) preset = presetAt(key->first, key->second);
  if (preset == nullptr) preset = shownPreset;
  // When neither the row's key nor shownPreset gives a preset, the typed text becomes the name
  // with no extension.
  changed[kColOutputName] = std::string(typed) + (preset != nullptr ? outputExtensionForPreset(*preset) : std::string());
  outcome.result = RenameOutcome::Result::Renamed;
  return outcome;
}

std::optional<RowChoices> JobList::choicesOf(int index) const {
  if (!contains(index)) return std::nullopt;
  const JobRow& r = row(index);
  const auto key = splitPresetPositionKey(r[kColPresetKey]);
  const auto positions = parseAdvancedChoiceCode(r[kColChoiceCode]);
  // A key that parses, a code that parses and a preset at that key are all needed before anything
  // is returned.
  if (!key || !positions || presetAt(key->first, key->second) == nullptr) return std::nullopt;
  return RowChoices{key->first, key->second, *positions};
}

}  // namespace vantoro
