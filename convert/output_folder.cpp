#include "output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "file_names.h"
#include "naming.h"

namespace vantoro {

namespace {

namespace fs = std::filesystem;

// What an error of the file system means for a folder the batch writes into.
TFailureKind kindOfError(int error) {
  switch (error) {
    case 0:
      return TFailureKind::None;
    case ENOENT:
      return TFailureKind::NotFound;
    case EACCES:
    case EPERM:
      return TFailureKind::PermissionDenied;
    case ENOSPC:
      return TFailureKind::DiskFull;
    case EDQUOT:
      return TFailureKind::QuotaExceeded;
    case EROFS:
      return TFailureKind::ReadOnly;
    case ENOTDIR:
    case EEXIST:
      return TFailureKind::NotAFolder;
    case ENAMETOOLONG:
      return TFailureKind::NameTooLong;
    case EIO:
      return TFailureKind::DeviceError;
    case ENOMEM:
      return TFailureKind::OutOfMemory;
    default:
      return TFailureKind::Other;
  }
}

// Files and folders can be made in `folder` (an existing folder).
TFailureKind writableFolder(const fs::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? TFailureKind::None : kindOfError(errno);
}

long nameMaxIn(const fs::path& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? max : NAME_MAX;
}

}  // namespace

FolderCheck checkOutputFolder(const std::string& folder) {
  if (folder.empty()) return {TFailureKind::NoOutput, false};
  // Longer than any call of the system takes, whatever of it exists.
  if (folder.size() > kMaxPathBytes) return {TFailureKind::NameTooLong, false};
  const fs::path path = fs::u8path(folder);
  fs::path walked;  // the parts that exist, each a folder
  for (auto part = path.begin(); part != path.end(); ++part) {
    if (part->empty()) continue;  // after a trailing separator
    const fs::path next = walked / *part;
    struct stat st {};
    if (::stat(next.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return {TFailureKind::NotAFolder, false};
      walked = next;
      continue;
    }
    if (errno != ENOENT) return {kindOfError(errno), false};
    // A link that leads nowhere cannot become a folder.
    if (::lstat(next.c_str(), &st) == 0) return {TFailureKind::NotAFolder, false};
    // The rest is made, beginning in `walked`.
    const fs::path parent = walked.empty() ? fs::path(".") : walked;
    const long nameMax = nameMaxIn(parent);
    for (auto rest = part; rest != path.end(); ++rest)
      if (static_cast<long>(rest->native().size()) > nameMax) return {TFailureKind::NameTooLong, false};
    return {writableFolder(parent), false};
  }
  const TFailureKind kind = writableFolder(walked.empty() ? fs::path(".") : walked);
  return {kind, true};
}

FolderCheck makeOutputFolder(const std::string& folder) {
  const FolderCheck check = checkOutputFolder(folder);
  if (!check.ok() || check.exists) return check;
  std::error_code ec;
  fs::create_directories(fs::u8path(folder), ec);
  if (ec) return {kindOfError(ec.value()), false};
  return checkOutputFolder(folder);
}

bool outputPathTooLong(const std::string& path) {
  return path.size() > kMaxPathBytes || fileNamePart(path).size() > NAME_MAX;
}

}  // namespace vantoro
