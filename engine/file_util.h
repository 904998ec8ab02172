#pragma once
// File-system helpers of the engine: plain reasons for error codes, safe names
// for FFmpeg, file identity and the temporary output beside a target.

#include <cstdint>
#include <optional>
#include <string>

namespace vantoro::engine {

// Plain words for an FFmpeg or errno-style error code ("no such file",
// "permission denied", "disk full", "not a media file", ...). FFmpeg codes are
// turned into text here and nowhere else.
std::string errorText(int avError);

// The URL under which FFmpeg opens a local path: always through the file
// protocol, so that a name with a colon is never taken for another protocol.
std::string fileUrl(const std::string& path);

// Identity of a file on its device; equal identities mean the same file,
// whatever path or link leads to it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::string& path);

// Identity, size and modification time: equal stamps mean the file is the same
// one, unchanged since the stamp was taken.
struct FileStamp {
  FileIdentity identity;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(const std::string& path);

// Empty when path names a regular file that can be opened for reading;
// otherwise the reason ("no such file", "permission denied", "not a regular
// file", ...). FIFOs, devices and sockets are refused before anything opens them.
std::string checkReadableRegularFile(const std::string& path, int64_t* sizeOut = nullptr);

// Creates a new, empty, uniquely named file in the folder of target and returns
// its path; on failure returns empty and sets reason.
std::string createTempBeside(const std::string& target, std::string& reason);

// Renames from onto to, replacing to. Empty on success, else the reason.
std::string replaceFile(const std::string& from, const std::string& to);

void removeFileQuietly(const std::string& path);

}  // namespace vantoro::engine
