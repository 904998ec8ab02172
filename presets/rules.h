#pragma once
// Small rules that turn what the advanced lists show into encoding values, and
// the codes a job row keeps of the choices it was made with.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue_data.h"

namespace vantoro {

// Positions of the six advanced lists, indexed by AdvancedSlot.
using AdvancedPositions = std::array<int, kAdvancedSlotCount>;

// Value of a text-valued list's shown entry: resolution, frame rate, sample rate
// and aspect. Empty means "keep the input's own" (or "no video").
std::string advancedTextValue(AdvancedSlot slot, std::string_view shown);

// Value in bit/s of a bitrate list's shown entry ("1200 kbps" -> 1200000,
// "12.2 kbps" -> 12200). "无视频" in the video bitrate list gives
// kBitrateLeftToEngine, and so do the entries that leave the bitrate to the
// input or the encoder ("保持原视频比特率", "保持原音频比特率", "无损"); a text
// of no known form, a quality entry among them, gives kBitrateNotSet.
int32_t bitrateValue(AdvancedSlot slot, std::string_view shown);

// The quality levels of the video bitrate list's quality entries, as a row
// keeps them.
inline constexpr std::string_view kQualityHigh = "high";
inline constexpr std::string_view kQualityMedium = "medium";
inline constexpr std::string_view kQualityLow = "low";

// "画质优先（高）" -> "high", "画质优先（中）" -> "medium", "画质优先（低）" ->
// "low"; empty for every other entry (a bitrate).
std::string qualityLevel(std::string_view shown);

// Output extension from a preset title ending in "(*.ext)": ".mp4", ".flac",
// ".webm", ".rm", ".ra". Empty when the title is too short.
std::string outputExtensionFromTitle(std::string_view title);

// The twelve-character code of the six positions: two digits per list, in the
// order resolution, video bitrate, audio bitrate, aspect, frame rate, sample rate.
std::string advancedChoiceCode(const AdvancedPositions& positions);

// Positions back from a code; nullopt when the text is not such a code.
std::optional<AdvancedPositions> parseAdvancedChoiceCode(std::string_view code);

// Where the slot's two digits sit in the code (0-based pair number).
int choiceCodePair(AdvancedSlot slot);

// (category index + 1) * 100 + preset index.
int presetPositionKey(int categoryIndex, int presetIndex);

// Category index and preset index back from the key text; nullopt when it is
// not a whole number.
std::optional<std::pair<int, int>> splitPresetPositionKey(std::string_view key);

// Whole-number parse of a column text, like the platform's string-to-int:
// optional sign, decimal digits, nothing else. nullopt otherwise.
std::optional<int64_t> parseInteger(std::string_view text);

}  // namespace vantoro
