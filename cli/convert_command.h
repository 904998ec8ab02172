#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "progress_printer.h"
#include "records.h"

namespace vantoro {

// The options choosing an advanced entry, in slot order.
inline constexpr std::array<const char*, 6> kAdvancedOptions{"--resolution",    "--video-bitrate", "--frame-rate",
                                                             "--audio-bitrate", "--sample-rate",   "--aspect"};

struct ConvertCommand {
  int presetNumber = -1;
  // Advanced entry per slot (resolution, video bitrate, frame rate, audio
  // bitrate, sample rate, aspect); -1 keeps the preset's preselected entry.
  std::array<int, 6> choices{-1, -1, -1, -1, -1, -1};
  std::string outputFolder;
  int threads = 1;
  TThreadPriority priority = tpNormal;
  bool overwrite = false;
  bool verbose = false;  // the media libraries' informational messages too
  bool quiet = false;    // only errors (failed and skipped files, messages) and the summary line
  // The part of every file to convert, as typed (see parseClipRequest); not
  // given: from the start, to the end.
  std::optional<std::string> start;
  std::optional<std::string> length;
  std::optional<std::string> end;
  // The tracks every file keeps, as typed (see trackOptionValue); not given:
  // the preset's rule and the preferred languages decide.
  std::optional<std::string> audioTracks;
  std::optional<std::string> subtitleTracks;
  std::optional<std::string> burnSubtitle;
  // Preferred languages ("chi;eng"); not given: the system's language.
  std::optional<std::string> audioLanguages;
  std::optional<std::string> subtitleLanguages;
  bool dryRun = false;  // print the output names and estimated sizes, write nothing
  std::vector<std::string> files;
};

// Converts the files, in the order given, showing the progress on `terminal`;
// returns the process exit code (0 when every file converted).
int runConvert(const ConvertCommand& command, const TerminalOutput& terminal);

}  // namespace vantoro
