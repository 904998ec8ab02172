#pragma once
// Types of the preset catalogue and the static tables themselves.

#include <array>
#include <span>
#include <string_view>

namespace vantoro {

// The six advanced settings, in the order the lists are filled.
enum class AdvancedSlot : int { Resolution = 0, VideoBitrate, FrameRate, AudioBitrate, SampleRate, Aspect };
inline constexpr int kAdvancedSlotCount = 6;

// A fixed list of choices shared between presets (R1, V3, A1, ...).
struct NamedList {
  std::string_view name;
  std::span<const std::string_view> items;
};

struct ListChoice {
  const NamedList* list;
  int index;  // the entry selected when the preset is chosen
};

// The bitrate markers of the presets, the current-settings fields and the rows.
inline constexpr int kBitrateNotSet = -1;
inline constexpr int kBitrateLeftToEngine = -1000;       // also the video bitrate entry "无视频"
inline constexpr int kAudioBitrateLeftToEngine = -2000;  // the audio bitrate's second marker

// Encoding parameters of one preset. Empty text means "not set"; the bitrates
// use kBitrateNotSet and kBitrateLeftToEngine. A codec named kStreamCopy
// ("copy") keeps the input's stream as it is, without re-encoding.
struct PresetParams {
  std::string_view out;         // extension given to the output name, with the dot
  std::string_view fileExt;     // container extension handed to the engine
  std::string_view videoCodec;
  std::string_view videoTag;
  std::string_view frameSize;   // "W*H"
  std::string_view frameRate;
  std::string_view aspect;
  int videoBitrate;
  std::string_view audioCodec;
  std::string_view channels;
  std::string_view sampleRate;
  int audioBitrate;
  std::string_view target;      // "dvd", "svcd", "vcd"
  std::string_view norm;        // "PAL"
  bool disableVideo;
  // Options of the video encoder as FFmpeg names them, "key=value" pairs
  // joined by ':' ("preset=medium:pixel_format=yuv420p"): its speed and the
  // pictures' pixel format. Empty: the encoder's defaults.
  std::string_view videoOptions{};
  // Options of the container writer ("movflags=+faststart"). Empty: none.
  std::string_view formatOptions{};
};

struct Preset {
  int number;  // category code * 100 + index
  int index;   // position in its category's list
  std::string_view title;
  std::string_view caption;  // the description line
  PresetParams params;
  std::array<ListChoice, kAdvancedSlotCount> advanced;  // indexed by AdvancedSlot
};

struct Category {
  int index;
  std::string_view caption;
  int code;  // the catalogue's number for the category; not its position
  std::span<const Preset> presets;
  // Its presets convert with hardware encoders: the category is offered only
  // where one of them opens.
  bool needsHardware = false;
};

// The constant-quality values of one video encoder for the three quality
// entries of the video bitrate lists, on the encoder's own scale (x264's CRF,
// SVT-AV1's CRF, ...). A hardware encoder uses the scale of its software
// counterpart, so a row that falls back to software keeps its quality.
struct QualityScale {
  std::string_view encoder;
  int high;
  int medium;
  int low;
};

namespace catalogue_data {
extern const NamedList kNamedLists[74];
extern const Category kCategories[24];
extern const QualityScale kQualityScales[10];
}  // namespace catalogue_data

}  // namespace vantoro
