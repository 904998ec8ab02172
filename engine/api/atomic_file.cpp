#include "atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "file_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantoro {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kRandomDigits = 12;
// "." before the name, "." before the digits.
constexpr size_t kTempExtraBytes = 2 + kRandomDigits + kTempSuffix.size();

std::string fileNameOf(const fs::path& p) {
  const std::u8string s = p.filename().u8string();
  return std::string(s.begin(), s.end());
}

std::string tempNameFor(std::string_view targetName, std::string_view digits) {
  return "." + std::string(utf8Prefix(targetName, kMaxFileNameBytes - kTempExtraBytes)) + "." + std::string(digits) +
         std::string(kTempSuffix);
}

std::string randomDigits() {
  std::random_device rd;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04x%08x", static_cast<unsigned>(rd()) & 0xffff, static_cast<unsigned>(rd()));
  return digits;
}

std::error_code lastError() {
#ifdef _WIN32
  return {static_cast<int>(GetLastError()), std::system_category()};
#else
  return {errno, std::generic_category()};
#endif
}

#ifndef _WIN32

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::error_code writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    done += static_cast<size_t>(n);
  }
  return {};
}

// Creates, locks and opens a new file of a temporary name for `name` in
// `folder`; the lock tells a cleaner that a writer is still at work.
int createTemp(const fs::path& folder, const std::string& name, unsigned mode, fs::path& temp, std::error_code& ec) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = folder / tempNameFor(name, randomDigits());
    // O_EXCL: nothing that already has the name is opened, not even a link.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      ec = lastError();
      return -1;
    }
    // A cleaner may have caught the file between open and lock: then it holds
    // the lock or has removed the name, and this file is given up for a new one.
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 || ::lstat(temp.c_str(), &named) != 0 ||
        !sameFile(opened, named)) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return -1;
}

#endif

}  // namespace

bool isAtomicTempNameFor(std::string_view targetName, std::string_view name) {
  if (name.size() < kTempExtraBytes) return false;
  const std::string_view digits = name.substr(name.size() - kTempSuffix.size() - kRandomDigits, kRandomDigits);
  for (const char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
  return name == tempNameFor(targetName, digits);
}

std::error_code writeFileAtomically(const std::string& path, std::string_view bytes,
                                    const AtomicWriteOptions& options) {
  const fs::path target = fsPath(path);
  const std::string name = fileNameOf(target);
  if (name.empty() || name == "." || name == "..") return std::make_error_code(std::errc::is_a_directory);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp;
#ifdef _WIN32
  // CREATE_NEW opens nothing that exists already, a link included.
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 64 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder / fsPath(tempNameFor(name, randomDigits()));
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return lastError();
  }
  if (h == INVALID_HANDLE_VALUE) return std::make_error_code(std::errc::file_exists);
  std::error_code ec;
  for (size_t done = 0; !ec && done < bytes.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) ec = lastError();
    done += written;
  }
  if (!ec && !FlushFileBuffers(h)) ec = lastError();
  CloseHandle(h);
  if (!ec && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ec = lastError();
  if (ec) DeleteFileW(temp.c_str());
  return ec;
#else
  // The mode is decided before anything is written, so that no byte is ever
  // readable by more people than the finished file is.
  struct stat existing {};
  const bool keepMode = options.keepExistingMode && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  std::error_code ec;
  const int fd = createTemp(folder, name, options.mode, temp, ec);
  if (fd < 0) return ec;
  if (keepMode && ::fchmod(fd, existing.st_mode & 0777) != 0) ec = lastError();
  if (!ec) ec = writeAll(fd, bytes);
  // On the disk before the rename: otherwise a power cut may leave the name
  // pointing at a file that was never written.
  if (!ec && ::fsync(fd) != 0) ec = lastError();
  // Renamed while the lock is held, so that no cleaner takes the file away in between.
  if (!ec && ::rename(temp.c_str(), target.c_str()) != 0) ec = lastError();
  if (ec) ::unlink(temp.c_str());
  if (::close(fd) != 0 && !ec) ec = lastError();
  if (ec) return ec;
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
#endif
}

std::vector<std::string> removeStaleAtomicTemps(const std::string& path) {
  std::vector<std::string> removed;
#ifndef _WIN32
  const fs::path target = fsPath(path);
  const std::string name = fileNameOf(target);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return removed;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isAtomicTempNameFor(name, entry->d_name)) continue;
    const fs::path temp = folder / entry->d_name;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;  // a link among others: not ours
    struct stat opened {};
    struct stat named {};
    // A writer holds its lock from creation to the rename: a file nobody holds
    // locked is one whose writer is gone.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(temp.c_str(), &named) == 0 && sameFile(opened, named) &&
        ::unlink(temp.c_str()) == 0)
      removed.push_back(temp.string());
    ::close(fd);
  }
  ::closedir(dir);
#else
  (void)path;  // not looked for there: a leftover harms nothing and stays
#endif
  return removed;
}

}  // namespace vantoro
