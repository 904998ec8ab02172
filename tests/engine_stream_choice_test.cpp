// The one rule for which streams of a file are converted and previewed,
// checked on contexts built in memory.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "stream_choice.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vantoro::engine {
namespace {

// Builds in-memory AVFormatContexts from described streams and checks that chooseStreams returns
// the expected video and audio stream indices for each case. Each Stream's fields go into the new
// stream's codec parameters, and FreeContext lets the unique_ptr free each context after its case.
// An expected -1 means no stream of that kind should be chosen.
struct Stream {
  AVMediaType type;
  AVCodecID codec;
  int width = 0, height = 0;  // video
  int channels = 0, sampleRate = 0;  // audio
  bool cover = false;
};

struct FreeContext {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
using ContextPtr = std::unique_ptr<AVFormatContext, FreeContext>;

// Streams are appended in vector order, so a Stream's position in the vector is its index in the
// context, which is what each case's expected indices refer to.
ContextPtr contextWith(const std::vector<Stream>& streams) {
  ContextPtr format(avformat_alloc_context());
  for (const Stream& s : streams) {
    AVStream* st = avformat_new_stream(format.get(), nullptr);
    st->codecpar->codec_type = s.type;
    st->codecpar->codec_id = s.codec;
    st->codecpar->width = s.width;
    st->codecpar->height = s.height;
    av_channel_layout_default(&st->codecpar->ch_layout, s.channels);
    st->codecpar->sample_rate = s.sampleRate;
    // The attached-picture flag marks a cover; the cases expect it never to be chosen as video,
    // even when it has the most pixels.
    if (s.cover) st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
  }
  return format;
}

TEST(StreamChoice, MostPixelsAndMostChannelsThatCanBeDecoded) {
  constexpr AVMediaType V = AVMEDIA_TYPE_VIDEO, A = AVMEDIA_TYPE_AUDIO, S = AVMEDIA_TYPE_SUBTITLE;
  struct Case {
    const char* what;
    std::vector<Stream> streams;
    int video, audio;
  };
  // In the second case, 1280x720 at index 2 beats 320x240 at index 1, and 6 channels at index 3
  // beat 1 at index 0. In "first of equals", 640x480 and 480x640 both have 307200 pixels, so the
  // earlier index 0 is expected.
  const Case cases[] = {
      {"one of each", {{V, AV_CODEC_ID_H264, 320, 240}, {A, AV_CODEC_ID_AAC, 0, 0, 2, 44100}}, 0, 1},
      {"the bigger picture and the more channels",
       {{A, AV_CODEC_ID_AAC, 0, 0, 1, 48000}, {V, AV_CODEC_ID_MPEG4, 320, 240}, {V, AV_CODEC_ID_H264, 1280, 720},
        {A, AV_CODEC_ID_AC3, 0, 0, 6, 48000}},
       2, 3},
      {"first of equals", {{V, AV_CODEC_ID_H264, 640, 480}, {V, AV_CODEC_ID_MPEG4, 480, 640}}, 0, -1},
      {"a cover picture is no video", {{V, AV_CODEC_ID_MJPEG, 1000, 1000, 0, 0, true}, {A, AV_CODEC_ID_MP3, 0, 0, 2, 44100}},
       -1, 1},
      {"a cover beside a smaller moving picture",
       {{V, AV_CODEC_ID_MJPEG, 1000, 1000, 0, 0, true}, {V, AV_CODEC_ID_H264, 320, 240}}, 1, -1},
      {"no decoder, no size, no sample rate",
       {{V, AV_CODEC_ID_NONE, 1920, 1080}, {V, AV_CODEC_ID_H264, 0, 0}, {A, AV_CODEC_ID_AAC, 0, 0, 8, 0},
        {A, AV_CODEC_ID_NONE, 0, 0, 6, 48000}},
       -1, -1},
      {"subtitles are never chosen", {{S, AV_CODEC_ID_SUBRIP}, {A, AV_CODEC_ID_AAC, 0, 0, 2, 44100}}, -1, 1},
  };
  for (const Case& c : cases) {
    const ContextPtr format = contextWith(c.streams);
    // The context stays owned by format and is freed when this iteration ends.
    const StreamChoice chosen = chooseStreams(*format);
    EXPECT_EQ(chosen.video, c.video) << c.what;
    EXPECT_EQ(chosen.audio, c.audio) << c.what;
  }
}

}  // namespace
}  // namespace vantoro::engine
