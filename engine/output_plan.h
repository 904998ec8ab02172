#pragma once
// Turns a task's TOutputOptions and the facts of its input into the concrete
// settings of one conversion: container, encoders, picture, rates and
// bitrates. Values an encoder, container or disc standard cannot take are
// replaced by the nearest allowed ones and each replacement is noted.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
}

namespace vantoro::engine {

struct InputFacts {
  bool hasVideo = false;
  int width = 0;
  int height = 0;
  AVRational frameRate{0, 1};  // 0/1 when unknown
  AVRational sampleAspect{0, 1};
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  bool hasAudio = false;
  int sampleRate = 0;
  int channels = 0;
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
  AVCodecID videoCodec = AV_CODEC_ID_NONE;  // what the streams hold, for stream copy
  AVCodecID audioCodec = AV_CODEC_ID_NONE;
};

// "key=value" pairs in the order given.
using OptionList = std::vector<std::pair<std::string, std::string>>;

struct EncodePlan {
  std::string error;  // not empty: the task cannot be converted, and why
  TFailureKind errorKind = TFailureKind::None;
  std::vector<std::string> warnings;  // each value the plan had to replace

  const AVOutputFormat* format = nullptr;

  bool video = false;
  const AVCodec* videoCodec = nullptr;
  int width = 0;
  int height = 0;
  AVRational frameRate{25, 1};
  AVRational sampleAspect{0, 1};  // 0/1: keep what the picture has
  AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
  int64_t videoBitrate = 0;       // 0: the encoder's default
  uint32_t codecTag = 0;
  bool x264DefaultPreset = false;
  int gopSize = -2;               // -2: the encoder's default
  int64_t maxRate = 0;
  int64_t minRate = -1;           // -1: not set
  int bufferSize = 0;
  bool scanOffset = false;
  bool copyVideo = false;         // the input's video packets go in as they are; no encoder
  OptionList videoOptions;        // for the video encoder, constant quality among them
  // A hardware encoder that takes only pictures in its device's memory: the
  // pictures are converted to pixelFormat and uploaded to such a device.
  AVHWDeviceType uploadDevice = AV_HWDEVICE_TYPE_NONE;
  // For a hardware encoder: the software encoder of the same codec, used when
  // the hardware one cannot be opened here.
  const AVCodec* softwareFallback = nullptr;

  bool audio = false;
  const AVCodec* audioCodec = nullptr;
  int sampleRate = 44100;
  int channels = 2;
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
  int64_t audioBitrate = 0;       // 0: the encoder's default
  double volume = 1.0;
  bool copyAudio = false;         // the input's audio packets go in as they are; no encoder

  int packetSize = 0;             // muxer packet size, 0: default
  int64_t muxRate = 0;            // bit/s, 0: default
  int64_t preloadUs = -1;         // -1: default
  OptionList formatOptions;       // for the container writer
};

// Pure: looks only at its arguments and FFmpeg's registries.
EncodePlan makeEncodePlan(const TOutputOptions& options, const InputFacts& input);

// The options of a task that falls back from the plan's hardware encoder to
// its software counterpart: that encoder, the same quality, and of the
// encoder options only the pixel format (the others are the hardware one's).
TOutputOptions softwareFallbackOptions(const TOutputOptions& options, const EncodePlan& plan);

// Whether the container can hold a stream of this codec: no when its writer
// names other codecs only or refuses this one on starting to write; yes when
// it keeps no list (it says so itself when it starts writing).
bool containerCarries(const AVOutputFormat* format, AVCodecID codec, bool audio);

// Whether a stream of another file can go into the container as it is, so
// that players read it: only where the writer says yes and takes it on
// writing. Raw pictures depend on their layout (pixelFormat).
bool containerHoldsAsIs(const AVOutputFormat* format, AVCodecID codec, AVMediaType type,
                        AVPixelFormat pixelFormat = AV_PIX_FMT_NONE);

// Subtitles of text (SubRip, ASS/SSA, WebVTT, MP4 text), not of pictures.
bool isTextSubtitle(AVCodecID codec);

// What a subtitle stream of this codec becomes in the container: the same
// codec when it goes in as it is, the container's own kind of text for text
// it does not hold as it is (MP4 text in the MOV family, WebVTT in WebM,
// SubRip in Matroska), AV_CODEC_ID_NONE when the container holds no such
// subtitle.
AVCodecID subtitleTarget(const AVOutputFormat* format, AVCodecID codec);

// Whether the output keeps a single audio track: files of sound only (one
// track is what music players play), and containers players read one
// track of (FLV, Video CD and Super Video CD).
bool holdsOneAudioTrack(const AVOutputFormat* format, bool video);

// Whether the output carries a music file's cover picture: MP3, FLAC, and
// MP4 sound (M4A).
bool takesCover(const AVOutputFormat* format, bool video);

// Encoders that run on a graphics card or a media engine rather than the CPU.
bool isHardwareEncoder(const AVCodec* codec);

// The layout an encoder gets for a channel count: its own of that count, else
// FFmpeg's default one. The caller uninitialises it.
AVChannelLayout channelLayoutFor(const AVCodec* codec, int channels);

// The encoder FFmpeg knows for a name the catalogue uses ("libfaac" is
// FFmpeg's native "aac" today); nullptr when there is none.
const AVCodec* findEncoderByCatalogueName(const std::string& name, std::string* renamedFrom = nullptr);

}  // namespace vantoro::engine
