/*
 * Fills the current-settings fields: a reset to defaults, a preset's parameters loaded on top,
 * then the advanced lists overwriting the six fields they own. loadPresetParams has to run before
 * confirmAdvancedChoices, since its reset would wipe what the lists wrote.
 */
#include "current_settings.h"

#include "rules.h"

namespace vantoro {

void resetCurrentSettings(CurrentSettings& fields) {
  // The input name is moved out and back so the default-constructed assignment below cannot clear
  // it.
  std::string input = std::move(fields.Video_AddFileName);
  fields = CurrentSettings{};
  fields.Video_AddFileName = std::move(input);
}

void loadPresetParams(CurrentSettings& fields, const Preset& preset) {
  resetCurrentSettings(fields);
  const PresetParams& p = preset.params;
  fields.Video_FileExt = p.fileExt;
  fields.Video_VideoCodec = p.videoCodec;
  fields.Video_VideoTag = p.videoTag;
  fields.Video_FrameSize = p.frameSize;
  fields.Video_FrameRate = p.frameRate;
  fields.Video_FrameAspectRatio = p.aspect;
  fields.Video_VideoBitrate = p.videoBitrate;
  fields.Video_AudioCodec = p.audioCodec;
  fields.Video_AudioChannels = p.channels;
  fields.Video_AudioSampleRate = p.sampleRate;
  fields.Video_AudioBitrate = p.audioBitrate;
  fields.Video_TargetType = p.target;
  fields.Video_NormType = p.norm;
  fields.Video_DisableVideo = p.disableVideo;
  // Fields the preset has no value for keep their reset values: the output name, file format,
  // filters, a volume of 256 and an empty quality level.
  fields.Video_VideoOptions = p.videoOptions;
  fields.Video_FormatOptions = p.formatOptions;
}

void setAdvancedField(CurrentSettings& fields, AdvancedSlot slot, const std::string& shownText) {
  switch (slot) {
    case AdvancedSlot::Resolution: fields.Video_FrameSize = advancedTextValue(slot, shownText); break;
    case AdvancedSlot::VideoBitrate:
      fields.Video_VideoBitrate = bitrateValue(slot, shownText);
      // One entry sets both fields: a quality entry gives bitrate kBitrateNotSet and a level such
      // as high, while a kbps entry gives its bits and an empty level.
      fields.Video_VideoQuality = qualityLevel(shownText);
      break;
    case AdvancedSlot::FrameRate: fields.Video_FrameRate = advancedTextValue(slot, shownText); break;
    case AdvancedSlot::AudioBitrate: fields.Video_AudioBitrate = bitrateValue(slot, shownText); break;
    case AdvancedSlot::SampleRate: fields.Video_AudioSampleRate = advancedTextValue(slot, shownText); break;
    case AdvancedSlot::Aspect: fields.Video_FrameAspectRatio = advancedTextValue(slot, shownText); break;
  }
}

void confirmAdvancedChoices(CurrentSettings& fields, const AdvancedLists& lists) {
  for (AdvancedSlot slot : {AdvancedSlot::Resolution, AdvancedSlot::FrameRate, AdvancedSlot::VideoBitrate,
                            AdvancedSlot::SampleRate, AdvancedSlot::AudioBitrate, AdvancedSlot::Aspect})
    setAdvancedField(fields, slot, lists[static_cast<int>(slot)].shown());
}

}  // namespace vantoro
