#pragma once
// Whether a batch can write into its output folder, asked the same way by a
// real start (which then makes the folder) and by a dry run (which makes
// nothing): every part of the path that exists is a folder, the first missing
// part can be made in its parent, the names fit the file system, and the
// folder, once there, can be written into. Nothing here throws.

#include <string>

#include "records.h"

namespace vantoro {

struct FolderCheck {
  TFailureKind kind = TFailureKind::None;  // None: usable
  bool exists = false;                     // the folder is there (as a folder)
  bool ok() const { return kind == TFailureKind::None; }
};

// Creates nothing.
FolderCheck checkOutputFolder(const std::string& folder);

// checkOutputFolder, and the folder made with its parents when it is missing.
FolderCheck makeOutputFolder(const std::string& folder);

// Whether the file system takes a file at `path` by the length of its name
// and of the whole path (the folder is not looked at otherwise).
bool outputPathTooLong(const std::string& path);

}  // namespace vantoro
