#pragma once
// The job list as it stands, kept on disk while a batch may be under way, so
// that a crash, a kill or a power cut does not lose it: one entry per row with
// the choices it was made with and whether it still waits, is done or failed.
// Written whole to a new temporary file, flushed to the disk and renamed over
// the last one, so the file is always one complete list and a link planted
// beside it is never written through (see atomic_file.h). A clean exit removes it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "job_row.h"
#include "naming.h"
#include "rules.h"

namespace vantoro {

enum class QueuedStatus { Waiting, Done, Failed };

// What one row needs to be made again through the ordinary add path.
struct QueuedRow {
  std::string inputPath;
  int categoryIndex = 0;
  int presetIndex = 0;
  // The preset's number when saved: a restore can tell whether the same
  // position still holds the same preset.
  int presetNumber = -1;
  AdvancedPositions advanced{};  // the six list positions, indexed by AdvancedSlot
  std::string outputName;        // file name only, no folder
  int64_t clipStartUs = -1;      // the part to convert; -1: none set
  int64_t clipLengthUs = -1;
  // The row's own choice of tracks, as its columns hold it ("" the rule);
  // lists saved before these were kept have none.
  std::string audioTracks;
  std::string subtitleTracks;
  int burnSubtitle = 0;
  QueuedStatus status = QueuedStatus::Waiting;

  bool operator==(const QueuedRow&) const = default;
};

// Why a saved list cannot be used. Each is answered with a log line and the
// file's removal, never more.
enum class QueueFileError {
  NotFound,      // no file: the last run ended cleanly
  Unreadable,    // it exists but cannot be read
  Empty,         // nothing in it
  Torn,          // our list, cut short
  Foreign,       // not a list this program wrote
  WrongVersion,  // a list of another version of the program
  BadRow,        // our list, but an entry lacks a field or has one of the wrong kind
};

// For the log: "保存的转换列表不完整", ...
std::string_view queueFileErrorText(QueueFileError error);

inline constexpr int kQueueFileVersion = 1;

// Where the list lives: $XDG_STATE_HOME/Vantoro/queue.json, by default
// ~/.local/state/Vantoro/queue.json (%LOCALAPPDATA%\Vantoro\queue.json on
// Windows). Empty when no home is known. getEnv is for tests.
using GetEnvFn = std::function<std::optional<std::string>(const char* name)>;
std::string queueFilePath(const GetEnvFn& getEnv = {});

// The file's text and back. Paths that are not valid UTF-8 (a Linux file
// name may hold any bytes) are kept byte for byte.
std::string queueToJson(std::span<const QueuedRow> rows);
Expected<std::vector<QueuedRow>, QueueFileError> queueFromJson(std::string_view text);

// Writes the list atomically, creating the folder; false with a reason.
bool writeQueueFile(const std::string& path, std::span<const QueuedRow> rows, std::string* error = nullptr);
Expected<std::vector<QueuedRow>, QueueFileError> readQueueFile(const std::string& path);
// True when the file is gone afterwards (also when there was none). What
// writes cut short by a crash left beside it goes too, but nothing else.
bool removeQueueFile(const std::string& path);

// What a restore brings back: the rows not done (waiting or failed), in their
// order, whose input is still there; the inputs gone since, for the one box
// that lists them.
struct QueueRestore {
  std::vector<QueuedRow> rows;
  std::vector<std::string> missingInputs;
};
QueueRestore rowsToRestore(std::span<const QueuedRow> saved, const FileExistsFn& exists = pathExists);

// A job row's saved state, from its columns: the input, the position key,
// the choice code, the output name and the choice of tracks. nullopt when the row's key or code
// are not what row building writes.
std::optional<QueuedRow> queuedRowFrom(const JobRow& row, QueuedStatus status, int64_t clipStartUs = -1,
                                       int64_t clipLengthUs = -1);

}  // namespace vantoro
