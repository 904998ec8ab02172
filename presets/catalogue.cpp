/*
 * Answers questions about the static preset catalogue: lookups of categories, presets and named
 * lists by position, number or name, which categories this machine can offer, output extensions,
 * quality values and slot captions. Every lookup reads the constant tables in catalogue_data, so
 * the pointers and spans returned refer to storage that lasts for the whole program.
 */
#include "catalogue.h"

#include <algorithm>

#include "rules.h"

namespace vantoro {

// Makes categoryAt's range check against kCategoryCount agree with the table's real length.
static_assert(std::size(catalogue_data::kCategories) == kCategoryCount);

std::span<const Category> categories() { return catalogue_data::kCategories; }

std::span<const NamedList> namedLists() { return catalogue_data::kNamedLists; }

const Category* categoryAt(int categoryIndex) {
  if (categoryIndex < 0 || categoryIndex >= kCategoryCount) return nullptr;
  return &catalogue_data::kCategories[categoryIndex];
}

const Preset* presetAt(int categoryIndex, int presetIndex) {
  const Category* category = categoryAt(categoryIndex);
  if (!category || presetIndex < 0 || presetIndex >= static_cast<int>(category->presets.size())) return nullptr;
  return &category->presets[presetIndex];
}

const Preset* presetByNumber(int number) {
  if (number < 0) return nullptr;
  for (const Category& category : categories()) {
    // Preset numbers are code * 100 + index: 3300 finds the category with code 33 and takes its
    // preset 0. The first category whose code matches decides; an index too large there gives
    // nullptr without looking further.
    if (category.code != number / 100) continue;
    const int index = number % 100;
    if (index < static_cast<int>(category.presets.size())) return &category.presets[index];
    return nullptr;
  }
  return nullptr;
}

const NamedList* namedList(std::string_view name) {
  auto lists = namedLists();
  auto it = std::find_if(lists.begin(), lists.end(), [&](const NamedList& l) { return l.name == name; });
  return it == lists.end() ? nullptr : &*it;
}

int categoryCodeForIndex(int categoryIndex) {
  const Category* category = categoryAt(categoryIndex);
  return category ? category->code : -1;
}

int presetNumber(int categoryIndex, int presetIndex) {
  const Preset* preset = presetAt(categoryIndex, presetIndex);
  return preset ? preset->number : -1;
}

bool isAudioPreset(const Preset& preset) { return preset.params.disableVideo; }

int videoQualityValue(std::string_view encoder, std::string_view level) {
  for (const QualityScale& scale : catalogue_data::kQualityScales) {
    // Only the first scale for the encoder is consulted; a level other than the three known texts,
    // the empty one included, gives -1 right there.
    if (scale.encoder != encoder) continue;
    if (level == kQualityHigh) return scale.high;
    if (level == kQualityMedium) return scale.medium;
    if (level == kQualityLow) return scale.low;
    return -1;
  }
  return -1;
}

std::span<const EncoderNote> encoderNotes() {
  static constexpr EncoderNote kNotes[] = {
      {"libfaac", "libfaac 已不在 FFmpeg 中：用到它的预置方案改用 FFmpeg 自带的 AAC 编码器（aac），输出仍是 AAC 音频"},
  };
  return kNotes;
}

std::vector<std::string> hardwareEncoderNames() {
  std::vector<std::string> names;
  for (const Category& category : categories()) {
    if (!category.needsHardware) continue;
    for (const Preset& preset : category.presets) {
      const std::string name(preset.params.videoCodec);
      // A linear search keeps each codec once, at its first place, even when several hardware
      // categories share it.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

bool categoryShown(const Category& category, std::span<const std::string> openedEncoders) {
  if (!category.needsHardware) return true;
  return std::any_of(category.presets.begin(), category.presets.end(), [&](const Preset& preset) {
    return std::find(openedEncoders.begin(), openedEncoders.end(), preset.params.videoCodec) != openedEncoders.end();
  });
}

std::string outputExtensionForPreset(const Preset& preset) {
  const std::string fromTitle = outputExtensionFromTitle(preset.title);
  // Either way the returned text equals params.out; the title's extension is only used when it
  // agrees with it.
  return fromTitle == preset.params.out ? fromTitle : std::string(preset.params.out);
}

std::string_view advancedSlotKey(AdvancedSlot slot) {
  switch (slot) {
    case AdvancedSlot::Resolution: return "resolution";
    case AdvancedSlot::VideoBitrate: return "video_bitrate";
    case AdvancedSlot::FrameRate: return "frame_rate";
    case AdvancedSlot::AudioBitrate: return "audio_bitrate";
    case AdvancedSlot::SampleRate: return "sample_rate";
    case AdvancedSlot::Aspect: return "aspect";
  }
  // Reached only for a value outside the six enumerators, which gets an empty caption.
  return {};
}

}  // namespace vantoro
