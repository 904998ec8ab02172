#include "output_plan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ff_ptr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace vantoro::engine {
namespace {

std::string rateText(AVRational r) {
  char buf[64];
  if (r.den == 1)
    std::snprintf(buf, sizeof buf, "%d", r.num);
  else
    std::snprintf(buf, sizeof buf, "%.3f", av_q2d(r));
  return buf;
}

bool isMpegProgramStream(const AVOutputFormat* f) {
  static const char* const names[] = {"mpeg", "vob", "dvd", "svcd", "vcd"};
  for (const char* n : names)
    if (std::strcmp(f->name, n) == 0) return true;
  return false;
}

// MPEG program streams carry only these audio codecs (the muxer refuses others).
bool mpegProgramStreamCarries(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_DTS:
    case AV_CODEC_ID_PCM_DVD:
    case AV_CODEC_ID_PCM_S16BE:
      return true;
    default:
      return false;
  }
}

// "29.97" means the NTSC rate 30000/1001, as "23.976" (and the catalogue's
// "23.97" and "23.98") mean 24000/1001 and "59.94" 60000/1001.
AVRational snapToNtsc(AVRational r) {
  const double v = av_q2d(r);
  for (const int base : {24, 30, 60}) {
    const double ntsc = base * 1000.0 / 1001.0;
    if (std::fabs(v - ntsc) < 0.011 && std::fabs(v - base) > 0.011) return AVRational{base * 1000, 1001};
  }
  return r;
}

// Frame rates the MPEG-1 and MPEG-2 video syntax can signal.
const AVRational kMpeg12Rates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                   {50, 1}, {60000, 1001}, {60, 1}, {0, 0}};

const AVRational* supportedRates(const AVCodec* codec) {
  if (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO) return kMpeg12Rates;
  return codec->supported_framerates;
}

bool parseSize(const std::string& text, int& w, int& h) {
  if (text.empty()) return false;
  std::string t = text;
  std::replace(t.begin(), t.end(), '*', 'x');
  return av_parse_video_size(&w, &h, t.c_str()) >= 0 && w > 0 && h > 0;
}

template <typename T>
T nearestOf(const std::vector<T>& allowed, T value) {
  T best = allowed.front();
  for (T a : allowed)
    if (std::llabs(int64_t(a) - int64_t(value)) < std::llabs(int64_t(best) - int64_t(value))) best = a;
  return best;
}

