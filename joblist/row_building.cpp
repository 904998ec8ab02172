/*
 * Converts the current-settings fields into engine output options and into job-list row columns.
 * outputOptionsFromFields maps field texts to TOutputOptions, and marker texts such as
 * kStreamCopy, "AUTO" and the bitrate markers leave an option at its default or switch on copying.
 * buildJobRow fills a fresh row from a NewRowSource once the engine task and output options exist.
 * writeFieldsToRow overwrites an existing row's setting columns from the fields and calls
 * writeAdvancedValuesToRow for the six advanced ones.
 */
#include "row_building.h"

#include "catalogue.h"
#include "naming.h"
#include "rules.h"
#include "text_formats.h"

namespace vantoro {

namespace {

// An empty field leaves the option at its default-constructed value.
void copyIfSet(std::string& to, const std::string& from) {
  if (!from.empty()) to = from;
}

// Out-of-range values are refused rather than truncated: "3000000000" gives nullopt, which the
// callers turn into -1.
std::optional<int32_t> wholeNumber(const std::string& text) {
  const auto value = parseInteger(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*value);
}

}  // namespace

TOutputOptions outputOptionsFromFields(const CurrentSettings& f) {
  TOutputOptions o;
  if (f.Video_VideoCodec == kStreamCopy) {
    o.CopyVideo = true;
  } else if (!f.Video_VideoCodec.empty()) {
    o.VideoCodec = f.Video_VideoCodec;
    // Only libx264 gets a preset name; other codecs keep the default.
    if (f.Video_VideoCodec == "libx264") o.VideoPreset = "libx264-default";
  }
  if (f.Video_AudioCodec == kStreamCopy) o.CopyAudio = true;
  else if (!f.Video_AudioCodec.empty() && f.Video_AudioCodec != "AUTO") o.AudioCodec = f.Video_AudioCodec;
  o.VideoQuality = videoQualityValue(f.Video_VideoCodec, f.Video_VideoQuality);
  o.VideoCodecOptions = f.Video_VideoOptions;
  o.FormatOptions = f.Video_FormatOptions;
  copyIfSet(o.FrameRate, f.Video_FrameRate);
  o.DisableVideo = f.Video_DisableVideo;
  // A non-empty channel count that is not a whole number in int32 range becomes -1, while an empty
  // one keeps the default.
  if (!f.Video_AudioChannels.empty()) o.AudioChannels = wholeNumber(f.Video_AudioChannels).value_or(-1);
  if (!f.Video_AudioSampleRate.empty() && f.Video_AudioSampleRate != "AUTO")
    o.AudioSampleRate = wholeNumber(f.Video_AudioSampleRate).value_or(-1);
  copyIfSet(o.FrameSize, f.Video_FrameSize);
  // An empty TargetType keeps the default, and any unrecognised non-empty value becomes ttIgnore.
  if (!f.Video_TargetType.empty()) {
    if (f.Video_TargetType == "vcd") o.TargetType = ttVCD;
    else if (f.Video_TargetType == "svcd") o.TargetType = ttSVCD;
    else if (f.Video_TargetType == "dvd") o.TargetType = ttDVD;
    else o.TargetType = ttIgnore;
  }
  if (f.Video_NormType == "PAL") o.NormType = ntPAL;
  else if (f.Video_NormType == "NTSC") o.NormType = ntNTSC;
  else o.NormType = ntAuto;
  // A volume that is no number leaves the sound as it is.
  o.AudioVolume = f.Video_AudioVolume == "256" ? 256 : wholeNumber(f.Video_AudioVolume).value_or(256);
  copyIfSet(o.FrameAspectRatio, f.Video_FrameAspectRatio);
  // A bitrate is copied only when the field differs from the markers that leave the choice to the
  // engine; audio has two such markers.
  if (f.Video_AudioBitrate != kBitrateLeftToEngine && f.Video_AudioBitrate != kAudioBitrateLeftToEngine)
    o.AudioBitrate = f.Video_AudioBitrate;
  copyIfSet(o.FileFormat, f.Video_FileFormat);
  copyIfSet(o.VideoFilters, f.Video_VideoFilters);
  copyIfSet(o.VideoTag, f.Video_VideoTag);
  if (f.Video_VideoBitrate != kBitrateLeftToEngine) o.VideoBitrate = f.Video_VideoBitrate;
  return o;
}

// Expects input.FileName and output.FileName to be filled already (see NewRowSource); only the
// file-name part of the output path is stored.
JobRow buildJobRow(const NewRowSource& s) {
  JobRow row;
  row[kColInput] = s.input.FileName;
  // A duration of 0 or less shows "N/A" and leaves the media-duration column unset.
  row[kColDuration] = durationText(s.durationUs);
  if (s.durationUs > 0) row[kColMediaDuration] = std::to_string(s.durationUs);
  row[kColSize] = sizeText(s.fileSize);
  row[kColOutputName] = fileNamePart(s.output.FileName);
  setTaskId(row, s.taskId);
  // The preset key and choice code are the texts that queuedRowFrom later parses back with
  // splitPresetPositionKey and parseAdvancedChoiceCode.
  row[kColPresetKey] = std::to_string(presetPositionKey(s.categoryIndex, s.presetIndex));
  row[kColChoiceCode] = advancedChoiceCode(s.positions);
  // Copy modes are written as kStreamCopy, the same text a field uses to choose them.
  row[kColVideoCodec] = s.output.CopyVideo ? std::string(kStreamCopy) : s.output.VideoCodec;
  row[kColAudioCodec] = s.output.CopyAudio ? std::string(kStreamCopy) : s.output.AudioCodec;
  row[kColChannels] = std::to_string(s.output.AudioChannels);
  row[kColVideoTag] = s.output.VideoTag;
  row[kColFileExt] = s.output.FileExt;
  row[kColFrameSize] = s.output.FrameSize;
  row[kColVideoBitrate] = std::to_string(s.output.VideoBitrate);
  row[kColFrameRate] = s.output.FrameRate;
  row[kColAudioBitrate] = std::to_string(s.output.AudioBitrate);
  row[kColSampleRate] = std::to_string(s.output.AudioSampleRate);
  row[kColAspect] = s.output.FrameAspectRatio;
  // The boolean is stored as the text "True" or "False".
  row[kColDisableVideo] = s.fields.Video_DisableVideo ? "True" : "False";
  row[kColTargetType] = s.fields.Video_TargetType;
  row[kColNormType] = s.fields.Video_NormType;
  row[kColVideoQuality] = s.fields.Video_VideoQuality;
  row[kColVideoOptions] = s.fields.Video_VideoOptions;
  row[kColFormatOptions] = s.fields.Video_FormatOptions;
  return row;
}

// Unlike buildJobRow, this writes the field texts as they are (the channel count text, for
// instance, not a parsed number) and leaves the input, name, task and preset columns alone.
void writeFieldsToRow(JobRow& row, const CurrentSettings& f) {
  row[kColVideoCodec] = f.Video_VideoCodec;
  row[kColAudioCodec] = f.Video_AudioCodec;
  row[kColChannels] = f.Video_AudioChannels;
  row[kColVideoTag] = f.Video_VideoTag;
  row[kColFileExt] = f.Video_FileExt;
  writeAdvancedValuesToRow(row, f);
  row[kColDisableVideo] = f.Video_DisableVideo ? "True" : "False";
  row[kColTargetType] = f.Video_TargetType;
  row[kColNormType] = f.Video_NormType;
  row[kColVideoOptions] = f.Video_VideoOptions;
  row[kColFormatOptions] = f.Video_FormatOptions;
}

// Both bitrates are numeric fields written through std::to_string; the other values are copied as
// text.
void writeAdvancedValuesToRow(JobRow& row, const CurrentSettings& f) {
  row[kColFrameSize] = f.Video_FrameSize;
  row[kColVideoBitrate] = std::to_string(f.Video_VideoBitrate);
  row[kColVideoQuality] = f.Video_VideoQuality;
  row[kColFrameRate] = f.Video_FrameRate;
  row[kColAudioBitrate] = std::to_string(f.Video_AudioBitrate);
  row[kColSampleRate] = f.Video_AudioSampleRate;
  row[kColAspect] = f.Video_FrameAspectRatio;
}

}  // namespace vantoro
