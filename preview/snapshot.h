#pragma once
// Snapshots of the preview: where they go, in which picture type, under which
// name, and writing them. The folder and the type live only in the settings
// file; they are read (and repaired) again on every use.

#include <cstdint>
#include <optional>
#include <string>

#include "player_types.h"

namespace vantoro::preview {

enum class TSnapshotType { BMP, JPG, GIF, PNG };

// "BMP", "JPG", "GIF", "PNG": the stored value of a type.
const char* SnapshotTypeText(TSnapshotType type);
// ".bmp", ".jpg", ".gif", ".png".
const char* SnapshotExtension(TSnapshotType type);
// The type a stored value names; compared exactly, so "jpg" names none.
std::optional<TSnapshotType> ParseSnapshotType(const std::string& value);

enum class TSnapshotKey { Dir, Picture };

// The two snapshot keys of the settings file, as the settings class offers them.
// Called on the UI thread only.
class TSnapshotSettings {
 public:
  virtual ~TSnapshotSettings() = default;
  // The stored text; empty or "Error" when the key or the file is missing.
  virtual std::string Read(TSnapshotKey key) = 0;
  // Writes one key at once (creating the file). False with the reason in `error`.
  virtual bool Write(TSnapshotKey key, const std::string& value, std::string& error) = 0;
  // The folder used when none is stored.
  virtual std::string DefaultDir() const = 0;
};

struct TSnapshotFolder {
  std::string Path;
  std::string Error;        // the settings file could not be written: stop here
  std::string CreateError;  // the folder could not be created; it is used all the same
};

struct TSnapshotTypeChoice {
  TSnapshotType Type = TSnapshotType::BMP;
  std::string Error;  // the repair could not be written: stop here
};

// The stored folder, created with its parents when missing; with nothing stored,
// the default folder, created and written back.
TSnapshotFolder ResolveSnapshotFolder(TSnapshotSettings& settings);
// The stored type; anything else (missing, "jpg", "TIFF") writes back "BMP".
TSnapshotTypeChoice ResolveSnapshotType(TSnapshotSettings& settings);
// Stores a type picked in the menu.
std::string ChooseSnapshotType(TSnapshotSettings& settings, TSnapshotType type);
// Stores a folder picked in the folder dialog, only when it exists; false when
// nothing was stored for that reason.
bool ChooseSnapshotFolder(TSnapshotSettings& settings, const std::string& folder, std::string& error);

// The previewed file's name without folder and without the text from its last
// dot: "D:\v\a.b.mp4" gives "a.b".
std::string SnapshotBaseName(const std::string& fileName);
// folder / base_n.ext with the smallest n from 1 whose file does not exist; the
// counter is separate per extension and reuses gaps.
std::string NextSnapshotPath(const std::string& folder, const std::string& base, TSnapshotType type);

// Writes the picture as the type asks, through a temporary file in the same
// folder renamed at the end, so no partial file is left under the real name.
// Empty on success, else the reason.
std::string WriteSnapshotFile(const engine::TRgbImage& image, TSnapshotType type, const std::string& path);

struct TSnapshotResult {
  bool Saved = false;
  std::string Path;   // the file written
  TSnapshotType Type = TSnapshotType::BMP;  // the type read, for the menu's mark
  std::string Error;  // not empty: one error box with this text
};

// The snapshot button: resolves the folder and the type (with their repairs,
// also when there is no picture), then, when the picture is not empty, writes
// it under the next free name. Nothing is saved and no error is given for an
// empty picture.
TSnapshotResult TakeSnapshot(TSnapshotSettings& settings, const engine::TRgbImage& picture,
                             const std::string& previewFileName);

}  // namespace vantoro::preview