std::vector<int64_t> allowedAudioBitrates(AVCodecID id, int sampleRate) {
  switch (id) {
    case AV_CODEC_ID_MP2:
      if (sampleRate < 32000)
        return {8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000};
      return {32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000, 384000};
    case AV_CODEC_ID_AC3:
      return {32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000,
              192000, 224000, 256000, 320000, 384000, 448000, 512000, 576000, 640000};
    case AV_CODEC_ID_AMR_NB:
      return {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
    default:
      return {};
  }
}

bool isMovFamily(const AVOutputFormat* f) {
  static const char* const names[] = {"mov", "mp4", "3gp", "3g2", "psp", "ipod", "ismv", "f4v"};
  for (const char* n : names)
    if (std::strcmp(f->name, n) == 0) return true;
  return false;
}

// The sample rates a container stores for a codec, of the encoder's own
// (`encoderRates`, empty when the encoder names none); empty when the container
// sets no limit of its own.
std::vector<int> containerSampleRates(const AVOutputFormat* f, AVCodecID id, const std::vector<int>& encoderRates) {
  static const std::vector<int> kCommon = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  // MP4 and its kin refuse MP3 below 16 kHz ("not standard").
  if (isMovFamily(f) && id == AV_CODEC_ID_MP3) {
    std::vector<int> rates;
    for (const int r : encoderRates.empty() ? kCommon : encoderRates)
      if (r >= 16000) rates.push_back(r);
    return rates;
  }
  return {};
}

// Bitrates to fall back on when an encoder refuses the one asked for.
const std::vector<int64_t> kBitrateLadder = {8000,   16000,  24000,  32000,  40000,  48000,  56000,
                                             64000,  80000,  96000,  112000, 128000, 160000, 192000,
                                             224000, 256000, 320000, 384000, 448000, 512000};

// Whether the encoder opens with these settings: some take a bitrate only
// within limits that depend on the rate and channels.
bool encoderOpensWith(const AVCodec* codec, AVSampleFormat format, int rate, int channels, int64_t bitrate) {
  ff::CodecContextPtr c(avcodec_alloc_context3(codec));
  if (!c) return true;  // cannot tell; the task will say
  c->log_level_offset = AV_LOG_DEBUG;  // a refusal here is a question asked, not an error
  c->sample_fmt = format;
  c->sample_rate = rate;
  AVChannelLayout layout = channelLayoutFor(codec, channels);
  av_channel_layout_copy(&c->ch_layout, &layout);
  av_channel_layout_uninit(&layout);
  c->bit_rate = bitrate;
  c->time_base = AVRational{1, rate};
  return avcodec_open2(c.get(), codec, nullptr) >= 0;
}

// PCM and FLAC have no bitrate to choose.
bool bitrateIsMeaningless(AVCodecID id) {
  return id == AV_CODEC_ID_FLAC || (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT);
}

// The picture sizes an encoder takes. FFmpeg's encoders do not tell their
// limits; these are the ones their formats or libraries set.
struct PictureLimits {
  int align = 2;      // both sides a multiple of this
  int least = 0;      // the smallest side
  int mostWidth = 0;  // 0: no limit of its own
  int mostHeight = 0;
  int notMultipleOf = 0;  // a side may not be a multiple of this (MPEG-2 writes it in 12 bits and an extension)
  // x265 takes blocks no larger than the smaller side; below 32 it cannot
  // write the level a picture wider than level 4.1's widest needs.
  int thinBelow = 0;
  int thinMostSide = 0;
};

PictureLimits pictureLimits(const AVCodec* codec) {
  PictureLimits l;
  switch (codec->id) {
    case AV_CODEC_ID_RV10:
      l.align = 16;
      break;
    case AV_CODEC_ID_RV20:
      l.align = 4;
      break;
    case AV_CODEC_ID_MPEG1VIDEO:
      l.mostWidth = l.mostHeight = 4095;
      break;
    case AV_CODEC_ID_MPEG2VIDEO:
      l.mostWidth = l.mostHeight = 16383;
      l.notMultipleOf = 4096;
      break;
    case AV_CODEC_ID_MPEG4:
      l.mostWidth = l.mostHeight = 8191;
      break;  // 13 bits
    case AV_CODEC_ID_H263P:
      l.mostWidth = 2048;
      l.mostHeight = 1152;
      break;
    case AV_CODEC_ID_FLV1:
      l.mostWidth = l.mostHeight = 65535;
      break;
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
      l.mostWidth = l.mostHeight = 16384;
      break;
    default:
      break;
  }
  if (std::strcmp(codec->name, "libsvtav1") == 0) {
    l.least = 64;
    l.mostHeight = 8704;
  } else if (std::strcmp(codec->name, "libx265") == 0) {
    l.least = 16;
    l.thinBelow = 32;
    l.thinMostSide = 4216;
  } else if (std::strcmp(codec->name, "libvpx") == 0) {
    l.mostWidth = l.mostHeight = 16383;  // 14 bits
  }
  return l;
}

struct PictureSize {
  int width = 0;
  int height = 0;
  bool shapeKept = true;  // false: the limits left no size of the picture's shape
};

// The size within the limits nearest in shape to width x height: the picture
// scaled as a whole until it fits, and only a picture too thin for the
// limits either way squeezed.
PictureSize fitPictureSize(int width, int height, const PictureLimits& l) {
  const int a = l.align;
  const auto floorTo = [a](int v) { return std::max(a, v / a * a); };
  const auto nearestTo = [a](double v) { return std::max(a, static_cast<int>(std::lround(v / a)) * a); };
  const int least = (std::max(l.least, a) + a - 1) / a * a;
  const int mostWidth = l.mostWidth > 0 ? std::max(least, l.mostWidth / a * a) : INT_MAX;
  const int mostHeight = l.mostHeight > 0 ? std::max(least, l.mostHeight / a * a) : INT_MAX;
  PictureSize s{floorTo(width), floorTo(height)};
  const double w = s.width, h = s.height;
  if (s.width < least || s.height < least) {
    const double k = std::max(least / w, least / h);
    s.width = nearestTo(w * k);
    s.height = nearestTo(h * k);
  }
  if (s.width > mostWidth || s.height > mostHeight) {
    const double k = std::min(mostWidth / w, mostHeight / h);
    s.width = nearestTo(w * k);
    s.height = nearestTo(h * k);
  }
  const int fitWidth = std::clamp(s.width, least, mostWidth), fitHeight = std::clamp(s.height, least, mostHeight);
  s.shapeKept = fitWidth == s.width && fitHeight == s.height;
  s.width = fitWidth;
  s.height = fitHeight;
  if (l.thinBelow > 0 && std::min(s.width, s.height) < l.thinBelow && std::max(s.width, s.height) > l.thinMostSide) {
    PictureLimits thicker = l;
    thicker.least = l.thinBelow;
    thicker.thinBelow = 0;
    const PictureSize t = fitPictureSize(width, height, thicker);
    return {t.width, t.height, t.shapeKept && s.shapeKept};
  }
  if (l.notMultipleOf > 0) {
    if (s.width % l.notMultipleOf == 0) s.width -= a;
    if (s.height % l.notMultipleOf == 0) s.height -= a;
  }
  return s;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// A bitrate for a person: "128 kbit/s", "12.2 kbit/s".
std::string kbitText(int64_t bitsPerSecond) {
  char text[48];
  if (bitsPerSecond % 1000 == 0)
    std::snprintf(text, sizeof text, "%lld kbit/s", static_cast<long long>(bitsPerSecond / 1000));
  else
    std::snprintf(text, sizeof text, "%.1f kbit/s", static_cast<double>(bitsPerSecond) / 1000);
  return text;
}

struct DiscStandard {
  const char* muxer;
  AVCodecID video;
  AVCodecID audio;
  int width;
  int height;
  AVRational rate;
  int gop;
  int64_t videoBitrate;
  int64_t maxRate;
  int64_t minRate;
  int bufferSize;
  bool scanOffset;
  int64_t audioBitrate;
  int sampleRate;
  int packetSize;
  int64_t muxRate;
};

DiscStandard discStandard(TOptionTargetType target, bool pal) {
  const AVRational rate = pal ? AVRational{25, 1} : AVRational{30000, 1001};
  const int gop = pal ? 15 : 18;
  switch (target) {
    case ttVCD:
      return {"vcd", AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2, 352, pal ? 288 : 240, rate, gop,
              1150000, 1150000, 1150000, 327680, false, 224000, 44100, 2324, 1411200};
    case ttSVCD:
      return {"svcd", AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2, 480, pal ? 576 : 480, rate, gop,
              2040000, 2516000, 0, 1835008, true, 224000, 44100, 2324, 0};
    default:
      return {"dvd", AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_AC3, 720, pal ? 576 : 480, rate, gop,
              6000000, 9000000, 0, 1835008, false, 448000, 48000, 2048, 10080000};
  }
}

// Picture sizes each disc standard allows for its norm.
bool discAllowsSize(TOptionTargetType target, bool pal, int w, int h) {
  const int full = pal ? 576 : 480;
  const int half = pal ? 288 : 240;
  switch (target) {
    case ttVCD: return w == 352 && h == half;
    case ttSVCD: return (w == 480 && h == full) || (w == 352 && h == full);
    default: return ((w == 720 || w == 704 || w == 352) && h == full) || (w == 352 && h == half);
  }
}

const char* targetName(TOptionTargetType t) {
  return t == ttVCD ? "VCD" : t == ttSVCD ? "SVCD" : "DVD";
}

bool isHardwarePixelFormat(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  return d && (d->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

// The pixel formats an encoder takes in ordinary memory, NONE-terminated;
// empty when it says nothing.
std::vector<AVPixelFormat> softwarePixelFormats(const AVCodec* codec) {
  std::vector<AVPixelFormat> formats;
  if (codec->pix_fmts)
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
      if (!isHardwarePixelFormat(*f)) formats.push_back(*f);
  if (!formats.empty()) formats.push_back(AV_PIX_FMT_NONE);
  return formats;
}

// The device an encoder needs its pictures uploaded to: one that takes only
// pictures in device memory (VAAPI).
AVHWDeviceType uploadDeviceOf(const AVCodec* codec) {
  if (!codec->pix_fmts || !softwarePixelFormats(codec).empty()) return AV_HWDEVICE_TYPE_NONE;
  for (int i = 0;; ++i) {
    const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
    if (!config) return AV_HWDEVICE_TYPE_NONE;
    if (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX) return config->device_type;
  }
}

// The software encoder of a codec, for a hardware encoder that cannot open.
const AVCodec* softwareEncoderFor(AVCodecID id) {
  const char* preferred = id == AV_CODEC_ID_H264 ? "libx264"
                          : id == AV_CODEC_ID_HEVC ? "libx265"
                          : id == AV_CODEC_ID_AV1 ? "libsvtav1"
                          : id == AV_CODEC_ID_VP9 ? "libvpx-vp9"
                                                  : nullptr;
  if (preferred)
    if (const AVCodec* c = avcodec_find_encoder_by_name(preferred)) return c;
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it))
    if (c->id == id && av_codec_is_encoder(c) && !isHardwareEncoder(c)) return c;
  return nullptr;
}

// Codecs a writer names in its list yet refuses when it starts writing, at
// normal strictness. The QuickTime family writes VP9, AV1 and Opus in MP4
// only, and VP8 nowhere; MP4 takes FLAC and TrueHD only as an experiment.
// Matroska stores no RealMedia codecs but RealVideo 3 and 4.
bool writerRefuses(const AVOutputFormat* f, AVCodecID id) {
  if (isMovFamily(f)) {
    const bool mp4 = std::strcmp(f->name, "mp4") == 0;
    switch (id) {
      case AV_CODEC_ID_VP8:
      case AV_CODEC_ID_FLAC:
      case AV_CODEC_ID_TRUEHD:
        return true;
      case AV_CODEC_ID_VP9:
      case AV_CODEC_ID_AV1:
      case AV_CODEC_ID_OPUS:
        return !mp4;
      default:
        return false;
    }
  }
  if (std::strcmp(f->name, "matroska") == 0) {
    switch (id) {
      case AV_CODEC_ID_RV10:
      case AV_CODEC_ID_RV20:
      case AV_CODEC_ID_COOK:
      case AV_CODEC_ID_SIPR:
      case AV_CODEC_ID_ATRAC3:
      case AV_CODEC_ID_RA_288:
        return true;
      default:
        return false;
    }
  }
  return false;
}

// The raw picture layouts the QuickTime writer tags so that a reader knows
// them again; others it writes as "raw " at a depth no reader can take apart.
bool movTagsRawPictures(AVPixelFormat f) {
  static const AVPixelFormat tagged[] = {
      AV_PIX_FMT_YUYV422,  AV_PIX_FMT_UYVY422,  AV_PIX_FMT_RGB555BE, AV_PIX_FMT_RGB555LE, AV_PIX_FMT_RGB565LE,
      AV_PIX_FMT_RGB565BE, AV_PIX_FMT_GRAY16BE, AV_PIX_FMT_RGB24,    AV_PIX_FMT_BGR24,    AV_PIX_FMT_ARGB,
      AV_PIX_FMT_BGRA,     AV_PIX_FMT_RGBA,     AV_PIX_FMT_ABGR,     AV_PIX_FMT_RGB48BE,
  };
  return std::find(std::begin(tagged), std::end(tagged), f) != std::end(tagged);
}

// The usual codec of a container for a stream it cannot take as it is:
// H.264 video and AAC audio where it holds them, else its own default.
const AVCodec* usualEncoder(const AVOutputFormat* f, bool audio) {
  const AVCodecID usual = audio ? AV_CODEC_ID_AAC : AV_CODEC_ID_H264;
  if (containerCarries(f, usual, audio))
    if (const AVCodec* c = audio ? avcodec_find_encoder(usual) : softwareEncoderFor(usual)) return c;
  return avcodec_find_encoder(audio ? f->audio_codec : f->video_codec);
}

// "a=1:b=2" into pairs; false when the text is not of that form.
bool parseOptions(const std::string& text, OptionList& out) {
  if (text.empty()) return true;
  AVDictionary* dict = nullptr;
  const int ret = av_dict_parse_string(&dict, text.c_str(), "=", ":", 0);
  if (ret >= 0)
    for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX));)
      out.emplace_back(e->key, e->value);
  av_dict_free(&dict);
  return ret >= 0;
}

