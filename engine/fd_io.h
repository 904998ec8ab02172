#pragma once
// FFmpeg I/O over a file that is already open, so that a temporary output,
// created exclusively and without following links, is never opened again by
// its name: nobody can slip a link or another file in under that name while
// it is written, rewound or read back.

extern "C" {
#include <libavformat/avio.h>
}

struct AVFormatContext;

namespace vantoro::engine {

// Reading and, with write, writing through a duplicate of fd, at positions
// of its own (another context over the same file does not move them).
// nullptr when it cannot be made; errno says why.
AVIOContext* openFdIo(int fd, bool write);

// Flushes, brings a written file to its disk and frees the context; the
// first error met, 0 when none. *pb is null afterwards.
int closeFdIo(AVIOContext** pb);

// Makes `oc` write its file through fd: its main context and any the writer
// opens again by the file's own name (the MP4 writer reads the file back to
// put its index in front). Other names are refused. oc->url must be set.
// Returns 0 or an FFmpeg error.
int writeThroughFd(AVFormatContext* oc, int fd);

}  // namespace vantoro::engine
