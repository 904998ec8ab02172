#pragma once
// Records exchanged with the media engine. Plain values with no FFmpeg types, so
// that the catalogue, the job list and the command line can build them without
// linking the engine.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The engine's "no value" marker for timestamps (FFmpeg's AV_NOPTS_VALUE).
inline constexpr int64_t kNoTimestamp = std::numeric_limits<int64_t>::min();

enum TOptionTargetType { ttIgnore, ttVCD, ttSVCD, ttDVD };
enum TOptionNormType { ntAuto, ntPAL, ntNTSC };
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal };
enum TLogLevel {
  llQuiet = 0,
  llPanic = 1,
  llFatal = 2,
  llError = 3,
  llWarning = 4,
  llInfo = 5,
  llVerbose = 6,
  llDebug = 7
};

// Why a file could not be probed, added or converted. The engine decides the
// kind where the failure happens; the words shown to people are made from the
// kind alone, never from the detail text (which may quote any file name).
enum class TFailureKind {
  None,
  Stopped,            // the user stopped the batch
  NotFound,           // no such file or folder
  IsFolder,
  NotRegularFile,     // a device, pipe or socket
  NotAFolder,         // a part of the path is a file
  PermissionDenied,
  DiskFull,
  QuotaExceeded,
  FileTooLarge,       // too large for the target file system
  ReadOnly,           // read-only file system
  NameTooLong,
  EmptyFile,
  NotMedia,           // no known audio or video format
  Damaged,            // damaged or truncated media data
  Unsupported,        // a codec, or a setting the output format does not take
  EncoderFailed,
  NoAudio,            // the output takes audio only and the file has none
  NothingToConvert,   // no stream the output can carry
  NoPicture,          // no picture could be decoded
  OutputIsInput,      // the output would replace the task's own input
  OutputIsOtherInput, // the output would replace another task's input
  NoOutput,           // no output file was given
  OutputRemoved,      // the output being written was removed or replaced (its folder deleted)
  OutOfMemory,
  DeviceError,        // input/output error of the device
  Busy,               // a batch is still running
  Other,
};

struct TInputOptions {
  std::string FileName;  // UTF-8 path; AddTask fills it when empty
  std::string FileFormat;  // empty: found by probing
  // Microseconds from the input's start where reading begins; added to
  // TOutputOptions::TimeStart. kNoTimestamp or <= 0: from the start.
  int64_t TimeStart = kNoTimestamp;
  int32_t ProgramID = -1;
  std::string ExtOptions;

  bool operator==(const TInputOptions&) const = default;
};

// Every field left at its default means "not set": the engine then keeps the
// input's property or the format's default. Numbers <= 0 are never applied.
struct TOutputOptions {
  std::string FileName;  // full output path, given through SetOutputFile
  std::string FileExt;   // container by extension (".mp4"); empty: from FileName
  std::string FileFormat;
  std::string VideoCodec;
  std::string VideoPreset;  // "libx264-default": x264's default preset
  std::string AudioCodec;
  std::string FrameSize;  // "W*H"
  std::string FrameRate;  // "25", "29.97"
  std::string FrameAspectRatio;  // display aspect "4:3", "16:9", "37:20"
  std::string VideoTag;  // four-character codec tag
  std::string VideoFilters;
  std::string AudioLanguage;
  int32_t VideoBitrate = -1;  // bit/s
  int32_t AudioBitrate = -1;  // bit/s
  int32_t AudioChannels = -1;
  int32_t AudioSampleRate = -1;  // Hz
  int32_t AudioVolume = -1;  // 256 = unchanged
  int32_t AudioSyncMethod = 0;
  int32_t Tag = 0;
  bool DisableVideo = false;
  bool DisableAudio = false;
  bool DisableSubtitle = false;
  bool CopyTimestamp = false;
  // The part of the input to convert, in microseconds: from TimeStart after
  // the input's start, TimeLength long. The output starts at that point
  // within one picture, its sound cut to the sample, its times from 0, and
  // lasts TimeLength; progress counts the part. Copied streams start at the
  // key frame before TimeStart (a log line says so) and end at the same end.
  // kNoTimestamp or <= 0: from the start, to the end.
  int64_t TimeStart = kNoTimestamp;
  int64_t TimeLength = kNoTimestamp;
  TOptionTargetType TargetType = ttIgnore;
  TOptionNormType NormType = ntAuto;