// The options that make an encoder keep a constant quality instead of a
// bitrate; empty when it has no such mode here.
OptionList qualityOptions(const AVCodec* codec, int quality) {
  const std::string q = std::to_string(quality);
  const std::string name = codec->name;
  const auto endsWith = [&name](const char* tail) {
    const size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  if (name == "libx264" || name == "libx265" || name == "libsvtav1") return {{"crf", q}};
  if (name == "libvpx-vp9") return {{"crf", q}, {"b", "0"}};  // VP9's constant quality needs bitrate 0
  if (endsWith("_nvenc")) return {{"rc", "vbr"}, {"cq", q}, {"b", "0"}};
  if (endsWith("_qsv")) return {{"global_quality", q}};
  if (endsWith("_vaapi")) return {{"qp", q}};
  return {};
}

}  // namespace

bool containerCarries(const AVOutputFormat* f, AVCodecID id, bool audio) {
  if (audio && isMpegProgramStream(f)) return mpegProgramStreamCarries(id);
  if (!audio && isMpegProgramStream(f))
    return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO ||
           id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_MPEG4;
  // avformat_query_codec answers 1 (yes), 0 (no) or < 0 (the muxer keeps no
  // list; it says when it starts writing).
  const int answer = avformat_query_codec(f, id, FF_COMPLIANCE_NORMAL);
  return answer != 0 && !writerRefuses(f, id);
}

