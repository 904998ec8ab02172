#include "file_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

namespace vantoro::engine {

std::string errorText(int avError) {
  switch (avError) {
    case AVERROR(ENOENT): return "no such file";
    case AVERROR(EACCES):
    case AVERROR(EPERM): return "permission denied";
    case AVERROR(ENOSPC): return "disk full";
    case AVERROR(EDQUOT): return "disk quota exceeded";
    case AVERROR(EFBIG): return "file too large";
    case AVERROR(EROFS): return "read-only file system";
    case AVERROR(EISDIR): return "is a folder";
    case AVERROR(ENOTDIR): return "a part of the path is not a folder";
    case AVERROR(EIO): return "input/output error";
    case AVERROR(ENOMEM): return "out of memory";
    case AVERROR_EXIT: return "stopped";
    case AVERROR_INVALIDDATA: return "not a media file or damaged data";
    case AVERROR_EOF: return "end of file";
    case AVERROR_ENCODER_NOT_FOUND: return "encoder not found";
    case AVERROR_DECODER_NOT_FOUND: return "decoder not found";
    case AVERROR_MUXER_NOT_FOUND: return "no container for this file type";
    case AVERROR_DEMUXER_NOT_FOUND: return "unknown input format";
    default: break;
  }
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(avError, buf, sizeof buf);
  return buf;
}

std::string fileUrl(const std::string& path) { return "file:" + path; }

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileStamp> fileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

std::string checkReadableRegularFile(const std::string& path, int64_t* sizeOut) {
  if (path.empty()) return "no file name";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errorText(AVERROR(errno));
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return errorText(AVERROR(errno));
  if (sizeOut) *sizeOut = static_cast<int64_t>(st.st_size);
  return {};
}

std::string createTempBeside(const std::string& target, std::string& reason) {
  namespace fs = std::filesystem;
  const fs::path targetPath(target);
  fs::path dir = targetPath.parent_path();
  if (dir.empty()) dir = ".";
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(rd()));
    const fs::path candidate = dir / ("." + targetPath.filename().string() + suffix);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate.string();
    }
    if (errno != EEXIST) {
      reason = "cannot write to folder " + dir.string() + ": " + errorText(AVERROR(errno));
      return {};
    }
  }
  reason = "cannot create a temporary file in " + dir.string();
  return {};
}

std::string replaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return errorText(AVERROR(errno));
  return {};
}

void removeFileQuietly(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace vantoro::engine
