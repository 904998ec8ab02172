/*
 * Wraps a file descriptor that is already open in FFmpeg AVIOContexts, so reads, writes and seeks
 * go through a private duplicate of it with pread and pwrite at an offset each context keeps for
 * itself. openFdIo builds a context whose opaque is an FdFile, and closeFdIo flushes, syncs a
 * written file and frees both. writeThroughFd stores the descriptor in the format context's opaque
 * and installs openAgain and closeAgain, so a muxer that reopens its own url gets a fresh context
 * over the same descriptor, while any other url is refused.
 */
#include "fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace vantoro::engine {
namespace {

// Allocated with av_malloc because closeFdIo frees the context's buffer with av_freep.
constexpr int kBufferBytes = 1 << 16;

// One per context, owned through its opaque; pread and pwrite leave the descriptor's shared offset
// alone, so two contexts over one file never move each other's position.
struct FdFile {
  int fd = -1;
  int64_t position = 0;
  int error = 0;  // the first failed write or sync, as an FFmpeg error
};

// Retries on EINTR; a zero-byte read is reported as AVERROR_EOF.
int readFd(void* opaque, uint8_t* buf, int size) {
  auto* f = static_cast<FdFile*>(opaque);
  while (true) {
    const ssize_t n = ::pread(f->fd, buf, static_cast<size_t>(size), f->position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    f->position += n;
    return static_cast<int>(n);
  }
}

// Loops because pwrite may write fewer bytes than asked; a zero-byte write becomes EIO so the loop
// cannot spin, and the error is kept for closeFdIo.
int writeFd(void* opaque, uint8_t* buf, int size) {
  auto* f = static_cast<FdFile*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(f->fd, buf + done, static_cast<size_t>(size - done), f->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f->error = AVERROR(n < 0 ? errno : EIO);
      return f->error;
    }
    done += static_cast<int>(n);
    f->position += n;
  }
  return done;
}

// AVSEEK_FORCE is masked off; AVSEEK_SIZE returns the fstat size without moving. At position 4,
// SEEK_CUR with -10 gives -6, which is refused and leaves position unchanged.
int64_t seekFd(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<FdFile*>(opaque);
  struct stat st {};
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return ::fstat(f->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    case SEEK_SET: break;
    case SEEK_CUR: offset += f->position; break;
    case SEEK_END:
      if (::fstat(f->fd, &st) != 0) return AVERROR(errno);
      offset += st.st_size;
      break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  f->position = offset;
  return offset;
}

// Recognises contexts made here by their read callback, so closeFdIo can treat opaque as an
// FdFile.
bool isFdIo(const AVIOContext* pb) { return pb && pb->read_packet == readFd; }

// The new context duplicates the descriptor again and starts at position 0, apart from the main
// context.
int openAgain(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** /*options*/) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(s->opaque));
  if (!url || !s->url || std::strcmp(url, s->url) != 0) return AVERROR(EPERM);
  *pb = openFdIo(fd, (flags & AVIO_FLAG_WRITE) != 0);
  return *pb ? 0 : AVERROR(errno ? errno : ENOMEM);
}

// A local copy is needed because closeFdIo nulls the pointer it is given.
int closeAgain(AVFormatContext* /*s*/, AVIOContext* pb) {
  AVIOContext* owned = pb;
  return closeFdIo(&owned);
}

}  // namespace

// The duplicate is close-on-exec, and closing it never closes the caller's fd; on failure
// everything made is undone.
AVIOContext* openFdIo(int fd, bool write) {
  auto* f = new (std::nothrow) FdFile;
  if (!f) {
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  AVIOContext* pb = f->fd >= 0 && buffer ? avio_alloc_context(buffer, kBufferBytes, write ? 1 : 0, f, readFd,
                                                              write ? writeFd : nullptr, seekFd)
                                         : nullptr;
  if (!pb) {
    // errno from fcntl is kept when duplicating failed; otherwise an allocation failed.
    const int err = f->fd < 0 ? errno : ENOMEM;
    av_free(buffer);
    if (f->fd >= 0) ::close(f->fd);
    delete f;
    errno = err;
    return nullptr;
  }
  return pb;
}

int closeFdIo(AVIOContext** pb) {
  if (!pb || !*pb) return 0;
  AVIOContext* io = *pb;
  *pb = nullptr;
  if (!isFdIo(io)) return avio_close(io);
  auto* f = static_cast<FdFile*>(io->opaque);
  int ret = 0;
  if (io->write_flag) {
    avio_flush(io);
    // FFmpeg's own context error takes precedence over the one writeFd saved.
    ret = io->error < 0 ? io->error : f->error;
    // On the disk before the file gets its name: a power cut must not leave
    // a named output that holds nothing.
    if (ret == 0 && ::fsync(f->fd) != 0 && errno != EINVAL) ret = AVERROR(errno);
  }
  // A failed close counts only for a written file with no earlier error.
  if (::close(f->fd) != 0 && ret == 0 && io->write_flag) ret = AVERROR(errno);
  delete f;
  // Freed through io because FFmpeg may have replaced the buffer it was given.
  av_freep(&io->buffer);
  avio_context_free(&io);
  return ret;
}

int writeThroughFd(AVFormatContext* oc, int fd) {
  oc->opaque = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
  oc->io_open = openAgain;
  oc->io_close2 = closeAgain;
  oc->pb = openFdIo(fd, true);
  return oc->pb ? 0 : AVERROR(errno ? errno : ENOMEM);
}

}  // namespace vantoro::engine