  // Constant quality instead of a bitrate, on the video encoder's own scale:
  // CRF for libx264, libx265, libsvtav1 and libvpx-vp9 (VP9 then runs with
  // bitrate 0), CQ for the NVENC encoders, global quality for QSV, QP for
  // VAAPI. > 0 applies and VideoBitrate is then not used; -1: not set.
  int32_t VideoQuality = -1;
  // Options of the video encoder under FFmpeg's names, "key=value" pairs
  // joined by ':' ("preset=medium:x265-params=log-level=error").
  // "pixel_format" chooses the pictures' pixel format; an option the encoder
  // does not know is logged and ignored. When a hardware encoder cannot be
  // opened and the task falls back to software, only "pixel_format" is kept.
  std::string VideoCodecOptions;
  // Options of the container writer in the same form ("movflags=+faststart").
  std::string FormatOptions;
  // Stream copy: the input's video (CopyVideo) or audio tracks (CopyAudio:
  // those AudioTracks keeps) go into the output packet by packet, without
  // decoding; picture, rate and bitrate fields do not apply to them. A track
  // the container cannot hold is converted instead, to H.264 video or AAC
  // audio, and a log line says so. VideoCodec and AudioCodec are then
  // ignored. Subtitles follow SubtitleTracks, copied or not.
  bool CopyVideo = false;
  bool CopyAudio = false;

  // Which of the input's tracks go into the output. Tracks are numbered from
  // 1 per kind in the file's order, as the probe lists them (TTrackInfo);
  // the lists are written as track_choice.h reads them.
  // AudioTracks: "" the preset's rule: every audio track with KeepAllAudio,
  // else one, the first in PreferredAudioLanguages, else the usual choice;
  // "all"; or "2,1": those in that order, the first the default track. A
  // container that holds one audio track keeps the first of them.
  std::string AudioTracks;
  bool KeepAllAudio = false;
  // SubtitleTracks: "" or "all" every subtitle track the container can hold
  // (text ones converted to its own kind); "none"; or "1,3".
  std::string SubtitleTracks;
  // The subtitle track drawn into the picture; 0: none. It is not also kept
  // as a subtitle track.
  int32_t BurnSubtitle = 0;
  // Languages as ISO 639-2 codes, most wanted first, ';' between ("chi;eng").
  // For rows without their own choice: the audio track kept when one is, and
  // the subtitle track marked as the default one.
  std::string PreferredAudioLanguages;
  std::string PreferredSubtitleLanguages;

  bool operator==(const TOutputOptions&) const = default;
};

// One audio or subtitle track of a file, as people choose among them.
struct TTrackInfo {
  enum Kind { Audio, Subtitle };
  Kind TrackKind = Audio;
  int Number = 0;          // 1-based among the file's tracks of its kind, in file order
  int StreamIndex = -1;    // the stream's index in the file
  std::string Language;    // ISO 639-2 as the file gives it ("chi", "eng"); "" when unknown
  std::string Title;
  std::string CodecName;   // "aac", "subrip", "hdmv_pgs_subtitle"
  int Channels = 0;        // audio
  bool Text = false;       // a subtitle of text (SRT, ASS, WebVTT, MP4 text), not pictures
  bool Default = false;
  bool Forced = false;

  bool operator==(const TTrackInfo&) const = default;
};

struct TProgressInfo {
  int32_t TaskIndex = -1;  // the task's id, as AddTask gave it
  int32_t FileIndex = 0;
  int64_t FrameNumber = 0;
  int32_t FPS = 0;
  float Quality = 0;
  double BitRate = 0;             // kbit/s so far
  int64_t CurrentSize = 0;        // bytes written so far
  int64_t CurrentDuration = 0;    // microseconds converted so far
  int64_t TotalDuration = 0;      // microseconds; <= 0 when unknown
};

struct TTerminateInfo {
  int32_t TaskIndex = -1;  // the task's id, as AddTask gave it; -1: the whole batch has ended
  bool Finished = false;   // converted to the end
  bool Exception = false;  // ended with an error
  // The engine's own words, in Chinese: what failed and why. The task's input
  // is not named (whoever shows the words names it); other files are.
  std::string ExceptionMsg;
  TFailureKind FailureKind = TFailureKind::None;  // Stopped for a stopped task
  // Where a finished task's output was written. Without overwriting this may
  // be a numbered variant of the name given, taken when that name was
  // occupied meanwhile.
  std::string OutputFileName;
};

namespace vantoro::engine {

// A downscaled RGB24 copy of a picture being converted, for a preview pane.
struct TPreviewFrame {
  int32_t TaskIndex = -1;  // the task's id, as AddTask gave it
  int Width = 0;
  int Height = 0;
  int64_t PositionUs = 0;
  std::vector<uint8_t> Rgb;  // Width * 3 bytes per row, Height rows
};

}  // namespace vantoro::engine
