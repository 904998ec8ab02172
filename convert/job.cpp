/*
 * Turns a job's typed choices into the settings fields, the engine's options, the list row and the
 * saved entry. jobSettings applies the preset and the six advanced positions to a reset
 * CurrentSettings. optionsFrom maps those fields to TOutputOptions and adds the job's tracks and
 * part; outputOptionsFor chains the two. jobRow calls jobSettings once and uses its fields both
 * for the options and for its own columns. queuedRowOf copies the choices directly.
 */
#include "job.h"

#include "advanced_lists.h"
#include "catalogue.h"
#include "text_formats.h"
#include "track_choice.h"

namespace vantoro {

namespace {

// A number the fields hold as text; empty or no whole number: not set.
int32_t numberOr(const std::string& text, int32_t otherwise) {
  // A whole number beyond the int32 range also gives `otherwise`, rather than being truncated.
  const auto value = parseInteger(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return otherwise;
  return static_cast<int32_t>(*value);
}

// The later video categories keep every audio track of a film; the classic
// ones and the music presets keep one.
bool keepsEveryAudioTrack(const Job& job, const CurrentSettings& f) {
  // Category indexes from kClassicCategoryCount up to, but not including, kCategoryCount count as
  // the later ones. A conversion with video disabled keeps a single track even there.
  return job.categoryIndex >= kClassicCategoryCount && job.categoryIndex < kCategoryCount && !f.Video_DisableVideo;
}

}  // namespace

CurrentSettings jobSettings(const Job& job) {
  CurrentSettings f;
  f.Video_AddFileName = job.input;
  const Preset* preset = presetAt(job.categoryIndex, job.presetIndex);
  if (!preset) return f;
  loadPresetParams(f, *preset);
  AdvancedLists lists = advancedListsFor(preset->number);
  selectPositions(lists, job.positions);
  // The job's positions are selected in this preset's own lists, and confirmAdvancedChoices then
  // writes the chosen entries into the fields loaded from the preset.
  confirmAdvancedChoices(f, lists);
  // Set last, so the field holds the job's name whatever the earlier steps left in it.
  f.Video_OutPutFileName = job.outputName;
  return f;
}

namespace {

// The engine's options of the job whose fields jobSettings gave.
TOutputOptions optionsFrom(const Job& job, const CurrentSettings& f) {
  TOutputOptions o;
  const std::string& videoCodec = f.Video_VideoCodec;
  // The stream-copy marker is not a codec name: it sets CopyVideo and leaves VideoCodec at its
  // default.
  if (videoCodec == kStreamCopy)
    o.CopyVideo = true;
  else
    o.VideoCodec = videoCodec;
  // libx264 gets a fixed preset name instead of the tag; every other codec, copy included, passes
  // the field's tag.
  if (videoCodec == "libx264")
    o.VideoPreset = "libx264-default";
  else
    o.VideoTag = f.Video_VideoTag;
  const std::string& audioCodec = f.Video_AudioCodec;
  // Empty and "AUTO" leave AudioCodec at its default.
  if (audioCodec == kStreamCopy)
    o.CopyAudio = true;
  else if (!audioCodec.empty() && audioCodec != "AUTO")
    o.AudioCodec = audioCodec;
  o.VideoQuality = videoQualityValue(videoCodec, f.Video_VideoQuality);
  o.VideoCodecOptions = f.Video_VideoOptions;
  o.FormatOptions = f.Video_FormatOptions;
  o.AudioChannels = numberOr(f.Video_AudioChannels, -1);
  o.FileExt = f.Video_FileExt;
  o.FrameSize = f.Video_FrameSize;
  if (f.Video_VideoBitrate != kBitrateLeftToEngine) o.VideoBitrate = f.Video_VideoBitrate;
  o.FrameRate = f.Video_FrameRate;
  // Both markers leave the audio bitrate to the engine.
  if (f.Video_AudioBitrate != kBitrateLeftToEngine && f.Video_AudioBitrate != kAudioBitrateLeftToEngine)
    o.AudioBitrate = f.Video_AudioBitrate;
  // "AUTO" leaves the default; any other text that is not a whole number gives -1.
  if (f.Video_AudioSampleRate != "AUTO") o.AudioSampleRate = numberOr(f.Video_AudioSampleRate, -1);
  o.FrameAspectRatio = f.Video_FrameAspectRatio;
  o.DisableVideo = f.Video_DisableVideo;
  const std::string& target = f.Video_TargetType;
  // Only "vcd", "svcd" and "dvd" select a target, and only "PAL" and "NTSC" select a norm. Any
  // other text, including another letter case, falls to ttIgnore or ntAuto.
  o.TargetType = target == "vcd" ? ttVCD : target == "svcd" ? ttSVCD : target == "dvd" ? ttDVD : ttIgnore;
  const std::string& norm = f.Video_NormType;
  o.NormType = norm == "PAL" ? ntPAL : norm == "NTSC" ? ntNTSC : ntAuto;
  // Set to 256 for every job; no settings field feeds it.
  o.AudioVolume = 256;
  o.AudioTracks = trackListText(job.trackChoice.audio);
  o.SubtitleTracks = trackListText(job.trackChoice.subtitles);
  o.BurnSubtitle = job.trackChoice.burnSubtitle;
  o.KeepAllAudio = keepsEveryAudioTrack(job, f);
  // Start and length in microseconds, copied only for a part; the whole file leaves both at their
  // defaults.
  if (job.part) {
    o.TimeStart = job.part->startUs;
    o.TimeLength = job.part->lengthUs;
  }
  return o;
}

}  // namespace

TOutputOptions outputOptionsFor(const Job& job) { return optionsFrom(job, jobSettings(job)); }

JobRow jobRow(const Job& job) {
  // The row is made on every report of the job's progress: the preset's lists once.
  const CurrentSettings f = jobSettings(job);
  const TOutputOptions o = optionsFrom(job, f);
  JobRow row;
  row[kColInput] = job.input;
  // An unknown duration (0 or below) leaves the column empty.
  if (job.durationUs > 0) row[kColMediaDuration] = std::to_string(job.durationUs);
  row[kColSize] = sizeText(job.fileSize);
  row[kColOutputName] = job.outputName;
  row[kColProgress] = job.progress.percent;
  row[kColFps] = job.progress.fps;
  row[kColPosition] = job.progress.position;
  row[kColOutputSize] = job.progress.outputSize;
  // The column counts from 1, so task 0 shows as "1"; a job without a task leaves it empty.
  if (job.taskId >= 0) row[kColTaskNumber] = std::to_string(job.taskId + 1);
  row[kColPresetKey] = std::to_string(presetPositionKey(job.categoryIndex, job.presetIndex));
  row[kColChoiceCode] = advancedChoiceCode(job.positions);
  row[kColVideoCodec] = f.Video_VideoCodec;
  // Shows the copy marker when copying, and otherwise AudioCodec as optionsFrom set it.
  row[kColAudioCodec] = o.CopyAudio ? std::string(kStreamCopy) : o.AudioCodec;
  row[kColChannels] = std::to_string(o.AudioChannels);
  row[kColVideoTag] = o.VideoTag;
  row[kColFileExt] = o.FileExt;
  row[kColFrameSize] = o.FrameSize;
  row[kColVideoBitrate] = std::to_string(o.VideoBitrate);
  row[kColFrameRate] = o.FrameRate;
  row[kColAudioBitrate] = std::to_string(o.AudioBitrate);
  row[kColSampleRate] = std::to_string(o.AudioSampleRate);
  row[kColAspect] = o.FrameAspectRatio;
  row[kColDisableVideo] = f.Video_DisableVideo ? "True" : "False";
  row[kColTargetType] = f.Video_TargetType;
  row[kColNormType] = f.Video_NormType;
  row[kColVideoQuality] = f.Video_VideoQuality;
  row[kColVideoOptions] = f.Video_VideoOptions;
  row[kColFormatOptions] = f.Video_FormatOptions;
  setClipRange(row, job.part);  // columns 29 and 30, and 1 as the part's length or the file's
  row[kColEstimatedSize] = job.estimate ? sizeText(*job.estimate) : std::string();
  setTrackChoice(row, job.trackChoice);
  return row;
}

QueuedRow queuedRowOf(const Job& job) {
  QueuedRow q;
  q.inputPath = job.input;
  q.categoryIndex = job.categoryIndex;
  q.presetIndex = job.presetIndex;
  // The preset's number is saved beside its indexes, so a restore can tell whether the same
  // position still holds the same preset.
  q.presetNumber = presetNumber(job.categoryIndex, job.presetIndex);
  q.advanced = job.positions;
  q.outputName = job.outputName;
  // The clip fields are written only for a part; otherwise they keep QueuedRow's defaults.
  if (job.part) {
    q.clipStartUs = job.part->startUs;
    q.clipLengthUs = job.part->lengthUs;
  }
  q.audioTracks = trackListText(job.trackChoice.audio);
  q.subtitleTracks = trackListText(job.trackChoice.subtitles);
  q.burnSubtitle = job.trackChoice.burnSubtitle;
  q.status = job.status;
  return q;
}

}  // namespace vantoro
