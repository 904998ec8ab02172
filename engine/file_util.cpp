#include "file_util.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "file_names.h"
#include "system_errors.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace vantoro::engine {

std::string errorText(int avError) {
  // The system's numbers (AVERROR(errno) is -errno), then FFmpeg's own.
  if (avError < 0 && avError > -4096)
    if (std::string words = systemErrorText(-avError); !words.empty()) return words;
  switch (avError) {
    case AVERROR_EXIT: return "已停止";
    case AVERROR_INVALIDDATA: return "不是媒体文件，或数据已损坏";
    case AVERROR_EOF: return "已到文件末尾";
    case AVERROR_ENCODER_NOT_FOUND: return "找不到编码器";
    case AVERROR_DECODER_NOT_FOUND: return "找不到解码器";
    case AVERROR_MUXER_NOT_FOUND: return "没有这种文件类型的容器";
    case AVERROR_DEMUXER_NOT_FOUND: return "无法识别的输入格式";
    default: break;
  }
  // FFmpeg's own words, for support: no plain words are known for the code.
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(avError, buf, sizeof buf);
  return buf;
}

TFailureKind failureKindOf(int avError, TFailureKind otherwise, ErrorSource source) {
  // What these say is so whoever says it.
  switch (avError) {
    case AVERROR(ENOMEM): return TFailureKind::OutOfMemory;
    case AVERROR_EXIT: return TFailureKind::Stopped;
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_ENCODER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
    case AVERROR_PATCHWELCOME: return TFailureKind::Unsupported;
    case AVERROR_DEMUXER_NOT_FOUND: return TFailureKind::NotMedia;
    default: break;
  }
  if (source == ErrorSource::Media) return otherwise;
  switch (avError) {
    case AVERROR(ENOENT): return TFailureKind::NotFound;
    case AVERROR(EACCES):
    case AVERROR(EPERM): return TFailureKind::PermissionDenied;
    case AVERROR(ENOSPC): return TFailureKind::DiskFull;
    case AVERROR(EDQUOT): return TFailureKind::QuotaExceeded;
    case AVERROR(EFBIG): return TFailureKind::FileTooLarge;
    case AVERROR(EROFS): return TFailureKind::ReadOnly;
    case AVERROR(EISDIR): return TFailureKind::IsFolder;
    case AVERROR(ENOTDIR): return TFailureKind::NotAFolder;
    case AVERROR(ENAMETOOLONG): return TFailureKind::NameTooLong;
    case AVERROR(EIO): return TFailureKind::DeviceError;
    default: return otherwise;
  }
}

TFailureKind ioFailureKind(const AVIOContext* pb, int avError, TFailureKind otherwise) {
  if (pb && pb->error < 0 && pb->error != AVERROR_EOF) return failureKindOf(pb->error, otherwise);
  return failureKindOf(avError, otherwise, ErrorSource::Media);
}

TFailureKind openFailureKind(int avError) {
  switch (avError) {
    case AVERROR(EIO): return TFailureKind::DeviceError;
    case AVERROR_INVALIDDATA:
    case AVERROR(EPERM):
    case AVERROR(EACCES):
    case AVERROR(ENOENT):
    case AVERROR(ENOTDIR):
    case AVERROR(EISDIR):
    case AVERROR(ELOOP): return TFailureKind::NotMedia;
    default: return failureKindOf(avError, TFailureKind::Damaged, ErrorSource::Media);
  }
}

std::string quoted(const std::string& path) { return "“" + path + "”"; }

std::string openFailureText(int avError) {
  if (avError == AVERROR_INVALIDDATA) return "无法识别文件的格式";
  return "无法作为媒体文件打开（" + errorText(avError) + "）";
}

std::string fileUrl(const std::string& path) { return "file:" + path; }

std::string folderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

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

