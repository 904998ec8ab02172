/*
 * Builds and updates the plain model of the six advanced lists: advancedListsFor fills one list
 * per slot from a preset's catalogue entry, selectedPositions reads the selections back as
 * positions, and selectPositions applies stored positions and reports which lists now show
 * different text.
 */
#include "advanced_lists.h"

#include "catalogue.h"

namespace vantoro {

std::string AdvancedList::shown() const {
  // Covers both the -1 of a list with no selection and any position past the end, so both show
  // empty text.
  if (selected < 0 || selected >= static_cast<int>(items.size())) return {};
  return items[selected];
}

AdvancedLists advancedListsFor(int presetNumber) {
  AdvancedLists lists;
  const Preset* preset = presetByNumber(presetNumber);
  if (!preset) return lists;
  for (int slot = 0; slot < kAdvancedSlotCount; ++slot) {
    const ListChoice& choice = preset->advanced[slot];
    AdvancedList& list = lists[slot];
    // The list pointer of every slot's ListChoice is followed, so each preset must name a list for
    // all six slots.
    list.items.assign(choice.list->items.begin(), choice.list->items.end());
    list.selected = choice.index;
  }
  if (isAudioPreset(*preset)) {
    for (AdvancedSlot slot : {AdvancedSlot::Resolution, AdvancedSlot::VideoBitrate, AdvancedSlot::Aspect,
                              AdvancedSlot::FrameRate})
      lists[static_cast<int>(slot)].enabled = false;
  }
  return lists;
}

AdvancedPositions selectedPositions(const AdvancedLists& lists) {
  AdvancedPositions positions{};
  for (int slot = 0; slot < kAdvancedSlotCount; ++slot) positions[slot] = lists[slot].selected;
  return positions;
}

std::array<bool, kAdvancedSlotCount> selectPositions(AdvancedLists& lists, const AdvancedPositions& positions) {
  std::array<bool, kAdvancedSlotCount> changed{};
  for (int slot = 0; slot < kAdvancedSlotCount; ++slot) {
    AdvancedList& list = lists[slot];
    if (positions[slot] < 0 || positions[slot] >= static_cast<int>(list.items.size())) continue;
    const std::string before = list.shown();
    list.selected = positions[slot];
    // Compared by text, not position: reselecting the same entry, or another with equal text,
    // reports no change.
    changed[slot] = list.shown() != before;
  }
  return changed;
}

}  // namespace vantoro
