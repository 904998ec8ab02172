/*
 * Converts the texts the advanced lists show into encoding values, and packs list positions and
 * preset positions into the short codes a job row stores. Text values go through
 * advancedTextValue, bitrates through bitrateValue and its exact kbps parser, and quality entries
 * through qualityLevel; the choice code and the position key each have a parser that inverts them.
 */
#include "rules.h"

#include <charconv>

namespace vantoro {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "12.2" -> 12200: a decimal number of kbps to bit/s, exactly, without floating point.
std::optional<int64_t> kbpsToBits(std::string_view number) {
  // Spaces and tabs around the number are ignored, so the space before kbps in "1200 kbps" does no
  // harm.
  number = trim(number);
  if (number.empty()) return std::nullopt;
  const auto dot = number.find('.');
  std::string_view whole = number.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
  // A lone dot has neither part and is rejected; "5." and ".5" are accepted, giving 5000 and 500.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after every digit so a long run of digits cannot overflow int64 before the multiply
    // by 1000.
    if (value > INT32_MAX) return std::nullopt;
  }
  value *= 1000;
  int64_t scale = 100;
  int64_t rest = 0;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    // Fraction digits weigh 100, 10 and 1 bit/s: "0.128" gives 100 + 20 + 8 = 128.
    if (scale > 0) rest += (c - '0') * scale;  // digits past thousandths are dropped
    scale /= 10;
  }
  value += rest;
  if (value > INT32_MAX) return std::nullopt;
  return value;
}

}  // namespace

std::string advancedTextValue(AdvancedSlot slot, std::string_view shown) {
  switch (slot) {
    case AdvancedSlot::Resolution:
      if (shown == "保持原分辨率" || shown == "该格式无视频") return {};
      return std::string(shown);
    case AdvancedSlot::FrameRate:
      if (shown == "保持原帧速率" || shown == "无视频") return {};
      return std::string(shown);
    case AdvancedSlot::SampleRate:
      if (shown == "保持原采样率") return {};
      return std::string(shown);
    case AdvancedSlot::Aspect:
      if (shown == "普通视频4:3模式") return "4:3";
      if (shown == "宽屏视频16:9模式") return "16:9";
      if (shown == "宽屏视频37:20模式") return "37:20";
      if (shown == "宽屏视频47:20模式") return "47:20";
      return {};  // "保持原视频模式", "无视频"
    case AdvancedSlot::VideoBitrate:
    case AdvancedSlot::AudioBitrate:
      // Bitrate slots have no text value; bitrateValue handles them.
      break;
  }
  return {};
}

int32_t bitrateValue(AdvancedSlot slot, std::string_view shown) {
  if (slot == AdvancedSlot::VideoBitrate && (shown == "无视频" || shown == "保持原视频比特率"))
    return kBitrateLeftToEngine;
  if (slot == AdvancedSlot::AudioBitrate && (shown == "保持原音频比特率" || shown == "无损")) return kBitrateLeftToEngine;
  const auto unit = shown.find("kbps");
  // Text without kbps, a quality entry for instance, is no bitrate; "1200 kbps" is cut to "1200 ",
  // trimmed and read as 1200000.
  if (unit == std::string_view::npos) return kBitrateNotSet;
  const auto bits = kbpsToBits(shown.substr(0, unit));
  return bits ? static_cast<int32_t>(*bits) : kBitrateNotSet;
}

std::string qualityLevel(std::string_view shown) {
  if (shown == "画质优先（高）") return std::string(kQualityHigh);
  if (shown == "画质优先（中）") return std::string(kQualityMedium);
  if (shown == "画质优先（低）") return std::string(kQualityLow);
  return {};
}

std::string outputExtensionFromTitle(std::string_view title) {
  if (title.size() < 5) return {};
  // Takes the four characters before the last one, which is expected to be the closing bracket:
  // "(*.mp4)" gives ".mp4", "(*.rm)" gives "*.rm".
  const std::string_view four = title.substr(title.size() - 5, 4);
  if (four == "*.rm") return ".rm";
  if (four == "*.ra") return ".ra";
  // A four-letter extension ("(*.flac)", "(*.aiff)", "(*.webm)", "(*.opus)").
  if (title.size() >= 6 && title[title.size() - 6] == '.' && four.find('.') == std::string_view::npos)
    return "." + std::string(four);
  // A three-letter extension already begins with its dot, so the four characters are returned as
  // they stand.
  return std::string(four);
}

int choiceCodePair(AdvancedSlot slot) {
  switch (slot) {
    case AdvancedSlot::Resolution: return 0;
    case AdvancedSlot::VideoBitrate: return 1;
    case AdvancedSlot::AudioBitrate: return 2;
    case AdvancedSlot::Aspect: return 3;
    case AdvancedSlot::FrameRate: return 4;
    case AdvancedSlot::SampleRate: return 5;
  }
  return 0;
}

std::string advancedChoiceCode(const AdvancedPositions& positions) {
  std::array<int, kAdvancedSlotCount> byPair{};
  // Each slot's position moves to its pair number, so the code's order differs from the enum's:
  // Resolution 2, VideoBitrate 5, FrameRate 1, AudioBitrate 3, SampleRate 0, Aspect 4 gives
  // "020503040100".
  for (int slot = 0; slot < kAdvancedSlotCount; ++slot)
    byPair[choiceCodePair(static_cast<AdvancedSlot>(slot))] = positions[slot];
  std::string code;
  for (int position : byPair) {
    if (position < 0) position = 0;  // a list without a selection counts as its first entry
    if (position < 10) code += '0';
    code += std::to_string(position);
  }
  return code;
}

std::optional<AdvancedPositions> parseAdvancedChoiceCode(std::string_view code) {
  // Anything but exactly twelve decimal digits is rejected; each pair is read back into the slot
  // choiceCodePair assigns to it.
  if (code.size() != 2 * kAdvancedSlotCount) return std::nullopt;
  AdvancedPositions positions{};
  for (int slot = 0; slot < kAdvancedSlotCount; ++slot) {
    const int pair = choiceCodePair(static_cast<AdvancedSlot>(slot));
    const char hi = code[2 * pair], lo = code[2 * pair + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return std::nullopt;
    positions[slot] = (hi - '0') * 10 + (lo - '0');
  }
  return positions;
}

int presetPositionKey(int categoryIndex, int presetIndex) { return (categoryIndex + 1) * 100 + presetIndex; }

std::optional<std::pair<int, int>> splitPresetPositionKey(std::string_view key) {
  const auto value = parseInteger(key);
  if (!value || *value < 0 || *value > INT32_MAX) return std::nullopt;
  const int number = static_cast<int>(*value);
  // "307" gives category index 2 and preset 7; a value below 100 gives category index -1.
  return std::pair<int, int>{number / 100 - 1, number % 100};
}

std::optional<int64_t> parseInteger(std::string_view text) {
  // One leading plus is removed because from_chars accepts only a minus; empty text, whitespace or
  // trailing characters make the parse fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace vantoro