std::string checkReadableRegularFile(const std::string& path, int64_t* sizeOut, TFailureKind* kindOut) {
  TFailureKind ignored;
  TFailureKind& kind = kindOut ? *kindOut : ignored;
  kind = TFailureKind::None;
  if (path.empty()) {
    kind = TFailureKind::NotFound;
    return "没有文件名";
  }
  const auto errnoReason = [&kind]() -> std::string {
    const int code = AVERROR(errno);
    kind = failureKindOf(code, TFailureKind::Other);
    if (code == AVERROR(ENOENT)) return "文件不存在";
    if (kind == TFailureKind::Other) return "无法访问这个文件（" + errorText(code) + "）";
    return errorText(code);
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errnoReason();
  if (S_ISDIR(st.st_mode)) {
    kind = TFailureKind::IsFolder;
    return "这是一个文件夹，不是文件";
  }
  if (!S_ISREG(st.st_mode)) {
    kind = TFailureKind::NotRegularFile;
    return "不是普通文件";
  }
  if (::access(path.c_str(), R_OK) != 0) return errnoReason();
  if (sizeOut) *sizeOut = static_cast<int64_t>(st.st_size);
  return {};
}

namespace {

constexpr char kTempPrefix[] = ".vantoro-";
constexpr char kTempSuffix[] = ".part";
constexpr size_t kTempDigits = 12;

std::string inFolder(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

std::optional<FileIdentity> identityOfOpenFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> identityOfLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// 0 when from now has the name to, EEXIST when to is taken, else the errno.
int placeWithoutReplacing(const std::string& from, const std::string& to, NoReplaceMethod method) {
  if (method == NoReplaceMethod::Best) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  }
  // A second name for the file, which link() never gives over an existing
  // one; then the temporary name goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return errno;
  // No hard links either (FAT): claim the name with an empty file of our own,
  // then rename onto that claim.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int err = errno;
  ::unlink(to.c_str());
  return err;
}

PlaceResult placeFailure(int err, const std::string& target) {
  PlaceResult r;
  r.kind = failureKindOf(AVERROR(err), TFailureKind::Other);
  r.reason = "无法把写好的文件改名为" + quoted(target) + "（" + errorText(AVERROR(err)) + "）";
  return r;
}

}  // namespace

bool isTempOutputName(const std::string& name) {
  const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  if (name.size() != prefix + kTempDigits + suffix) return false;
  if (name.compare(0, prefix, kTempPrefix) != 0 || name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
    return false;
  for (size_t i = prefix; i < prefix + kTempDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

bool TempOutput::create(const std::string& folder, std::string& reason, TFailureKind& kind) {
  discard();
  std::random_device rd;
  for (int attempt = 0; attempt < 64; ++attempt) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04x%08x", static_cast<unsigned>(rd()) & 0xffff, static_cast<unsigned>(rd()));
    const std::string candidate = inFolder(folder, std::string(kTempPrefix) + digits + kTempSuffix);
    // Only a new file: whatever has the name already, a link above all, is
    // never opened. The umask applies as to any new file.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int code = AVERROR(errno);
      kind = failureKindOf(code, TFailureKind::Other);
      reason = "无法在文件夹" + quoted(folder) + "中建立文件（" + errorText(code) + "）";
      return false;
    }
    // A cleaner in another process may have caught the file between open and
    // lock: then it holds the lock or has removed the name, and this file is
    // given up for a new one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || identityOfOpenFile(fd) != identityOfLink(candidate)) {
      ::close(fd);
      continue;
    }
    // The mark that tells this program's leftovers from a file that only has
    // such a name. A file system without user attributes (some FAT or network
    // mounts) takes none: such a file, if a run is cut short, simply stays.
    // On Windows an alternate data stream of the file would carry the mark.
    ::fsetxattr(fd, kTempOutputMarker, "1", 1, 0);
    m_fd = fd;
    m_path = candidate;
    return true;
  }
  kind = TFailureKind::Other;
  reason = "无法在文件夹" + quoted(folder) + "中建立临时文件";
  return false;
}


bool TempOutput::stillInPlace() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_nlink == 0) return false;
  return identityOfLink(m_path) == FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

PlaceResult TempOutput::placeAt(const std::string& target, bool replace,
                                const std::vector<FileIdentity>& protectedFiles) {
  // What is renamed goes by the name: it must still be this file.
  if (!stillInPlace()) {
    PlaceResult r;
    r.kind = TFailureKind::OutputRemoved;
    r.reason = "正在写入的文件在改为最终的名称之前被删除或替换了";
    return r;
  }
  PlaceResult r = moveIntoPlace(m_path, target, replace, protectedFiles);
  if (!r.path.empty()) {
    // The finished file is the user's: it keeps no mark of a temporary one.
    ::fremovexattr(m_fd, kTempOutputMarker);
    m_path.clear();  // the file has its final name now; only the lock goes
    discard();
  }
  return r;
}

void TempOutput::discard() {
  // Only this file: another put at its name meanwhile is not ours to remove.
  if (!m_path.empty() && stillInPlace()) ::unlink(m_path.c_str());
  m_path.clear();
  if (m_fd >= 0) ::close(m_fd);  // lets go of the lock
  m_fd = -1;
}

PlaceResult moveIntoPlace(const std::string& from, const std::string& target, bool replace,
                          const std::vector<FileIdentity>& protectedFiles, NoReplaceMethod method) {
  if (replace) {
    const std::optional<FileIdentity> existing = fileIdentity(target);
    for (const FileIdentity& p : protectedFiles)
      if (existing == p) {
        PlaceResult r;
        r.kind = TFailureKind::OutputIsInput;
        r.reason = "输出文件" + quoted(target) + "是一个任务的输入文件，不能替换它";
        return r;
      }
    if (std::rename(from.c_str(), target.c_str()) != 0) return placeFailure(errno, target);
    return {target, {}, TFailureKind::None};
  }
  const std::string folder = folderOf(target);
  const std::string name = std::filesystem::path(target).filename().string();
  std::string base = name;
  for (long n = 0; n < 1000000; ++n) {
    if (n == 1)
      base = numberingBase(name, [&](const std::string& other) {
        struct stat st {};
        return ::lstat(inFolder(folder, other).c_str(), &st) == 0;
      });
    const std::string candidate = n == 0 ? target : inFolder(folder, numberedFileName(base, n));
    const int err = placeWithoutReplacing(from, candidate, method);
    if (err == 0) return {candidate, {}, TFailureKind::None};
    if (err != EEXIST) return placeFailure(err, candidate);
  }
  return placeFailure(EEXIST, target);
}

std::vector<std::string> removeOrphanTempFiles(const std::string& folder,
                                               const std::vector<FileIdentity>& protectedFiles) {
  std::vector<std::string> removed;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return removed;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTempOutputName(name)) continue;
    const std::string path = inFolder(folder, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    const std::optional<FileIdentity> identity = identityOfOpenFile(fd);
    const bool isInput =
        identity && std::find(protectedFiles.begin(), protectedFiles.end(), *identity) != protectedFiles.end();
    // A name alone proves nothing: the user may have a file called so, or
    // convert one. Only a regular file of this user that carries the mark is
    // a leftover; a writer holds its lock from creation to the end, so one
    // that nobody holds locked has no writer any more.
    if (!isInput && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::fgetxattr(fd, kTempOutputMarker, nullptr, 0) >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        identity == identityOfLink(path) && ::unlink(path.c_str()) == 0)
      removed.push_back(path);
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

void removeFileQuietly(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace vantoro::engine
