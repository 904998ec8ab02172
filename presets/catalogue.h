#pragma once
// Lookups into the preset catalogue.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_data.h"

namespace vantoro {

// The first twenty categories, with their 178 presets, keep their positions
// and numbers for good; later categories follow them, with codes from 40.
inline constexpr int kClassicCategoryCount = 20;
inline constexpr int kClassicPresetCount = 178;
inline constexpr int kCategoryCount = 24;
inline constexpr int kPresetCount = 197;

// The codec name a preset gives for "keep the input's stream as it is".
inline constexpr std::string_view kStreamCopy = "copy";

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

// The constant-quality value of `encoder` for a quality level of the video
// bitrate list ("high", "medium", "low"; see qualityLevel); -1 when the level
// is empty or the encoder has no quality scale.
int videoQualityValue(std::string_view encoder, std::string_view level);

// The hardware encoders the catalogue's presets use, each once, in catalogue order.
std::vector<std::string> hardwareEncoderNames();

// Whether the category list offers the category, given the hardware encoders
// that opened on this machine: a category of hardware presets only when one
// of its encoders is among them.
bool categoryShown(const Category& category, std::span<const std::string> openedEncoders);

// An encoder the catalogue's presets name that FFmpeg no longer has, and what
// converts in its place: said once where the catalogue is listed, not for
// every file converted.
struct EncoderNote {
  std::string_view encoder;
  std::string_view note;
};
std::span<const EncoderNote> encoderNotes();

// Caption of an advanced slot, for listings ("resolution", "video_bitrate", ...).
std::string_view advancedSlotKey(AdvancedSlot slot);

}  // namespace vantoro
