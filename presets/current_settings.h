#pragma once
// The current-settings fields: the encoding parameters of the preset being
// applied, which become the next job row and its engine options.

#include <array>
#include <cstdint>
#include <string>

#include "advanced_lists.h"
#include "catalogue_data.h"

namespace vantoro {

struct CurrentSettings {
  std::string Video_OutPutFileName;
  std::string Video_AddFileName;  // the input being added; not touched by the reset
  std::string Video_FileExt;
  std::string Video_FileFormat;
  std::string Video_VideoCodec;
  std::string Video_VideoTag;
  std::string Video_FrameSize;
  std::string Video_FrameRate;
  std::string Video_FrameAspectRatio;
  int32_t Video_VideoBitrate = -1;
  std::string Video_VideoFilters;
  std::string Video_AudioCodec;
  std::string Video_AudioChannels;
  std::string Video_AudioSampleRate;
  int32_t Video_AudioBitrate = -1;
  std::string Video_AudioVolume = "256";
  std::string Video_TargetType;
  std::string Video_NormType;
  bool Video_DisableVideo = false;
  // Beyond the classic fields: the quality level chosen in the video bitrate
  // list ("high", "medium", "low"; empty when a bitrate is chosen), and the
  // preset's encoder and container options (see PresetParams).
  std::string Video_VideoQuality;
  std::string Video_VideoOptions;
  std::string Video_FormatOptions;

  bool operator==(const CurrentSettings&) const = default;
};

// Every field back to its reset value, except the input name.
void resetCurrentSettings(CurrentSettings& fields);

// Reset, then take the preset's parameters. The output name is left empty;
// naming it needs the input and the output folder (see the job list).
void loadPresetParams(CurrentSettings& fields, const Preset& preset);

// The field one advanced list owns takes the value of the entry it shows.
void setAdvancedField(CurrentSettings& fields, AdvancedSlot slot, const std::string& shownText);

// The six advanced fields take the values of the six lists as shown.
void confirmAdvancedChoices(CurrentSettings& fields, const AdvancedLists& lists);

}  // namespace vantoro
