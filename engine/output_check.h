#pragma once
// Reading a finished output back before it is put in place: a file that no
// player could open must not be reported as converted.

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vantoro::engine {

// A stream as it was written: what reading the file back must find.
struct WrittenStream {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codec = AV_CODEC_ID_NONE;
};

struct ReadBackCheck {
  bool ok() const { return problem.empty(); }
  std::string problem;  // what a player would meet, said of the file ("其中的 ..."); empty when it reads back
  int avError = 0;      // the FFmpeg error behind the problem; 0 when none
  bool undecodable = false;  // a stream opens, but nothing in it decodes
};

// FFmpeg's reader of what a writer writes; nullptr when it has none by name.
const AVInputFormat* readerOf(const AVOutputFormat* writer);

// Opens the file open at fd as a player starts a file: it must open (with
// reader, else as its first bytes tell), and each written stream must be
// found with its codec and a decoder that opens for it and decodes its first
// picture or sound. The file is read through fd, never opened again by a
// name. Runs on the calling (worker) thread; interrupt, when set, ends it
// early.
ReadBackCheck checkReadsBack(int fd, const AVInputFormat* reader,
                             const std::vector<WrittenStream>& written, const AVIOInterruptCB& interrupt = {});

}  // namespace vantoro::engine
