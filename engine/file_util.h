#pragma once
// File-system helpers of the engine: plain reasons for error codes, safe names
// for FFmpeg, file identity and the temporary output beside a target.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.h"

struct AVIOContext;

namespace vantoro::engine {

// Plain Chinese words for an FFmpeg or errno-style error code ("文件或文件夹不存在",
// "没有访问权限", "磁盘空间已满", ...); a code without words of its own keeps
// FFmpeg's ("Resource temporarily unavailable"), which callers show as a
// detail in parentheses. FFmpeg codes are turned into text here and nowhere else.
std::string errorText(int avError);

// Who gave an error code. The system's calls mean what their errno says; a
// demuxer, decoder, encoder, filter or writer reports trouble with the data
// in the same numbers (FFmpeg's generic -1 is EPERM, a bad setting EINVAL, a
// concat list's missing file ENOENT), which say nothing of the file system.
enum class ErrorSource { System, Media };

// The kind of failure an FFmpeg or errno-style code means. From the system,
// codes that say something about the file system or the machine (no such
// file, disk full, permission, memory, ...) have a kind of their own; from
// the media code only memory, a stop and a missing codec or format do. Every
// other code means `otherwise`, which the caller chooses for the step that
// failed ("End of file" while reading a damaged file is Damaged, not an end).
TFailureKind failureKindOf(int avError, TFailureKind otherwise, ErrorSource source = ErrorSource::System);

// What a failure of reading or writing through pb means: the system's error
// when the I/O met one (a failing disk, a full one), else trouble the media
// code found in the data, `otherwise`.
TFailureKind ioFailureKind(const AVIOContext* pb, int avError, TFailureKind otherwise);

// A file or folder named in a text for a person: in Chinese quotes, as
// “/videos/a.mp4”. The engine's log lines begin with the file they are about.
std::string quoted(const std::string& path);

// What a reader's refusal to open a file means, once the file itself was
// found readable: unknown data is no media file, a header cut short is
// damaged, and a file-system code speaks of other files the data names (a
// list of files, a playlist), so that file is no media file either.
TFailureKind openFailureKind(int avError);

// What such a refusal says, for a person: unknown data is a format that
// cannot be recognised; any other code is given in parentheses.
std::string openFailureText(int avError);

// The URL under which FFmpeg opens a local path: always through the file
// protocol, so that a name with a colon is never taken for another protocol.
std::string fileUrl(const std::string& path);

// The folder a path names a file in; "." for a bare name.
std::string folderOf(const std::string& path);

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
// otherwise the reason ("文件不存在", "没有访问权限", "不是普通文件", ...).
// FIFOs, devices and sockets are refused before anything opens them.
std::string checkReadableRegularFile(const std::string& path, int64_t* sizeOut = nullptr,
                                     TFailureKind* kindOut = nullptr);

// The name of every temporary output: short and of fixed length, so that it
// fits wherever the output's own name fits, and recognisable, so that files an
// interrupted run left behind can be found again (together with their mark:
// see kTempOutputMarker).
bool isTempOutputName(const std::string& fileName);

// How an output is put in place when its name must not replace a file:
// Best uses the file system's no-replace rename, LinkOnly the link-and-unlink
// way taken where that rename is missing (chosen by tests).
enum class NoReplaceMethod { Best, LinkOnly };

struct PlaceResult {
  std::string path;  // where the file is now; empty on failure
  std::string reason;
  TFailureKind kind = TFailureKind::None;
};

// Moves the finished file `from` to `target`. With `replace` an existing file
// at target is replaced, unless it is one of `protectedFiles`. Without, no
// file is ever replaced: when target is taken, the first free numbered name
// ("_1", "_2", ...) at that moment is used; a taken "base_N" takes the next
// free number of its base (see numberingBase).
PlaceResult moveIntoPlace(const std::string& from, const std::string& target, bool replace,
                          const std::vector<FileIdentity>& protectedFiles = {},
                          NoReplaceMethod method = NoReplaceMethod::Best);

// A temporary output file beside its target, locked (flock) for as long as
// this object holds it, so that another process can tell it from one whose
// writer died. Removed on destruction unless it was put in place.
class TempOutput {
 public:
  TempOutput() = default;
  ~TempOutput() { discard(); }
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;

  // Creates and locks a new file in folder. False with reason and kind set.
  bool create(const std::string& folder, std::string& reason, TFailureKind& kind);
  const std::string& path() const { return m_path; }
  int fd() const { return m_fd; }  // open for reading and writing
  // Whether the file written is still the one at path(): false once it was
  // removed (its folder deleted, say) or another file or link was put at
  // its name. Nothing written then could be put in place.
  bool stillInPlace() const;
  PlaceResult placeAt(const std::string& target, bool replace, const std::vector<FileIdentity>& protectedFiles);
  void discard();  // removes the file and lets go of it

 private:
  std::string m_path;
  int m_fd = -1;
};

// The extended attribute every temporary output carries from its creation:
// with its name and its lock it tells a leftover of this program from a file
// that merely has such a name.
inline constexpr char kTempOutputMarker[] = "user.vantoro.part";

// Removes from folder the temporary outputs nobody writes any more: regular
// files of this user with the temporary name and the mark that no live process
// holds locked. A file that only has such a name, and any of protectedFiles
// (the batch's inputs), is never touched. Returns the paths removed.
std::vector<std::string> removeOrphanTempFiles(const std::string& folder,
                                               const std::vector<FileIdentity>& protectedFiles = {});

void removeFileQuietly(const std::string& path);

}  // namespace vantoro::engine
