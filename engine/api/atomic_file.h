#pragma once
// Files written whole or not at all. The bytes go to a new file of a random
// name beside the target, created exclusively (whatever is planted at that
// name, a link above all, is never opened), reach the disk, and then take the
// target's name in one rename. The rename replaces whatever has that name, a
// link included, and never writes through it. Paths are UTF-8.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantoro {

struct AtomicWriteOptions {
  // Permissions of the new file before the umask, as for any new file.
  unsigned mode = 0666;
  // The permissions of the file the target names now (through a link: of the
  // file it leads to) carry over, so that a private file stays private.
  bool keepExistingMode = false;
};

// An empty code when `path` now holds exactly `bytes`; otherwise the target is
// as it was and no temporary file stays behind.
std::error_code writeFileAtomically(const std::string& path, std::string_view bytes,
                                    const AtomicWriteOptions& options = {});

// Whether `name` is a temporary name that a write of a file named
// `targetName` uses: "." + targetName + "." + 12 hex digits + ".tmp", the
// target's part shortened where the whole would pass 255 bytes.
bool isAtomicTempNameFor(std::string_view targetName, std::string_view name);

// Removes what writes of `path` left when a crash or a kill cut them short:
// regular files of this user with a temporary name for path that no writer
// holds locked. A link is never followed nor removed. Returns the paths removed.
std::vector<std::string> removeStaleAtomicTemps(const std::string& path);

}  // namespace vantoro
