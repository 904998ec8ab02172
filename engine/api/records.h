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

struct TInputOptions {
  std::string FileName;  // UTF-8 path; AddTask fills it when empty
  std::string FileFormat;  // empty: found by probing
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
  int64_t TimeStart = kNoTimestamp;
  int64_t TimeLength = kNoTimestamp;
  TOptionTargetType TargetType = ttIgnore;
  TOptionNormType NormType = ntAuto;

  bool operator==(const TOutputOptions&) const = default;
};

struct TProgressInfo {
  int32_t TaskIndex = -1;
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
  int32_t TaskIndex = -1;  // -1: the whole batch has ended
  bool Finished = false;   // converted to the end
  bool Exception = false;  // ended with an error
  std::string ExceptionMsg;
};

namespace vantoro::engine {

// A downscaled RGB24 copy of a picture being converted, for a preview pane.
struct TPreviewFrame {
  int32_t TaskIndex = -1;
  int Width = 0;
  int Height = 0;
  int64_t PositionUs = 0;
  std::vector<uint8_t> Rgb;  // Width * 3 bytes per row, Height rows
};

}  // namespace vantoro::engine