bool containerHoldsAsIs(const AVOutputFormat* f, AVCodecID id, AVMediaType type, AVPixelFormat pixelFormat) {
  if (type != AVMEDIA_TYPE_SUBTITLE && isMpegProgramStream(f))
    return containerCarries(f, id, type == AVMEDIA_TYPE_AUDIO);
  // A stream from somewhere else goes in only where the writer says yes.
  if (avformat_query_codec(f, id, FF_COMPLIANCE_NORMAL) <= 0 || writerRefuses(f, id)) return false;
  if (id == AV_CODEC_ID_RAWVIDEO) {
    // Matroska stores raw pictures only with an AVI tag, which a copy does
    // not keep: the input's may mean nothing there.
    if (std::strcmp(f->name, "matroska") == 0) return false;
    if (isMovFamily(f)) return movTagsRawPictures(pixelFormat);
  }
  return true;
}

bool isTextSubtitle(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_SUBRIP:
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA:
    case AV_CODEC_ID_WEBVTT:
    case AV_CODEC_ID_MOV_TEXT:
    case AV_CODEC_ID_TEXT:
      return true;
    default:
      return false;
  }
}

AVCodecID subtitleTarget(const AVOutputFormat* f, AVCodecID codec) {
  const bool text = isTextSubtitle(codec);
  const auto textAs = [&](AVCodecID target) {
    if (codec == target) return target;
    return avcodec_find_encoder(target) && avcodec_find_decoder(codec) ? target : AV_CODEC_ID_NONE;
  };
  if (isMovFamily(f) && text) return textAs(AV_CODEC_ID_MOV_TEXT);
  if (std::strcmp(f->name, "webm") == 0) return text ? textAs(AV_CODEC_ID_WEBVTT) : AV_CODEC_ID_NONE;
  // A DVD's program stream keeps its pictures of text, and only those.
  if (isMpegProgramStream(f)) return codec == AV_CODEC_ID_DVD_SUBTITLE ? codec : AV_CODEC_ID_NONE;
  if (containerHoldsAsIs(f, codec, AVMEDIA_TYPE_SUBTITLE)) return codec;
  if (!text) return AV_CODEC_ID_NONE;
  if (std::strcmp(f->name, "matroska") == 0)
    return textAs(codec == AV_CODEC_ID_SSA ? AV_CODEC_ID_ASS : AV_CODEC_ID_SUBRIP);
  // Another container's own kind of text, where it names one.
  if (isTextSubtitle(f->subtitle_codec) && containerCarries(f, f->subtitle_codec, false))
    return textAs(f->subtitle_codec);
  return AV_CODEC_ID_NONE;
}

bool holdsOneAudioTrack(const AVOutputFormat* f, bool video) {
  if (!video || f->video_codec == AV_CODEC_ID_NONE) return true;
  static const char* const names[] = {"flv", "vcd", "svcd"};
  for (const char* n : names)
    if (std::strcmp(f->name, n) == 0) return true;
  return false;
}

bool takesCover(const AVOutputFormat* f, bool video) {
  if (std::strcmp(f->name, "mp3") == 0 || std::strcmp(f->name, "flac") == 0) return true;
  return !video &&
         (std::strcmp(f->name, "ipod") == 0 || std::strcmp(f->name, "mp4") == 0 || std::strcmp(f->name, "mov") == 0);
}

bool isHardwareEncoder(const AVCodec* codec) {
  return codec && (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID));
}

TOutputOptions softwareFallbackOptions(const TOutputOptions& options, const EncodePlan& plan) {
  TOutputOptions o = options;
  if (!plan.softwareFallback) return o;
  o.VideoCodec = plan.softwareFallback->name;
  o.VideoPreset.clear();
  OptionList given;
  parseOptions(options.VideoCodecOptions, given);
  o.VideoCodecOptions.clear();
  for (const auto& [key, value] : given)
    if (key == "pixel_format") o.VideoCodecOptions = key + "=" + value;
  return o;
}

AVChannelLayout channelLayoutFor(const AVCodec* codec, int channels) {
  AVChannelLayout layout{};
  if (codec->ch_layouts)
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
      if (l->nb_channels == channels) {
        av_channel_layout_copy(&layout, l);
        return layout;
      }
  av_channel_layout_default(&layout, channels);
  return layout;
}

const AVCodec* findEncoderByCatalogueName(const std::string& name, std::string* renamedFrom) {
  if (name.empty()) return nullptr;
  if (name == "libfaac" || name == "libfdk_aac" || name == "libvo_aacenc") {
    if (renamedFrom) *renamedFrom = name;
    return avcodec_find_encoder_by_name("aac");
  }
  if (const AVCodec* c = avcodec_find_encoder_by_name(name.c_str())) return c;
  // A codec name ("mpeg4") rather than an encoder name also serves.
  if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str()))
    return avcodec_find_encoder(d->id);
  return nullptr;
}

