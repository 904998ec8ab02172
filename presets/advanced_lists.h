#pragma once
// The six advanced lists as a plain model: entries, selection and enabled state.
// The window mirrors this into its drop-down lists.

#include <array>
#include <string>
#include <vector>

#include "catalogue_data.h"
#include "rules.h"

namespace vantoro {

struct AdvancedList {
  std::vector<std::string> items;
  int selected = -1;
  bool enabled = true;

  // The text the list shows: the selected entry, or empty.
  std::string shown() const;
  bool operator==(const AdvancedList&) const = default;
};

using AdvancedLists = std::array<AdvancedList, kAdvancedSlotCount>;  // indexed by AdvancedSlot

// The lists a preset offers, each at its preselected entry; the audio presets'
// four video lists are disabled. An unknown preset number gives six empty,
// enabled lists.
AdvancedLists advancedListsFor(int presetNumber);

AdvancedPositions selectedPositions(const AdvancedLists& lists);

// Selects the given positions where they lie inside the lists; other lists keep
// their selection. Returns which slots changed the text they show.
std::array<bool, kAdvancedSlotCount> selectPositions(AdvancedLists& lists, const AdvancedPositions& positions);

}  // namespace vantoro
