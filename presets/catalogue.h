#pragma once
// Lookups into the preset catalogue.

#include <span>
#include <string>
#include <string_view>

#include "catalogue_data.h"

namespace vantoro {

inline constexpr int kCategoryCount = 20;
inline constexpr int kPresetCount = 178;

std::span<const Category> categories();
std::span<const NamedList> namedLists();

// nullptr when out of range.
const Category* categoryAt(int categoryIndex);
const Preset* presetAt(int categoryIndex, int presetIndex);
const Preset* presetByNumber(int presetNumber);
const NamedList* namedList(std::string_view name);

// The one mapping from a category's position in the list to its catalogue code;
// -1 when there is no such category.
int categoryCodeForIndex(int categoryIndex);

// Preset number (category code * 100 + preset index), -1 when out of range.
int presetNumber(int categoryIndex, int presetIndex);

// The presets of the three audio categories offer no video choices.
bool isAudioPreset(const Preset& preset);

// The extension a row's output name takes when the preset is chosen or the
// name is edited: the one its title shows, unless the preset writes another
// container (3300's title says MP4 while it writes AVI): a name must not
// promise a format the file does not have.
std::string outputExtensionForPreset(const Preset& preset);

// Caption of an advanced slot, for listings ("resolution", "video_bitrate", ...).
std::string_view advancedSlotKey(AdvancedSlot slot);

}  // namespace vantoro