EncodePlan makeEncodePlan(const TOutputOptions& o, const InputFacts& in) {
  EncodePlan p;
  auto warn = [&p](std::string w) { p.warnings.push_back(std::move(w)); };
  const bool disc = o.TargetType == ttVCD || o.TargetType == ttSVCD || o.TargetType == ttDVD;

  // Norm of a disc target: given, or from the input's frame rate as the
  // command line guesses it; PAL when the input does not tell.
  bool pal = true;
  if (disc) {
    if (o.NormType == ntNTSC) {
      pal = false;
    } else if (o.NormType == ntAuto) {
      const double fr = in.frameRate.den ? av_q2d(in.frameRate) : 0;
      if (std::fabs(fr - 29.97) < 0.01 || std::fabs(fr - 23.976) < 0.01) pal = false;
      else if (std::fabs(fr - 25) >= 0.01) warn("无法从输入判断是 PAL 还是 NTSC，按 PAL 处理");
    }
  }
  const DiscStandard std = discStandard(o.TargetType, pal);

  // Container.
  if (disc) {
    p.format = av_guess_format(std.muxer, nullptr, nullptr);
  } else if (!o.FileFormat.empty()) {
    p.format = av_guess_format(o.FileFormat.c_str(), nullptr, nullptr);
  }
  // ".vob" is a DVD program stream; the name alone would pick the SVCD muxer.
  const std::string nameExt = std::filesystem::path(o.FileName).extension().string();
  if (!p.format && (o.FileExt == ".vob" || (o.FileExt.empty() && nameExt == ".vob")))
    p.format = av_guess_format("vob", nullptr, nullptr);
  if (!p.format && !o.FileExt.empty()) {
    const std::string probeName = "x" + (o.FileExt[0] == '.' ? o.FileExt : "." + o.FileExt);
    p.format = av_guess_format(nullptr, probeName.c_str(), nullptr);
  }
  if (!p.format && !o.FileName.empty()) p.format = av_guess_format(nullptr, o.FileName.c_str(), nullptr);
  if (!p.format) {
    p.error = "不知道用哪种容器保存这种类型的输出文件";
    p.errorKind = TFailureKind::Unsupported;
    return p;
  }
  const AVOutputFormat* f = p.format;

  // Video.
  const bool containerHasVideo = f->video_codec != AV_CODEC_ID_NONE && f->video_codec != AV_CODEC_ID_PNG;
  p.video = in.hasVideo && !o.DisableVideo && containerHasVideo;
  // A subtitle drawn into the pictures needs them decoded and encoded again.
  const bool burn = o.BurnSubtitle > 0;
  if (p.video && !disc && o.CopyVideo && !burn &&
      containerHoldsAsIs(f, in.videoCodec, AVMEDIA_TYPE_VIDEO, in.pixelFormat)) {
    p.copyVideo = true;
    p.width = in.width;
    p.height = in.height;
    if (in.frameRate.num > 0 && in.frameRate.den > 0) p.frameRate = in.frameRate;
  }
  if (p.video && !p.copyVideo) {
    const AVCodec* codec = nullptr;
    if (disc) {
      codec = avcodec_find_encoder(std.video);
      if (!o.VideoCodec.empty() && (!codec || o.VideoCodec != codec->name))
        warn(std::string(targetName(o.TargetType)) + " 不允许使用视频编码 " + o.VideoCodec + "，改用 " +
             (codec ? codec->name : "?"));
    } else if (o.CopyVideo) {
      codec = usualEncoder(f, false);
      if (burn)
        warn("要把第 " + std::to_string(o.BurnSubtitle) + " 个字幕烧录进画面，视频不能直接复制，转换为 " +
             (codec ? codec->name : "?"));
      else
        warn(std::string(f->name) + " 容器不能直接存放 " + avcodec_get_name(in.videoCodec) + " 视频，转换为 " +
             (codec ? codec->name : "?"));
    } else if (!o.VideoCodec.empty()) {
      codec = findEncoderByCatalogueName(o.VideoCodec);
      if (!codec) warn("视频编码器 " + o.VideoCodec + " 不可用，改用容器默认的编码器");
      else if (!containerCarries(f, codec->id, false)) {
        warn(std::string(f->name) + " 容器不能存放 " + codec->name + " 视频，改用它默认的编码器");
        codec = nullptr;
      }
    }
    if (!codec) codec = avcodec_find_encoder(f->video_codec);
    if (!codec) {
      p.error = "没有适合这种容器的视频编码器";
      p.errorKind = TFailureKind::Unsupported;
      return p;
    }
    p.videoCodec = codec;
    p.x264DefaultPreset = o.VideoPreset == "libx264-default" && std::strcmp(codec->name, "libx264") == 0;

    // Picture size.
    int w = in.width, h = in.height;
    int rw = 0, rh = 0;
    const bool rowSize = parseSize(o.FrameSize, rw, rh);
    if (!o.FrameSize.empty() && !rowSize) warn("画面尺寸“" + o.FrameSize + "”无效，已忽略");
    if (disc) {
      w = std.width;
      h = std.height;
      if (rowSize && discAllowsSize(o.TargetType, pal, rw, rh)) {
        w = rw;
        h = rh;
      } else if (rowSize && !(rw == std.width && rh == std.height)) {
        warn(std::string(targetName(o.TargetType)) + " 不允许使用 " + std::to_string(rw) + "x" + std::to_string(rh) +
             " 的画面尺寸，改用 " + std::to_string(w) + "x" + std::to_string(h));
      }
    } else if (rowSize) {
      w = rw;
      h = rh;
    }
    if (codec->id == AV_CODEC_ID_H263) {
      static const int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
      int best = 0;
      for (int i = 1; i < 5; ++i)
        if (std::abs(sizes[i][0] * sizes[i][1] - w * h) < std::abs(sizes[best][0] * sizes[best][1] - w * h)) best = i;
      if (w != sizes[best][0] || h != sizes[best][1])
        warn("H.263 只接受标准的画面尺寸，改用 " + std::to_string(sizes[best][0]) + "x" +
             std::to_string(sizes[best][1]));
      w = sizes[best][0];
      h = sizes[best][1];
    }
    // Even sizes (or the encoder's multiple) by cutting the odd line, as
    // before; then within what the encoder takes, keeping the shape.
    const PictureLimits limits = pictureLimits(codec);
    const int align = limits.align;
    const int aw = std::max(align, w / align * align), ah = std::max(align, h / align * align);
    if (aw != w || ah != h)
      warn(std::string(codec->name) + " 的画面尺寸必须是 " + std::to_string(align) + " 的倍数，" + sizeText(w, h) +
           " 改为 " + sizeText(aw, ah));
    const PictureSize fitted = fitPictureSize(aw, ah, limits);
    if (fitted.width != aw || fitted.height != ah)
      warn(std::string(codec->name) + " 不接受 " + sizeText(aw, ah) + " 的画面，改用 " +
           sizeText(fitted.width, fitted.height) +
           (fitted.shapeKept ? "" : "（画面比例也变了：编码器接受的尺寸中没有原来比例的）"));
    p.width = fitted.width;
    p.height = fitted.height;

    // Frame rate.
    AVRational rate = in.frameRate.num > 0 && in.frameRate.den > 0 ? in.frameRate : AVRational{25, 1};
    AVRational rowRate{0, 1};
    const bool hasRowRate = !o.FrameRate.empty() && av_parse_video_rate(&rowRate, o.FrameRate.c_str()) >= 0 &&
                            rowRate.num > 0 && rowRate.den > 0;
    if (!o.FrameRate.empty() && !hasRowRate) warn("帧率“" + o.FrameRate + "”无效，已忽略");
    if (disc) {
      rate = std.rate;
      if (hasRowRate && av_cmp_q(rowRate, std.rate) != 0)
        warn(std::string(targetName(o.TargetType)) + " 不允许使用 " + o.FrameRate + " 的帧率，改用 " +
             rateText(std.rate));
    } else if (hasRowRate) {
      rate = snapToNtsc(rowRate);
    }
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    if (const AVRational* supported = supportedRates(codec)) {
      const int idx = av_find_nearest_q_idx(rate, supported);
      const AVRational chosen = supported[idx];
      if (av_cmp_q(chosen, rate) != 0)
        warn(std::string(codec->name) + " 不支持每秒 " + rateText(rate) + " 帧，改用每秒 " + rateText(chosen) + " 帧");
      rate = chosen;
    }
    p.frameRate = rate;

    // Display aspect: the sample aspect follows from it and the size.
    if (!o.FrameAspectRatio.empty()) {
      AVRational dar{0, 1};
      if (av_parse_ratio(&dar, o.FrameAspectRatio.c_str(), 255, 0, nullptr) >= 0 && dar.num > 0 && dar.den > 0) {
        AVRational sar = av_mul_q(dar, AVRational{p.height, p.width});
        av_reduce(&sar.num, &sar.den, sar.num, sar.den, 255);
        p.sampleAspect = sar;
      } else {
        warn("宽高比“" + o.FrameAspectRatio + "”无效，已忽略");
      }
    }

    // Encoder options: the pixel format is for the engine to produce, the
    // others go to the encoder.
    OptionList given;
    if (!parseOptions(o.VideoCodecOptions, given))
      warn("视频编码器选项“" + o.VideoCodecOptions + "”不是“名称=值”的形式，已忽略");
    AVPixelFormat wanted = AV_PIX_FMT_NONE;
    for (auto& [key, value] : given) {
      if (key != "pixel_format") {
        p.videoOptions.emplace_back(key, value);
      } else if ((wanted = av_get_pix_fmt(value.c_str())) == AV_PIX_FMT_NONE) {
        warn("不认识像素格式“" + value + "”，已忽略");
      }
    }

    // Pixel format: the one asked for or the input's when the encoder takes
    // it, else the nearest.
    AVPixelFormat pix = disc ? AV_PIX_FMT_YUV420P : wanted != AV_PIX_FMT_NONE ? wanted : in.pixelFormat;
    const std::vector<AVPixelFormat> formats = softwarePixelFormats(codec);
    if (!formats.empty()) {
      const bool accepted = std::find(formats.begin(), formats.end(), pix) != formats.end();
      if (!accepted)
        pix = pix == AV_PIX_FMT_NONE ? formats[0] : avcodec_find_best_pix_fmt_of_list(formats.data(), pix, 0, nullptr);
      if (!accepted && wanted != AV_PIX_FMT_NONE)
        warn(std::string(codec->name) + " 不接受 " + av_get_pix_fmt_name(wanted) + " 格式的画面，改用 " +
             av_get_pix_fmt_name(pix));
    } else if (pix == AV_PIX_FMT_NONE) {
      pix = AV_PIX_FMT_YUV420P;
    }
    p.uploadDevice = uploadDeviceOf(codec);
    if (p.uploadDevice != AV_HWDEVICE_TYPE_NONE) pix = wanted != AV_PIX_FMT_NONE ? wanted : AV_PIX_FMT_NV12;
    p.pixelFormat = pix;
    if (isHardwareEncoder(codec)) p.softwareFallback = softwareEncoderFor(codec->id);

    // Bitrate and rate control.
    if (disc) {
      p.videoBitrate = std.videoBitrate;
      p.gopSize = std.gop;
      p.maxRate = std.maxRate;
      p.minRate = std.minRate;
      p.bufferSize = std.bufferSize;
      p.scanOffset = std.scanOffset;
      if (o.VideoBitrate > 0) {
        const bool allowed = o.TargetType != ttVCD && o.VideoBitrate <= std.maxRate;
        if (allowed) p.videoBitrate = o.VideoBitrate;
        else if (o.VideoBitrate != std.videoBitrate)
          warn(std::string(targetName(o.TargetType)) + " 不允许使用 " + kbitText(o.VideoBitrate) +
               " 的视频码率，改用 " + kbitText(std.videoBitrate));
      }
    } else if (o.VideoBitrate > 0) {
      p.videoBitrate = o.VideoBitrate;
    }
    if (!disc && o.VideoQuality > 0) {
      const OptionList quality = qualityOptions(codec, o.VideoQuality);
      if (quality.empty()) {
        warn(std::string(codec->name) + " 在这里没有恒定质量模式，已忽略质量 " + std::to_string(o.VideoQuality));
      } else {
        p.videoBitrate = 0;
        p.videoOptions.insert(p.videoOptions.end(), quality.begin(), quality.end());
      }
    }

    // Codec tag: only one the container knows for this codec.
    if (!o.VideoTag.empty()) {
      if (o.VideoTag.size() != 4) {
        warn("视频标签“" + o.VideoTag + "”不是四个字符，已忽略");
      } else {
        const uint32_t tag = MKTAG(o.VideoTag[0], o.VideoTag[1], o.VideoTag[2], o.VideoTag[3]);
        if (f->codec_tag && av_codec_get_id(f->codec_tag, tag) != codec->id)
          warn("视频标签 " + o.VideoTag + " 不适用于 " + f->name + " 中的 " + codec->name + "，已忽略");
        else
          p.codecTag = tag;
      }
    }
  }

  // Audio.
  p.audio = in.hasAudio && !o.DisableAudio && f->audio_codec != AV_CODEC_ID_NONE;
  if (p.audio && !disc && o.CopyAudio && containerHoldsAsIs(f, in.audioCodec, AVMEDIA_TYPE_AUDIO)) {
    p.copyAudio = true;
    p.sampleRate = in.sampleRate;
    p.channels = in.channels;
  }
  if (p.audio && !p.copyAudio) {
    const AVCodec* codec = nullptr;
    if (disc) {
      codec = avcodec_find_encoder(std.audio);
      if (!o.AudioCodec.empty() && (!codec || o.AudioCodec != codec->name))
        warn(std::string(targetName(o.TargetType)) + " 不允许使用音频编码 " + o.AudioCodec + "，改用 " +
             (codec ? codec->name : "?"));
    } else if (o.CopyAudio) {
      codec = usualEncoder(f, true);
      warn(std::string(f->name) + " 容器不能直接存放 " + avcodec_get_name(in.audioCodec) + " 音频，转换为 " +
           (codec ? codec->name : "?"));
    } else if (!o.AudioCodec.empty()) {
      // An encoder FFmpeg dropped takes its replacement without a word here:
      // the catalogue's listing says so once (encoderNotes), not every file.
      codec = findEncoderByCatalogueName(o.AudioCodec);
      if (!codec) warn("音频编码器 " + o.AudioCodec + " 不可用，改用容器默认的编码器");
      else if (!containerCarries(f, codec->id, true)) {
        warn(std::string(f->name) + " 容器不能存放 " + codec->name + " 音频，改用它默认的编码器");
        codec = nullptr;
      }
    }
    if (!codec) codec = avcodec_find_encoder(f->audio_codec);
    if (!codec) {
      p.error = "没有适合这种容器的音频编码器";
      p.errorKind = TFailureKind::Unsupported;
      return p;
    }
    p.audioCodec = codec;

    // Sample rate.
    int rate = in.sampleRate > 0 ? in.sampleRate : 44100;
    if (disc) {
      rate = std.sampleRate;
      if (o.AudioSampleRate > 0 && o.AudioSampleRate != rate)
        warn(std::string(targetName(o.TargetType)) + " 不允许使用 " + std::to_string(o.AudioSampleRate) +
             " Hz 的采样率，改用 " + std::to_string(rate) + " Hz");
    } else if (o.AudioSampleRate > 0) {
      rate = o.AudioSampleRate;
    }
    std::vector<int> rates;
    if (codec->supported_samplerates)
      for (const int* r = codec->supported_samplerates; *r; ++r) rates.push_back(*r);
    if (std::strcmp(f->name, "flv") == 0 && codec->id == AV_CODEC_ID_MP3) rates = {44100, 22050, 11025};
    if (codec->id == AV_CODEC_ID_AMR_NB) rates = {8000};
    if (codec->id == AV_CODEC_ID_AMR_WB) rates = {16000};
    if (!rates.empty()) {
      const int chosen = nearestOf(rates, rate);
      if (chosen != rate)
        warn(std::string(codec->name) + (std::strcmp(f->name, "flv") == 0 ? "（在 FLV 中）" : " ") + "不支持 " +
             std::to_string(rate) + " Hz 的采样率，改用 " + std::to_string(chosen) + " Hz");
      rate = chosen;
    }
    // Then what the container stores of the encoder's rates.
    if (const std::vector<int> stored = containerSampleRates(f, codec->id, rates); !stored.empty()) {
      const int chosen = nearestOf(stored, rate);
      if (chosen != rate)
        warn(std::string(f->name) + " 容器不接受 " + std::to_string(rate) + " Hz 的 " + codec->name + "，改用 " +
             std::to_string(chosen) + " Hz");
      rate = chosen;
    }
    p.sampleRate = rate;

    // Channels.
    int channels = in.channels > 0 ? in.channels : 2;
    if (o.AudioChannels > 0) channels = o.AudioChannels;
    if (disc) {
      const int maxChannels = o.TargetType == ttDVD ? 6 : 2;
      const int wanted = channels;
      if (o.TargetType == ttVCD) channels = 2;
      else channels = std::clamp(channels, 1, maxChannels);
      if (o.AudioChannels > 0 && channels != wanted)
        warn(std::string(targetName(o.TargetType)) + " 不允许使用 " + std::to_string(wanted) + " 个声道，改用 " +
             std::to_string(channels) + " 个");
    }
    if (codec->id == AV_CODEC_ID_AMR_NB || codec->id == AV_CODEC_ID_AMR_WB) {
      if (channels != 1) warn(std::string(codec->name) + " 只接受单声道，改用 1 个声道");
      channels = 1;
    } else if (codec->ch_layouts) {
      std::vector<int> counts;
      for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) counts.push_back(l->nb_channels);
      const int chosen = nearestOf(counts, channels);
      if (chosen != channels)
        warn(std::string(codec->name) + " 不支持 " + std::to_string(channels) + " 个声道，改用 " +
             std::to_string(chosen) + " 个");
      channels = chosen;
    } else if ((codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2) && channels > 2) {
      warn(std::string(codec->name) + " 最多接受 2 个声道，改用 2 个");
      channels = 2;
    }
    p.channels = channels;

    // Sample format: the input's when the encoder takes it, else the same
    // kind of sample laid out the other way (24-bit sound stays 24-bit in
    // ALAC, which takes it planar), else the encoder's first.
    AVSampleFormat fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (codec->sample_fmts) {
      bool exact = false;
      for (const AVSampleFormat* s = codec->sample_fmts; *s != AV_SAMPLE_FMT_NONE && !exact; ++s)
        if ((exact = *s == in.sampleFormat)) fmt = *s;
      for (const AVSampleFormat* s = codec->sample_fmts; *s != AV_SAMPLE_FMT_NONE && !exact; ++s)
        if (in.sampleFormat != AV_SAMPLE_FMT_NONE && av_get_packed_sample_fmt(*s) == av_get_packed_sample_fmt(in.sampleFormat)) {
          fmt = *s;
          break;
        }
    }
    p.sampleFormat = fmt;

    // Bitrate.
    int64_t bitrate = o.AudioBitrate > 0 ? o.AudioBitrate : 0;
    if (disc) {
      const int64_t wanted = bitrate;
      bitrate = std.audioBitrate;
      if (wanted > 0 && o.TargetType != ttVCD && wanted <= std.audioBitrate && wanted >= 64000) bitrate = wanted;
      else if (wanted > 0 && wanted != std.audioBitrate)
        warn(std::string(targetName(o.TargetType)) + " 不允许使用 " + kbitText(wanted) + " 的音频码率，改用 " +
             kbitText(std.audioBitrate));
    }
    if (bitrate > 0 && bitrateIsMeaningless(codec->id)) bitrate = 0;
    const std::vector<int64_t> allowed = allowedAudioBitrates(codec->id, rate);
    if (bitrate > 0 && !allowed.empty()) {
      const int64_t chosen = nearestOf(allowed, bitrate);
      if (chosen != bitrate)
        warn(std::string(codec->name) + " 不支持 " + kbitText(bitrate) + " 的码率，改用 " + kbitText(chosen));
      bitrate = chosen;
    } else if (codec->id == AV_CODEC_ID_AMR_NB) {
      bitrate = 12200;
    } else if (bitrate > 0 && !encoderOpensWith(codec, p.sampleFormat, rate, channels, bitrate)) {
      // The encoder's limits depend on the rate and channels (Vorbis) or are
      // its own (WMA from 24 kbit/s): the nearest bitrate it takes.
      int64_t chosen = 0;
      std::vector<int64_t> ladder = kBitrateLadder;
      std::stable_sort(ladder.begin(), ladder.end(), [bitrate](int64_t a, int64_t b) {
        return std::llabs(a - bitrate) < std::llabs(b - bitrate);
      });
      for (const int64_t candidate : ladder)
        if (encoderOpensWith(codec, p.sampleFormat, rate, channels, candidate)) {
          chosen = candidate;
          break;
        }
      warn(std::string(codec->name) + " 在 " + std::to_string(rate) + " Hz、" + std::to_string(channels) +
           " 个声道时不支持 " + kbitText(bitrate) + " 的码率，改用 " +
           (chosen > 0 ? kbitText(chosen) : std::string("它默认的码率")));
      bitrate = chosen;
    }
    p.audioBitrate = bitrate;

    if (o.AudioVolume > 0 && o.AudioVolume != 256) p.volume = o.AudioVolume / 256.0;
  }

  if (!parseOptions(o.FormatOptions, p.formatOptions))
    warn("容器选项“" + o.FormatOptions + "”不是“名称=值”的形式，已忽略");

  if (disc) {
    p.packetSize = std.packetSize;
    p.muxRate = std.muxRate;
    if (o.TargetType == ttVCD) p.preloadUs = (36000 + 3 * 1200) * int64_t(1000000) / 90000;
  }

  if (!p.video && !p.audio) {
    if (in.hasVideo && !in.hasAudio && (o.DisableVideo || !containerHasVideo)) {
      p.error = "文件中没有音频流，而这种输出只保存音频";
      p.errorKind = TFailureKind::NoAudio;
    } else {
      p.error = "文件中没有这种输出能保存的流";
      p.errorKind = TFailureKind::NothingToConvert;
    }
  }
  return p;
}

}  // namespace vantoro::engine
