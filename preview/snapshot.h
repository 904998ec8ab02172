#pragma once
// Snapshots of the preview: where they go, in which picture type, under which
// name, and writing them. The folder and the type live only in the settings
// file; they are read (and repaired) again on every use.

#include <cstdint>
#include <optional>
#include <string>

#include "player_types.h"

namespace vantoro::preview {

enum class SnapshotType { Bmp, Jpg, Gif, Png };

// "BMP", "JPG", "GIF", "PNG": the stored value of a type.
const char* snapshotTypeText(SnapshotType type);
// ".bmp", ".jpg", ".gif", ".png".
const char* snapshotExtension(SnapshotType type);
// The type a stored value names; compared exactly, so "jpg" names none.
std::optional<SnapshotType> parseSnapshotType(const std::string& value);

// The two snapshot keys of the settings file, as the settings class offers
// them. Each access reads or writes the file at once. UI thread only.
class SnapshotSettings {
 public:
  virtual ~SnapshotSettings() = default;
  // The folder stored; nothing when the key or the file is missing (or holds "Error").
  virtual std::optional<std::string> snapshotFolder() = 0;
  // Stores a folder; false with the reason in `error`.
  virtual bool setSnapshotFolder(const std::string& folder, std::string& error) = 0;
  // The type stored; nothing when it is missing or not exactly one of the four
  // ("jpg" is none of them).
  virtual std::optional<SnapshotType> snapshotType() = 0;
  virtual bool setSnapshotType(SnapshotType type, std::string& error) = 0;
  // The folder used when none is stored.
  virtual std::string defaultSnapshotFolder() const = 0;
};

struct SnapshotFolder {
  std::string path;
  std::string error;        // the settings file could not be written: stop here
  std::string createError;  // the folder could not be created; it is used all the same
};

struct SnapshotTypeChoice {
  SnapshotType type = SnapshotType::Bmp;
  std::string error;  // the repair could not be written: stop here
};

// The stored folder, created with its parents when missing; with nothing stored,
// the default folder, created and written back.
SnapshotFolder resolveSnapshotFolder(SnapshotSettings& settings);
// The stored type; anything else (missing, "jpg", "TIFF") writes back "BMP".
SnapshotTypeChoice resolveSnapshotType(SnapshotSettings& settings);
// Stores a type picked in the menu.
std::string chooseSnapshotType(SnapshotSettings& settings, SnapshotType type);
// Stores a folder picked in the folder dialog, only when it exists; false when
// nothing was stored for that reason.
bool chooseSnapshotFolder(SnapshotSettings& settings, const std::string& folder, std::string& error);

// The previewed file's name without folder and without the text from its last
// dot: "D:\v\a.b.mp4" gives "a.b".
std::string snapshotBaseName(const std::string& fileName);
// folder / base_n.ext with the smallest n from 1 whose file does not exist; the
// counter is separate per extension and reuses gaps.
std::string nextSnapshotPath(const std::string& folder, const std::string& base, SnapshotType type);

// Writes the picture as the type asks, through a new temporary file in the
// same folder renamed at the end (see atomic_file.h): no partial file is left
// under the real name, and no link planted beside it is written through.
// Empty on success, else the reason.
std::string writeSnapshotFile(const engine::TRgbImage& image, SnapshotType type, const std::string& path);

struct SnapshotResult {
  bool saved = false;
  std::string path;   // the file written
  SnapshotType type = SnapshotType::Bmp;  // the type read, for the menu's mark
  std::string error;  // not empty: one error box with this text
};

// The snapshot button: resolves the folder and the type (with their repairs,
// also when there is no picture), then, when the picture is not empty, writes
// it under the next free name. Nothing is saved and no error is given for an
// empty picture.
SnapshotResult takeSnapshot(SnapshotSettings& settings, const engine::TRgbImage& picture,
                             const std::string& previewFileName);

}  // namespace vantoro::preview
