#pragma once
// A job row: the job list's view of a job (see jobRow), as texts: the input
// file and what the user sees of the job, and in hidden columns what it was
// made with. Every one of its kJobRowColumnCount columns is a text.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantoro {

enum JobColumn : int {
  kColInput = 0,        // full input path
  kColDuration = 1,     // "hh:mm:ss" or "N/A"
  kColSize = 2,         // input size text
  kColOutputName = 3,   // output file name, no folder
  kColProgress = 4,     // "37%", "N/A", "100%"
  kColFps = 5,
  kColPosition = 6,     // time converted so far
  kColOutputSize = 7,   // output size so far
  kColTaskNumber = 8,   // the engine task id of the job + 1; "" when it has none
  kColPresetKey = 9,    // (category index + 1) * 100 + preset index
  kColChoiceCode = 10,  // twelve digits: the six advanced positions
  kColVideoCodec = 11,
  kColAudioCodec = 12,
  kColChannels = 13,
  kColVideoTag = 14,
  kColFileExt = 15,
  kColFrameSize = 16,
  kColVideoBitrate = 17,
  kColFrameRate = 18,
  kColAudioBitrate = 19,
  kColSampleRate = 20,
  kColAspect = 21,
  kColDisableVideo = 22,  // "True" / "False"
  kColTargetType = 23,
  kColNormType = 24,
  // Hidden columns of the later presets; empty for the classic ones.
  kColVideoQuality = 25,  // quality level "high" / "medium" / "low"; empty: by bitrate
  kColVideoOptions = 26,  // video encoder options, "key=value:key=value"
  kColFormatOptions = 27,  // container options ("movflags=+faststart")
  // The input's whole duration in microseconds ("" when unknown), so that a
  // part can be checked against it and column 1 shown again without one.
  kColMediaDuration = 28,
  // The part to convert, in microseconds; both "" when the whole file converts.
  kColClipStart = 29,
  kColClipLength = 30,
  // The estimated size of the output, as column 7 shows sizes; "" when unknown.
  // Shown right after 转换大小.
  kColEstimatedSize = 31,
  // The row's own choice of tracks, as track_choice.h writes it; "" leaves it
  // to the preset and the preferred languages. The subtitle track drawn into
  // the picture is its number, "" for none.
  kColAudioTracks = 32,
  kColSubtitleTracks = 33,
  kColBurnSubtitle = 34,
};
inline constexpr int kJobRowColumnCount = 35;

struct JobColumnInfo {
  std::string_view caption;
  int width;  // 0: hidden from the user
};

// Captions and widths of the job list's columns.
const std::array<JobColumnInfo, kJobRowColumnCount>& jobColumns();

struct JobRow {
  std::array<std::string, kJobRowColumnCount> columns;

  std::string& operator[](int column) { return columns[column]; }
  const std::string& operator[](int column) const { return columns[column]; }
  bool operator==(const JobRow&) const = default;
};

}  // namespace vantoro
