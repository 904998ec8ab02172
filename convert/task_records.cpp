/*
 * Turns one job row's text columns into the engine's input and output options. A column that is
 * empty, unparsable, AUTO or one of the engine-default markers leaves its field at the default or
 * at -1.
 */
#include "task_records.h"

#include "catalogue.h"
#include "clip_range.h"
#include "rules.h"

namespace vantoro {

namespace {

// A numeric column that is empty or no whole number leaves the field not set.
int32_t numberOr(const std::string& text, int32_t otherwise) {
  const auto value = parseInteger(text);
  // A value outside int32, or text parseInteger rejects, gives the fallback instead of being cut
  // down.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return otherwise;
  return static_cast<int32_t>(*value);
}

// The later video categories keep every audio track of a film; the classic
// ones and the music presets keep one.
bool keepsEveryAudioTrack(const JobRow& row) {
  const auto key = parseInteger(row[kColPresetKey]);
  if (!key || *key < 100) return false;
  // The key holds the category in its hundreds: a key of 305 gives category index 2, and a key
  // below 100 gives none.
  const int categoryIndex = static_cast<int>(*key / 100 - 1);
  return categoryIndex >= kClassicCategoryCount && categoryIndex < kCategoryCount && row[kColDisableVideo] != "True";
}

}  // namespace

TInputOptions inputOptionsFromRow(const JobRow& row) {
  TInputOptions in;
  in.FileName = row[kColInput];
  return in;
}

TOutputOptions outputOptionsFromRow(const JobRow& row) {
  TOutputOptions o;
  const std::string& videoCodec = row[kColVideoCodec];
  if (videoCodec == kStreamCopy) o.CopyVideo = true;
  else o.VideoCodec = videoCodec;
  if (videoCodec == "libx264") o.VideoPreset = "libx264-default";
  const std::string& audioCodec = row[kColAudioCodec];
  if (audioCodec == kStreamCopy) o.CopyAudio = true;
  else if (!audioCodec.empty() && audioCodec != "AUTO") o.AudioCodec = audioCodec;
  o.VideoQuality = videoQualityValue(videoCodec, row[kColVideoQuality]);
  o.VideoCodecOptions = row[kColVideoOptions];
  o.FormatOptions = row[kColFormatOptions];
  o.AudioChannels = numberOr(row[kColChannels], -1);
  // The tag column is ignored for libx264, which gets a fixed VideoPreset instead.
  if (videoCodec != "libx264") o.VideoTag = row[kColVideoTag];
  o.FileExt = row[kColFileExt];
  o.FrameSize = row[kColFrameSize];
  o.VideoBitrate = numberOr(row[kColVideoBitrate], -1);
  o.FrameRate = row[kColFrameRate];
  const std::string& audioBitrate = row[kColAudioBitrate];
  // Both markers, as the column writes them, leave the audio bitrate to the engine.
  if (audioBitrate != std::to_string(kBitrateLeftToEngine) && audioBitrate != std::to_string(kAudioBitrateLeftToEngine))
    o.AudioBitrate = numberOr(audioBitrate, -1);
  const std::string& sampleRate = row[kColSampleRate];
  // AUTO leaves the sample rate unset; other unparsable text gives -1.
  if (sampleRate != "AUTO") o.AudioSampleRate = numberOr(sampleRate, -1);
  o.FrameAspectRatio = row[kColAspect];
  o.DisableVideo = row[kColDisableVideo] == "True";
  const std::string& target = row[kColTargetType];
  // Any other target or norm text falls to ttIgnore or ntAuto.
  o.TargetType = target == "vcd" ? ttVCD : target == "svcd" ? ttSVCD : target == "dvd" ? ttDVD : ttIgnore;
  const std::string& norm = row[kColNormType];
  o.NormType = norm == "PAL" ? ntPAL : norm == "NTSC" ? ntNTSC : ntAuto;
  o.AudioVolume = 256;
  o.AudioTracks = row[kColAudioTracks];
  o.SubtitleTracks = row[kColSubtitleTracks];
  o.BurnSubtitle = numberOr(row[kColBurnSubtitle], 0);
  o.KeepAllAudio = keepsEveryAudioTrack(row);
  // Only a row with a clip range sets TimeStart and TimeLength; otherwise both keep their
  // defaults.
  if (const std::optional<ClipRange> clip = clipRangeOf(row)) {
    o.TimeStart = clip->startUs;
    o.TimeLength = clip->lengthUs;
  }
  return o;
}

}  // namespace vantoro
