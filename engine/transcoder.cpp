#include "transcoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <thread>

#include "fd_io.h"
#include "ff_logger.h"
#include "ff_ptr.h"
#include "file_util.h"
#include "output_check.h"
#include "output_plan.h"
#include "picture_chain.h"
#include "stream_choice.h"
#include "vantoro_version.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace vantoro::engine {
namespace {

using Clock = std::chrono::steady_clock;

// SVT-AV1 prints a banner of a dozen lines for every file it encodes; errors
// only, unless the user asked for more. Set before any thread starts.
const bool kQuietSvtAv1 = [] {
#ifdef _WIN32
  if (!std::getenv("SVT_LOG")) _putenv_s("SVT_LOG", "1");
#else
  setenv("SVT_LOG", "1", 0);
#endif
  return true;
}();

// The name the files written give as the program that wrote them.
constexpr const char* kProgramName = "Vantoro " VANTORO_VERSION;

// Thrown inside the transcoder only; convertFile turns it into a TaskOutcome.
struct TaskError {
  TFailureKind kind;
  std::string reason;
};
struct TaskStopped {};

int interruptCallback(void* opaque) {
  const auto* hooks = static_cast<const TaskHooks*>(opaque);
  return hooks->aborted && hooks->aborted() ? 1 : 0;
}

std::string channelLayoutText(const AVChannelLayout& layout) {
  char buf[128] = {};
  av_channel_layout_describe(&layout, buf, sizeof buf);
  return buf;
}

// "H:MM:SS.fraction" in microseconds, whatever the locale's decimal point.
std::optional<int64_t> clockTimeUs(std::string_view text) {
  int64_t parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
    if (ec != std::errc() || parts[i] < 0 || (i > 0 && parts[i] >= 60)) return std::nullopt;
    text.remove_prefix(end - text.data());
    if (i < 2 && (text.empty() || text.front() != ':')) return std::nullopt;
    if (i < 2) text.remove_prefix(1);
  }
  int64_t us = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * AV_TIME_BASE;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    for (int64_t scale = AV_TIME_BASE / 10; !text.empty() && std::isdigit(static_cast<unsigned char>(text.front()));
         scale /= 10, text.remove_prefix(1))
      us += (text.front() - '0') * scale;
  }
  return us;
}

struct StreamPipe {
  int inIndex = -1;
  AVStream* inStream = nullptr;
  ff::CodecContextPtr decoder;
  ff::CodecContextPtr encoder;
  ff::FilterGraphPtr graph;
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  AVStream* outStream = nullptr;
  bool copy = false;        // packets go into the output as they are
  std::vector<int64_t> ptsBuffer;  // a copied stream's latest presentation times, for missing decoding times
  int64_t startOffset = 0;  // input start time in the input stream's time base
  int64_t nextPts = AV_NOPTS_VALUE;  // for frames without a timestamp
  bool decoderFlushed = false;
  int decodeErrors = 0;
  bool pastClipEnd = false;  // every further packet lies after the clip
  bool copyStarted = false;  // a copied video stream has reached its first key frame
  bool subtitle = false;     // a subtitle stream converted to the container's kind
  bool failed = false;       // a converted subtitle stream whose encoder failed: no more of it
};

// The part of the input a task converts, in microseconds from the input's
// start. Without a range it is the whole file.
struct ClipRange {
  bool active = false;
  int64_t startUs = 0;
  int64_t endUs = INT64_MAX;  // INT64_MAX: to the end of the file
  bool hasEnd() const { return endUs != INT64_MAX; }
};

// Whether a tag of the input file would be false in a file written anew:
// what its container says of itself, and who encoded it.
bool fileTagLeftOut(const char* key) {
  static const char* const kLeftOut[] = {"major_brand", "minor_version", "compatible_brands",
                                         "encoder",     "iTunSMPB",      "iTunNORM"};
  for (const char* k : kLeftOut)
    if (av_strcasecmp(key, k) == 0) return true;
  return false;
}

// Whether a tag of an input stream would be false for the stream written:
// the numbers Matroska's writers note of a stream (its length, bitrate,
// frames, bytes), and, once the stream is encoded anew, its encoder and the
// turn of a picture the encoding makes upright.
bool streamTagLeftOut(const char* key, bool reencoded) {
  static const char* const kCounted[] = {"DURATION", "BPS", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "_STATISTICS_"};
  for (const char* k : kCounted)
    if (av_strncasecmp(key, k, std::strlen(k)) == 0) return true;
  if (!reencoded) return false;
  return av_strcasecmp(key, "encoder") == 0 || av_strcasecmp(key, "rotate") == 0 ||
         av_strcasecmp(key, "vendor_id") == 0;
}

// A stream's language, title and other words about it, as far as they stay
// true for the stream written.
void keepStreamTags(const AVStream* in, AVStream* out, bool reencoded) {
  if (!in || !out) return;
  for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(in->metadata, "", e, AV_DICT_IGNORE_SUFFIX));)
    if (!streamTagLeftOut(e->key, reencoded)) av_dict_set(&out->metadata, e->key, e->value, 0);
}

// What an opened sound decoder tells a plan about its track.
void addSoundFacts(InputFacts& f, const StreamPipe& pipe) {
  const AVCodecContext* d = pipe.decoder.get();
  f.hasAudio = true;
  f.sampleRate = d->sample_rate;
  f.channels = d->ch_layout.nb_channels;
  f.sampleFormat = d->sample_fmt;
  f.audioCodec = pipe.inStream->codecpar->codec_id;
}

class Transcoder {
 public:
  Transcoder(const TInputOptions& in, const TOutputOptions& out, const TaskHooks& hooks)
      : m_in(in), m_out(out), m_hooks(hooks) {}
  ~Transcoder();

  TaskOutcome run();

 private:
  void checkAbort() const {
    if (m_hooks.aborted && m_hooks.aborted()) throw TaskStopped{};
  }
  [[noreturn]] void fail(TFailureKind kind, const std::string& reason) const { throw TaskError{kind, reason}; }
  // A failed step of the media code (a decoder, filter, encoder): kind is
  // what a code that names no cause of its own means here.
  void check(int ret, const std::string& what, TFailureKind kind) const {
    if (ret < 0) {
      checkAbort();
      fail(failureKindOf(ret, kind, ErrorSource::Media), what + "（" + errorText(ret) + "）");
    }
  }
  // What a failure reading the input or writing the output means: a cause
  // of the file system when the system reported one there (the I/O context
  // keeps it), else trouble of the data, `otherwise`.
  TFailureKind inputKind(int ret, TFailureKind otherwise) const;
  TFailureKind outputKind(int ret, TFailureKind otherwise) const;
  void checkOutputStillThere() const;

  ff::InputContextPtr openContext();
  void openInput();
  void reopenInput();
  void openDecoder(StreamPipe& pipe, int index);
  InputFacts inputFacts() const;
  void openOutput();
  void setupVideoEncoder();
  void openVideoEncoder();
  void fallBackToSoftware(const std::string& reason);
  void setupAudioEncoder(StreamPipe& p, const EncodePlan& plan);
  void setupCopy(StreamPipe& p);
  void setupMoreAudio();
  void setupSubtitles();
  bool setupSubtitleConversion(StreamPipe& p, AVCodecID target, std::string& why);
  void setupCover();
  bool coverAsPng(const AVStream* st, ff::CodecContextPtr& encoder, std::string& why);
  void markDefaultTracks();
  void keepFileTags();
  void keepChapters();
  void writeHeader();
  void writeCover();
  int openEncoder(AVCodecContext* e, const AVCodec* codec, AVDictionary** options) const;
  void reportUnusedOptions(const AVDictionary* left, const std::string& owner) const;
  void linkFilters(StreamPipe& p, const char* chain, const char* what, AVBufferRef* device = nullptr);
  void buildVideoFilter();
  const int32_t* displayMatrix() const;
  int burnStreamIndex() const;
  AVFilterContext* addBurnFilters(StreamPipe& p, AVFilterContext* last, int streamIndex);
  void linkPictureChain(StreamPipe& p, AVFilterContext* from, AVFilterContext* to, const std::string& chain);
  void followClipStartWithBurn();
  void warnRotationNotKept(const StreamPipe& p) const;
  int64_t requestedStartUs() const;
  void buildAudioFilter(StreamPipe& p, const EncodePlan& plan);
  void setupClip();
  bool seekInput(int64_t atUs);
  struct ClipStartPoint;
  ClipStartPoint readToClipStart(const StreamPipe& lead, int64_t startUs, bool atBeginning);
  void findClipStart(int64_t startUs);
  int64_t packetEndUs(const AVPacket* pkt) const;
  int readPacket(AVPacket* pkt);
  bool clipFrame(StreamPipe& pipe, AVFrame*& frame);
  bool packetPastClipEnd(StreamPipe& pipe, const AVPacket* pkt) const;
  bool allPipesPastClipEnd() const;
  void runLoop();
  int64_t declaredEndUs() const;
  void warnIfCutShort(int64_t readEndUs, int64_t longestPacketUs) const;
  void decodePacket(StreamPipe& pipe, const AVPacket* pkt);
  void pushFrame(StreamPipe& pipe, AVFrame* frame);
  void pullFiltered(StreamPipe& pipe, bool flushing);
  void encodeFrame(StreamPipe& pipe, AVFrame* frame);
  void copyPacket(StreamPipe& pipe, AVPacket* pkt);
  void convertSubtitle(StreamPipe& pipe, const AVPacket* pkt);
  void writePacket(StreamPipe& pipe, AVPacket* pkt, AVRational from);
  StreamPipe* pipeFor(int streamIndex);
  void finish();
  void checkOutputReadsBack();
  void reportProgress(bool force);
  void maybePreview(const AVFrame* frame, const StreamPipe& pipe);

  const TInputOptions& m_in;
  const TOutputOptions& m_out;
  const TaskHooks& m_hooks;

  ff::InputContextPtr m_ic;
  bool m_inputMoved = false;              // sought or read since it was opened
  std::deque<ff::PacketPtr> m_readAhead;  // read while finding where a part starts; runLoop takes them first
  ff::OutputContextPtr m_oc;
  EncodePlan m_plan;
  StreamPipe m_video;
  StreamPipe m_audio;
  std::vector<int> m_audioTracks;         // the streams of the audio tracks kept, m_audio's first
  std::vector<int> m_subtitleTracks;      // the streams of the subtitle tracks asked for
  std::vector<StreamPipe> m_moreAudio;    // the audio tracks kept after m_audio's
  std::vector<StreamPipe> m_subtitles;    // the subtitle tracks kept
  AVStream* m_coverOut = nullptr;         // the cover picture of the output
  ff::PacketPtr m_cover;                  // its picture, written right after the header
  std::vector<uint8_t> m_subtitleBuffer;  // what a subtitle encoder writes
  ff::BufferRefPtr m_hwDevice;          // where pictures are uploaded for a hardware encoder
  PictureSteps m_picture;               // the picture's way to the encoder and the colours it gets
  int64_t m_burnStartUs = -1;           // the part's start the drawn subtitles follow; -1: none drawn
  TempOutput m_temp;
  std::string m_placedPath;
  ff::FramePtr m_frame = ff::makeFrame();
  ff::FramePtr m_filtered = ff::makeFrame();
  ff::FramePtr m_cutFrame = ff::makeFrame();  // the part of a sound frame inside the clip
  ff::PacketPtr m_encoded = ff::makePacket();

  Clock::time_point m_startTime = Clock::now();
  Clock::time_point m_lastProgress = Clock::now();
  Clock::time_point m_lastPreview{};
  int64_t m_videoFrames = 0;
  int64_t m_bytesWritten = 0;
  std::vector<int64_t> m_packetsWritten;  // per output stream
  int64_t m_positionUs = 0;
  int64_t m_totalUs = 0;     // what the task converts: the clip's length, else the file's
  int64_t m_fileUs = 0;      // the input's duration; 0 when unknown
  ClipRange m_clip;
  ff::SwsContextPtr m_previewSws;
  std::vector<uint8_t> m_previewStored;  // a preview picture as stored, before it is turned upright
};

ff::InputContextPtr Transcoder::openContext() {
  TFailureKind kind = TFailureKind::None;
  if (std::string why = checkReadableRegularFile(m_in.FileName, nullptr, &kind); !why.empty()) fail(kind, why);
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) fail(TFailureKind::OutOfMemory, "内存不足");
  raw->interrupt_callback = {interruptCallback, const_cast<TaskHooks*>(&m_hooks)};
  const AVInputFormat* forced = m_in.FileFormat.empty() ? nullptr : av_find_input_format(m_in.FileFormat.c_str());
  int ret = avformat_open_input(&raw, fileUrl(m_in.FileName).c_str(), forced, nullptr);
  if (ret < 0) {
    checkAbort();
    fail(openFailureKind(ret), openFailureText(ret));
  }
  ff::InputContextPtr ic(raw);
  ret = avformat_find_stream_info(ic.get(), nullptr);
  // Stopped meanwhile, it may say nothing and leave the streams half known.
  checkAbort();
  if (ret < 0) {
    fail(ioFailureKind(ic->pb, ret, TFailureKind::Damaged), "无法读出文件中的流（" + errorText(ret) + "）");
  }
  return ic;
}

TFailureKind Transcoder::inputKind(int ret, TFailureKind otherwise) const {
  return ioFailureKind(m_ic ? m_ic->pb : nullptr, ret, otherwise);
}

TFailureKind Transcoder::outputKind(int ret, TFailureKind otherwise) const {
  checkOutputStillThere();
  return ioFailureKind(m_oc ? m_oc->pb : nullptr, ret, otherwise);
}

// Ends the task as soon as the file it writes is gone: whatever it would
// still write could never be put in place.
void Transcoder::checkOutputStillThere() const {
  if (!m_temp.path().empty() && !m_temp.stillInPlace())
    fail(TFailureKind::OutputRemoved, "正在文件夹" + quoted(folderOf(m_out.FileName)) +
                                          "中写入的文件被删除或替换了（输出文件夹是否被删除了？）");
}

void Transcoder::openInput() {
  m_ic = openContext();
  m_fileUs = m_ic->duration == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(0, m_ic->duration);
  m_totalUs = m_fileUs;

  // The streams set up later for further tracks are read again then; data
  // and cover pictures are never read as packets.
  const StreamChoice chosen = chooseStreams(*m_ic);
  m_video.inIndex = chosen.video;
  if (m_out.DisableAudio) {
    // What the plan says of a file without sound goes by the usual choice.
    if (chosen.audio >= 0) m_audioTracks = {chosen.audio};
  } else {
    TrackPick audio = chooseAudioTracks(*m_ic, m_out, chosen.audio);
    if (!audio.error.empty()) fail(TFailureKind::NothingToConvert, audio.error);
    m_audioTracks = std::move(audio.streams);
  }
  m_audio.inIndex = m_audioTracks.empty() ? -1 : m_audioTracks.front();
  TrackPick subtitles = chooseSubtitleTracks(*m_ic, m_out);
  if (!subtitles.error.empty()) fail(TFailureKind::NothingToConvert, subtitles.error);
  m_subtitleTracks = std::move(subtitles.streams);
  if (m_video.inIndex < 0 && m_audio.inIndex < 0)
    fail(TFailureKind::NotMedia, "文件中没有可以解码的音频或视频");
  for (unsigned i = 0; i < m_ic->nb_streams; ++i)
    if (static_cast<int>(i) != m_video.inIndex && static_cast<int>(i) != m_audio.inIndex)
      m_ic->streams[i]->discard = AVDISCARD_ALL;
  if (m_video.inIndex >= 0) openDecoder(m_video, m_video.inIndex);
  if (m_audio.inIndex >= 0) openDecoder(m_audio, m_audio.inIndex);
}

// Opens the input again, to read it from its very first packet: seeking to
// the start is not exact in every format (MPEG-TS lands by its clock), and
// some inputs cannot seek at all. The pipes follow the new streams.
void Transcoder::reopenInput() {
  ff::InputContextPtr fresh = openContext();
  if (fresh->nb_streams != m_ic->nb_streams) fail(TFailureKind::Damaged, "文件在读取期间被改动了");
  for (unsigned i = 0; i < m_ic->nb_streams; ++i) {
    if (fresh->streams[i]->codecpar->codec_id != m_ic->streams[i]->codecpar->codec_id)
      fail(TFailureKind::Damaged, "文件在读取期间被改动了");
    fresh->streams[i]->discard = m_ic->streams[i]->discard;
  }
  fresh->flags |= m_ic->flags & AVFMT_FLAG_GENPTS;
  m_ic = std::move(fresh);
  for (StreamPipe* pipe : {&m_video, &m_audio})
    if (pipe->inIndex >= 0) pipe->inStream = m_ic->streams[pipe->inIndex];
  for (std::vector<StreamPipe>* pipes : {&m_moreAudio, &m_subtitles})
    for (StreamPipe& pipe : *pipes) pipe.inStream = m_ic->streams[pipe.inIndex];
  m_readAhead.clear();
  m_inputMoved = false;
}

void Transcoder::openDecoder(StreamPipe& pipe, int index) {
  pipe.inStream = m_ic->streams[index];
  const AVCodec* codec = avcodec_find_decoder(pipe.inStream->codecpar->codec_id);
  pipe.decoder.reset(avcodec_alloc_context3(codec));
  if (!pipe.decoder) fail(TFailureKind::OutOfMemory, "内存不足");
  tagForLog(pipe.decoder.get());  // its frame threads log as this task's
  check(avcodec_parameters_to_context(pipe.decoder.get(), pipe.inStream->codecpar), "无法设置解码器",
        TFailureKind::Unsupported);
  pipe.decoder->pkt_timebase = pipe.inStream->time_base;
  pipe.decoder->thread_count = m_hooks.codecThreads;
  if (codec->type == AVMEDIA_TYPE_VIDEO)
    pipe.decoder->framerate = av_guess_frame_rate(m_ic.get(), pipe.inStream, nullptr);
  // A decoder that refuses what the file says about its stream ("Device or
  // resource busy", "Invalid argument") meets damaged or unusual data.
  check(avcodec_open2(pipe.decoder.get(), codec, nullptr), std::string("无法打开 ") + codec->name + " 解码器",
        TFailureKind::Damaged);
  if (m_ic->start_time != AV_NOPTS_VALUE)
    pipe.startOffset = av_rescale_q(m_ic->start_time, AV_TIME_BASE_Q, pipe.inStream->time_base);
}

InputFacts Transcoder::inputFacts() const {
  InputFacts f;
  if (m_video.decoder) {
    const AVCodecContext* d = m_video.decoder.get();
    f.hasVideo = d->width > 0 && d->height > 0;
    f.width = d->width;
    f.height = d->height;
    f.pixelFormat = d->pix_fmt;
    f.frameRate = av_guess_frame_rate(m_ic.get(), m_video.inStream, nullptr);
    f.sampleAspect = av_guess_sample_aspect_ratio(m_ic.get(), m_video.inStream, nullptr);
    f.videoCodec = m_video.inStream->codecpar->codec_id;
    // Pictures are turned upright before anything else is done to them.
    turnSize(uprightTurn(displayMatrix()), f.width, f.height, f.sampleAspect);
  }
  if (m_audio.decoder) addSoundFacts(f, m_audio);
  return f;
}

void Transcoder::openOutput() {
  std::string reason;
  TFailureKind kind = TFailureKind::None;
  if (!m_temp.create(folderOf(m_out.FileName), reason, kind)) fail(kind, reason);
  AVFormatContext* raw = nullptr;
  // Named by its file URL: the MP4 writer opens the file again by this name
  // to move its index to the front.
  check(avformat_alloc_output_context2(&raw, m_plan.format, nullptr, fileUrl(m_temp.path()).c_str()),
        "无法建立输出文件", TFailureKind::Unsupported);
  m_oc.reset(raw);
  m_oc->interrupt_callback = {interruptCallback, const_cast<TaskHooks*>(&m_hooks)};
  if (m_plan.packetSize > 0) m_oc->packet_size = m_plan.packetSize;
  if (m_plan.muxRate > 0) av_opt_set_int(m_oc.get(), "muxrate", m_plan.muxRate, AV_OPT_SEARCH_CHILDREN);
  if (m_plan.preloadUs >= 0) av_opt_set_int(m_oc.get(), "preload", m_plan.preloadUs, AV_OPT_SEARCH_CHILDREN);
}

// Puts chain between the pipe's source and sink and configures the graph.
void Transcoder::linkFilters(StreamPipe& p, const char* chain, const char* what, AVBufferRef* device) {
  check(ff::linkChain(p.graph.get(), p.src, p.sink, chain), what, TFailureKind::Unsupported);
  if (device)
    for (unsigned i = 0; i < p.graph->nb_filters; ++i) {
      p.graph->filters[i]->hw_device_ctx = av_buffer_ref(device);
      if (!p.graph->filters[i]->hw_device_ctx) fail(TFailureKind::OutOfMemory, "内存不足");
    }
  check(avfilter_graph_config(p.graph.get(), nullptr), what, TFailureKind::Unsupported);
}

void Transcoder::buildVideoFilter() {
  StreamPipe& p = m_video;
  p.graph.reset(avfilter_graph_alloc());
  if (!p.graph) fail(TFailureKind::OutOfMemory, "内存不足");
  p.graph->nb_threads = 1;
  const AVCodecContext* d = p.decoder.get();
  // Reading the file found no picture it could decode (an index without the
  // data it points to): nothing tells what the pictures are like.
  if (d->pix_fmt == AV_PIX_FMT_NONE || d->width <= 0 || d->height <= 0) {
    checkAbort();
    fail(TFailureKind::Damaged, "无法从文件中读出画面数据");
  }
  const AVRational sar = d->sample_aspect_ratio.num > 0 ? d->sample_aspect_ratio : AVRational{0, 1};
  char args[512];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", d->width,
                d->height, d->pix_fmt, p.inStream->time_base.num, p.inStream->time_base.den, sar.num, sar.den);
  check(avfilter_graph_create_filter(&p.src, avfilter_get_by_name("buffer"), "in", args, nullptr, p.graph.get()),
        "无法设置画面滤镜", TFailureKind::Unsupported);
  check(avfilter_graph_create_filter(&p.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     p.graph.get()),
        "无法设置画面滤镜", TFailureKind::Unsupported);
  const ColourDescription colour{d->color_primaries, d->color_trc, d->colorspace, d->color_range};
  m_picture = pictureSteps(displayMatrix(), d->pix_fmt, colour, m_plan.pixelFormat);
  char rest[512];
  std::snprintf(rest, sizeof rest, "scale=w=%d:h=%d:flags=bicubic%s,fps=fps=%d/%d:eof_action=pass,format=pix_fmts=%s%s",
                m_plan.width, m_plan.height, m_picture.scaleOptions.c_str(), m_plan.frameRate.num, m_plan.frameRate.den,
                av_get_pix_fmt_name(m_plan.pixelFormat), m_hwDevice ? ",hwupload" : "");
  const int burn = burnStreamIndex();
  if (burn < 0) {
    // Ordinary pictures get the same filters as ever: nothing in front of the scaler.
    const std::string chain = m_picture.beforeScale.empty() ? rest : m_picture.beforeScale + "," + rest;
    linkFilters(p, chain.c_str(), "无法设置画面滤镜", m_hwDevice.get());
    return;
  }
  // Upright and in its final colours first, so that the text is drawn as it is read.
  AVFilterContext* last = p.src;
  if (!m_picture.beforeScale.empty()) {
    AVFilterContext* front = nullptr;
    check(avfilter_graph_create_filter(&front, avfilter_get_by_name("null"), "front", nullptr, nullptr, p.graph.get()),
          "无法设置画面滤镜", TFailureKind::Unsupported);
    linkPictureChain(p, p.src, front, m_picture.beforeScale);
    last = front;
  }
  last = addBurnFilters(p, last, burn);
  linkPictureChain(p, last, p.sink, rest);
  if (m_hwDevice)
    for (unsigned i = 0; i < p.graph->nb_filters; ++i) {
      p.graph->filters[i]->hw_device_ctx = av_buffer_ref(m_hwDevice.get());
      if (!p.graph->filters[i]->hw_device_ctx) fail(TFailureKind::OutOfMemory, "内存不足");
    }
  check(avfilter_graph_config(p.graph.get(), nullptr), "无法设置画面滤镜", TFailureKind::Unsupported);
}

// The stream's display matrix: how a player turns its pictures; nullptr when it has none.
const int32_t* Transcoder::displayMatrix() const {
  if (!m_video.inStream) return nullptr;
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(m_video.inStream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t*>(data) : nullptr;
}

// The input stream of the subtitle track drawn into the picture; -1 when none is.
// A number the file lacks, or a track of pictures, fails the task.
int Transcoder::burnStreamIndex() const {
  if (m_out.BurnSubtitle <= 0 || !m_plan.video || m_plan.copyVideo) return -1;
  int count = 0;
  int found = -1;
  for (unsigned i = 0; i < m_ic->nb_streams; ++i)
    if (m_ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && ++count == m_out.BurnSubtitle)
      found = static_cast<int>(i);
  if (found < 0)
    fail(TFailureKind::Unsupported, "要烧录的第 " + std::to_string(m_out.BurnSubtitle) + " 个字幕不存在（文件中" +
                                        (count ? "只有 " + std::to_string(count) + " 个字幕" : "没有字幕") + "）");
  const AVCodecID codec = m_ic->streams[found]->codecpar->codec_id;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(codec);
  if (!desc || !(desc->props & AV_CODEC_PROP_TEXT_SUB))
    fail(TFailureKind::Unsupported, "第 " + std::to_string(m_out.BurnSubtitle) + " 个字幕是图像字幕（" +
                                        avcodec_get_name(codec) + "），只能烧录文字字幕");
  return found;
}

// Draws the subtitle stream into the pictures after `last`; returns the last
// filter added. The subtitles filter opens the input by itself, as a plain
// file whatever its name holds, and times the text by the pictures' times in
// the file: they are moved back there around it, by the input's start and the
// part's.
AVFilterContext* Transcoder::addBurnFilters(StreamPipe& p, AVFilterContext* last, int streamIndex) {
  const AVFilter* subtitles = avfilter_get_by_name("subtitles");
  if (!subtitles) fail(TFailureKind::Unsupported, "这个 FFmpeg 不带 subtitles 滤镜（libass），无法烧录字幕");
  int subtitleNumber = 0;
  for (int i = 0; i < streamIndex; ++i)
    subtitleNumber += m_ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
  m_burnStartUs = m_clip.active ? m_clip.startUs : requestedStartUs();
  const int64_t shift = p.startOffset + av_rescale_q(m_burnStartUs, AV_TIME_BASE_Q, p.inStream->time_base);
  const std::string there = "PTS+" + std::to_string(shift), back = "PTS-" + std::to_string(shift);
  AVFilterContext* toFile = nullptr;
  AVFilterContext* draw = nullptr;
  AVFilterContext* fromFile = nullptr;
  check(avfilter_graph_create_filter(&toFile, avfilter_get_by_name("setpts"), "burn_there", there.c_str(), nullptr,
                                     p.graph.get()),
        "无法设置画面滤镜", TFailureKind::Unsupported);
  draw = avfilter_graph_alloc_filter(p.graph.get(), subtitles, "burn");
  if (!draw) fail(TFailureKind::OutOfMemory, "内存不足");
  check(av_opt_set(draw, "filename", fileUrl(m_in.FileName).c_str(), AV_OPT_SEARCH_CHILDREN), "无法设置字幕滤镜",
        TFailureKind::Unsupported);
  check(av_opt_set_int(draw, "stream_index", subtitleNumber, AV_OPT_SEARCH_CHILDREN), "无法设置字幕滤镜",
        TFailureKind::Unsupported);
  check(avfilter_init_str(draw, nullptr), "无法读出要烧录的字幕", TFailureKind::Damaged);
  check(avfilter_graph_create_filter(&fromFile, avfilter_get_by_name("setpts"), "burn_back", back.c_str(), nullptr,
                                     p.graph.get()),
        "无法设置画面滤镜", TFailureKind::Unsupported);
  check(avfilter_link(last, 0, toFile, 0), "无法设置画面滤镜", TFailureKind::Unsupported);
  check(avfilter_link(toFile, 0, draw, 0), "无法设置画面滤镜", TFailureKind::Unsupported);
  check(avfilter_link(draw, 0, fromFile, 0), "无法设置画面滤镜", TFailureKind::Unsupported);
  return fromFile;
}

// Puts chain between two filters of the pipe's graph, unconfigured.
void Transcoder::linkPictureChain(StreamPipe& p, AVFilterContext* from, AVFilterContext* to, const std::string& chain) {
  check(ff::linkChain(p.graph.get(), from, to, chain.c_str()), "无法设置画面滤镜", TFailureKind::Unsupported);
}

// A part whose start moved to where copied streams can begin: the drawn
// subtitles follow it. The pictures' filters are built again before any
// picture went through them; a hardware encoder keeps the pool it was opened
// with, and the text the few milliseconds' difference.
void Transcoder::followClipStartWithBurn() {
  if (m_burnStartUs < 0 || !m_clip.active || m_clip.startUs == m_burnStartUs || m_hwDevice) return;
  buildVideoFilter();
}

// Pictures copied into a container that cannot say how to turn them are
// shown as they are stored: said once.
void Transcoder::warnRotationNotKept(const StreamPipe& p) const {
  if (&p != &m_video) return;
  const UprightTurn turn = uprightTurn(displayMatrix());
  if (!turn.any()) return;
  static const char* const kKeeping[] = {"mp4", "mov", "3gp", "3g2", "ipod", "ismv", "psp", "f4v"};
  const char* muxer = m_oc->oformat->name;
  for (const char* name : kKeeping)
    if (std::strcmp(muxer, name) == 0) return;
  logWarning(quoted(m_out.FileName) + "：" + muxer + " 容器不能记录画面的旋转方向（" + std::to_string(turn.degrees) +
             " 度" + (turn.flipped ? "，镜像" : "") + "），复制的画面在播放时不会被转正");
}

// Where the part asked for starts, in microseconds from the input's start.
int64_t Transcoder::requestedStartUs() const {
  int64_t startUs = 0;
  if (m_in.TimeStart != kNoTimestamp && m_in.TimeStart > 0) startUs += m_in.TimeStart;
  if (m_out.TimeStart != kNoTimestamp && m_out.TimeStart > 0) startUs += m_out.TimeStart;
  return startUs;
}

int Transcoder::openEncoder(AVCodecContext* e, const AVCodec* codec, AVDictionary** options) const {
  return m_hooks.openEncoder ? m_hooks.openEncoder(e, codec, options) : avcodec_open2(e, codec, options);
}

void Transcoder::reportUnusedOptions(const AVDictionary* left, const std::string& owner) const {
  for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(left, "", e, AV_DICT_IGNORE_SUFFIX));)
    logWarning(quoted(m_out.FileName) + "：" + owner + "没有选项“" + e->key + "”，已忽略");
}

void Transcoder::setupVideoEncoder() {
  // A subtitle that cannot be drawn fails the task here, not as a hardware encoder that would not open.
  burnStreamIndex();
  try {
    openVideoEncoder();
  } catch (const TaskError& e) {
    if (!m_plan.softwareFallback) throw;
    fallBackToSoftware(e.reason);
    openVideoEncoder();
  }
  StreamPipe& p = m_video;
  AVCodecContext* e = p.encoder.get();
  const AVCodec* codec = m_plan.videoCodec;
  p.outStream = avformat_new_stream(m_oc.get(), nullptr);
  if (!p.outStream) fail(TFailureKind::OutOfMemory, "内存不足");
  check(avcodec_parameters_from_context(p.outStream->codecpar, e), "无法设置视频流",
        TFailureKind::EncoderFailed);
  const AVCodecTag* const* tags = m_oc->oformat->codec_tag;
  if (!m_plan.codecTag && tags && av_codec_get_id(tags, p.outStream->codecpar->codec_tag) != codec->id)
    p.outStream->codecpar->codec_tag = 0;
  p.outStream->time_base = e->time_base;
  p.outStream->avg_frame_rate = m_plan.frameRate;
  p.outStream->sample_aspect_ratio = e->sample_aspect_ratio;
}

// A hardware encoder that will not open here (no such card, no driver, no
// device) leaves the task to the software encoder of the same codec.
void Transcoder::fallBackToSoftware(const std::string& reason) {
  const std::string hardware = m_plan.videoCodec->name;
  const std::vector<std::string> known = m_plan.warnings;
  m_plan = makeEncodePlan(softwareFallbackOptions(m_out, m_plan), inputFacts());
  if (!m_plan.error.empty()) fail(m_plan.errorKind, m_plan.error);
  logWarning(quoted(m_out.FileName) + "：硬件编码器 " + hardware + " 在本机无法使用（" + reason + "），改用 " +
             m_plan.videoCodec->name + " 转换");
  for (const std::string& w : m_plan.warnings)
    if (std::find(known.begin(), known.end(), w) == known.end()) logWarning(quoted(m_out.FileName) + "：" + w);
}

// Builds the picture filters and opens the plan's video encoder; the stream
// is added by the caller once the encoder is open.
void Transcoder::openVideoEncoder() {
  m_hwDevice.reset();
  if (m_plan.uploadDevice != AV_HWDEVICE_TYPE_NONE) {
    AVBufferRef* device = nullptr;
    const int ret = av_hwdevice_ctx_create(&device, m_plan.uploadDevice, nullptr, nullptr, 0);
    m_hwDevice.reset(device);
    check(ret, std::string("没有可用的 ") + av_hwdevice_get_type_name(m_plan.uploadDevice) + " 设备",
          TFailureKind::EncoderFailed);
  }
  buildVideoFilter();
  StreamPipe& p = m_video;
  const AVCodec* codec = m_plan.videoCodec;
  p.encoder.reset(avcodec_alloc_context3(codec));
  if (!p.encoder) fail(TFailureKind::OutOfMemory, "内存不足");
  tagForLog(p.encoder.get());
  AVCodecContext* e = p.encoder.get();
  e->width = av_buffersink_get_w(p.sink);
  e->height = av_buffersink_get_h(p.sink);
  e->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(p.sink));
  e->sample_aspect_ratio = m_plan.sampleAspect.num > 0 ? m_plan.sampleAspect : av_buffersink_get_sample_aspect_ratio(p.sink);
  e->framerate = m_plan.frameRate;
  e->time_base = av_inv_q(m_plan.frameRate);
  if (m_plan.videoBitrate > 0) e->bit_rate = m_plan.videoBitrate;
  if (m_plan.gopSize > -2) e->gop_size = m_plan.gopSize;
  if (m_plan.maxRate > 0) e->rc_max_rate = m_plan.maxRate;
  if (m_plan.minRate >= 0) e->rc_min_rate = m_plan.minRate;
  if (m_plan.bufferSize > 0) e->rc_buffer_size = m_plan.bufferSize;
  e->color_primaries = m_picture.colour.primaries;
  e->color_trc = m_picture.colour.transfer;
  e->colorspace = m_picture.colour.matrix;
  e->color_range = m_picture.colour.range;
  e->codec_tag = m_plan.codecTag;
  e->thread_count = m_hooks.codecThreads;
  if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const AVBufferRef* frames = av_buffersink_get_hw_frames_ctx(p.sink)) {
    e->hw_frames_ctx = av_buffer_ref(frames);
    if (!e->hw_frames_ctx) fail(TFailureKind::OutOfMemory, "内存不足");
  }
  ff::DictPtr opts;
  if (m_plan.x264DefaultPreset) av_dict_set(opts.ref(), "preset", "medium", 0);
  if (m_plan.scanOffset) av_dict_set(opts.ref(), "scan_offset", "1", 0);
  for (const auto& [key, value] : m_plan.videoOptions) av_dict_set(opts.ref(), key.c_str(), value.c_str(), 0);
  check(openEncoder(e, codec, opts.ref()), std::string("无法打开 ") + codec->name + " 编码器",
        TFailureKind::EncoderFailed);
  reportUnusedOptions(opts.get(), std::string(codec->name) + " 编码器");
}

void Transcoder::buildAudioFilter(StreamPipe& p, const EncodePlan& plan) {
  p.graph.reset(avfilter_graph_alloc());
  if (!p.graph) fail(TFailureKind::OutOfMemory, "内存不足");
  p.graph->nb_threads = 1;
  const AVCodecContext* d = p.decoder.get();
  AVChannelLayout inLayout{};
  if (d->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&inLayout, d->ch_layout.nb_channels);
  else av_channel_layout_copy(&inLayout, &d->ch_layout);
  char args[512];
  std::snprintf(args, sizeof args, "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                p.inStream->time_base.num, p.inStream->time_base.den, d->sample_rate,
                av_get_sample_fmt_name(d->sample_fmt), channelLayoutText(inLayout).c_str());
  av_channel_layout_uninit(&inLayout);
  check(avfilter_graph_create_filter(&p.src, avfilter_get_by_name("abuffer"), "in", args, nullptr, p.graph.get()),
        "无法设置声音滤镜", TFailureKind::Unsupported);
  check(avfilter_graph_create_filter(&p.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                     p.graph.get()),
        "无法设置声音滤镜", TFailureKind::Unsupported);
  const AVCodecContext* e = p.encoder.get();
  char chain[512];
  char volume[64] = "";
  if (plan.volume != 1.0) std::snprintf(volume, sizeof volume, "volume=%.6f,", plan.volume);
  std::snprintf(chain, sizeof chain, "%saresample=%d,aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                volume, e->sample_rate, av_get_sample_fmt_name(e->sample_fmt), e->sample_rate,
                channelLayoutText(e->ch_layout).c_str());
  linkFilters(p, chain, "无法设置声音滤镜");
  if (!(e->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && e->frame_size > 0)
    av_buffersink_set_frame_size(p.sink, e->frame_size);
}

void Transcoder::setupAudioEncoder(StreamPipe& p, const EncodePlan& plan) {
  const AVCodec* codec = plan.audioCodec;
  p.encoder.reset(avcodec_alloc_context3(codec));
  if (!p.encoder) fail(TFailureKind::OutOfMemory, "内存不足");
  tagForLog(p.encoder.get());
  AVCodecContext* e = p.encoder.get();
  e->sample_fmt = plan.sampleFormat;
  // FLAC and ALAC keep 32-bit samples as 24-bit, the most they store; said
  // here, they do not warn about it for every file.
  if ((codec->id == AV_CODEC_ID_FLAC || codec->id == AV_CODEC_ID_ALAC) &&
      av_get_packed_sample_fmt(e->sample_fmt) == AV_SAMPLE_FMT_S32)
    e->bits_per_raw_sample = 24;
  e->sample_rate = plan.sampleRate;
  AVChannelLayout layout = channelLayoutFor(codec, plan.channels);
  av_channel_layout_copy(&e->ch_layout, &layout);
  av_channel_layout_uninit(&layout);
  if (plan.audioBitrate > 0) e->bit_rate = plan.audioBitrate;
  e->time_base = AVRational{1, plan.sampleRate};
  e->thread_count = m_hooks.codecThreads;
  if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(openEncoder(e, codec, nullptr), std::string("无法打开 ") + codec->name + " 编码器",
        TFailureKind::EncoderFailed);
  p.outStream = avformat_new_stream(m_oc.get(), nullptr);
  if (!p.outStream) fail(TFailureKind::OutOfMemory, "内存不足");
  check(avcodec_parameters_from_context(p.outStream->codecpar, e), "无法设置音频流",
        TFailureKind::EncoderFailed);
  const AVCodecTag* const* tags = m_oc->oformat->codec_tag;
  if (tags && av_codec_get_id(tags, p.outStream->codecpar->codec_tag) != codec->id)
    p.outStream->codecpar->codec_tag = 0;
  p.outStream->time_base = e->time_base;
  buildAudioFilter(p, plan);
}

// A stream that goes into the output as it is: its parameters, time base,
// shape, dispositions and language as the input has them.
void Transcoder::setupCopy(StreamPipe& p) {
  p.copy = true;
  p.decoder.reset();
  p.inStream->discard = AVDISCARD_DEFAULT;
  p.outStream = avformat_new_stream(m_oc.get(), nullptr);
  if (!p.outStream) fail(TFailureKind::OutOfMemory, "内存不足");
  check(avcodec_parameters_copy(p.outStream->codecpar, p.inStream->codecpar), "无法设置复制的流",
        TFailureKind::OutOfMemory);
  AVCodecParameters* par = p.outStream->codecpar;
  // The input's tag may mean nothing in this container; the writer picks its
  // own. H.265 in MP4 and MOV is tagged "hvc1", which phones and browsers play.
  par->codec_tag = 0;
  const char* muxer = m_oc->oformat->name;
  if (par->codec_id == AV_CODEC_ID_HEVC && (std::strcmp(muxer, "mp4") == 0 || std::strcmp(muxer, "mov") == 0))
    par->codec_tag = MKTAG('h', 'v', 'c', '1');
  p.outStream->time_base = p.inStream->time_base;
  p.outStream->avg_frame_rate = p.inStream->avg_frame_rate;
  // One shape for the stream and its codec: writers such as MOV refuse a
  // stream whose two differ (an H.263 picture's own 12:11 in a 3GP file
  // that says 1:1). The container's word counts, as players take it.
  const AVRational sar =
      p.inStream->sample_aspect_ratio.num > 0 ? p.inStream->sample_aspect_ratio : par->sample_aspect_ratio;
  p.outStream->sample_aspect_ratio = par->sample_aspect_ratio = sar;
  p.outStream->disposition = p.inStream->disposition;
  keepStreamTags(p.inStream, p.outStream, false);
  // The stream's side data: a phone's picture turned upright by its display
  // matrix stays upright, HDR light levels stay known.
  for (int i = 0; i < p.inStream->nb_side_data; ++i) {
    const AVPacketSideData& side = p.inStream->side_data[i];
    uint8_t* data = av_stream_new_side_data(p.outStream, side.type, side.size);
    if (!data) fail(TFailureKind::OutOfMemory, "内存不足");
    std::memcpy(data, side.data, side.size);
  }
  warnRotationNotKept(p);
}

// The audio tracks kept after the first, each copied or encoded as the
// preset says for a track like it (a 5.1 track and a stereo one each get
// what the preset gives them). A container that holds one audio track keeps
// only the first.
void Transcoder::setupMoreAudio() {
  if (m_audioTracks.size() <= 1) return;
  if (holdsOneAudioTrack(m_oc->oformat, m_plan.video)) {
    m_audioTracks.resize(1);
    return;
  }
  m_moreAudio.reserve(m_audioTracks.size() - 1);
  for (size_t k = 1; k < m_audioTracks.size(); ++k) {
    StreamPipe pipe;
    pipe.inIndex = m_audioTracks[k];
    openDecoder(pipe, pipe.inIndex);
    InputFacts facts = inputFacts();
    addSoundFacts(facts, pipe);
    const EncodePlan plan = makeEncodePlan(m_out, facts);
    if (!plan.error.empty() || !plan.audio) {
      logWarning(quoted(m_out.FileName) + "：音轨 " + std::to_string(k + 1) + " 无法转换（" +
                 (plan.error.empty() ? std::string("输出不含声音") : plan.error) + "），已略去这条音轨");
      continue;
    }
    for (const std::string& w : plan.warnings)
      if (std::find(m_plan.warnings.begin(), m_plan.warnings.end(), w) == m_plan.warnings.end())
        logWarning(quoted(m_out.FileName) + "：音轨 " + std::to_string(k + 1) + "：" + w);
    pipe.inStream->discard = AVDISCARD_DEFAULT;
    if (plan.copyAudio) {
      setupCopy(pipe);
    } else {
      setupAudioEncoder(pipe, plan);
      keepStreamTags(pipe.inStream, pipe.outStream, true);
    }
    m_moreAudio.push_back(std::move(pipe));
  }
}

// The subtitle tracks asked for, each as the container holds it: as it is,
// converted to the container's own kind of text, or left out, all that are
// left out named in one log line with why. A track that cannot be converted
// is left out; it never fails the file.
void Transcoder::setupSubtitles() {
  if (m_subtitleTracks.empty()) return;
  const std::vector<int> tracks = subtitleTrackStreams(*m_ic);
  const std::string muxer = m_oc->oformat->name;
  std::string leftOut;
  for (const int index : m_subtitleTracks) {
    AVStream* st = m_ic->streams[index];
    const AVCodecID codec = st->codecpar->codec_id;
    const int number = static_cast<int>(std::find(tracks.begin(), tracks.end(), index) - tracks.begin()) + 1;
    std::string why;
    const AVCodecID target = m_plan.video ? subtitleTarget(m_oc->oformat, codec) : AV_CODEC_ID_NONE;
    if (!m_plan.video) why = "输出只含声音";
    else if (target == AV_CODEC_ID_NONE)
      why = muxer + " 容器不能存放" + (isTextSubtitle(codec) ? "这种字幕" : "图像字幕");
    StreamPipe pipe;
    pipe.inIndex = index;
    pipe.inStream = st;
    if (m_ic->start_time != AV_NOPTS_VALUE)
      pipe.startOffset = av_rescale_q(m_ic->start_time, AV_TIME_BASE_Q, st->time_base);
    if (why.empty() && target == codec) {
      setupCopy(pipe);
    } else if (why.empty() && setupSubtitleConversion(pipe, target, why)) {
      st->discard = AVDISCARD_DEFAULT;
      keepStreamTags(st, pipe.outStream, true);
      pipe.outStream->disposition = st->disposition;
    }
    if (!why.empty()) {
      leftOut += (leftOut.empty() ? "" : "、") + std::string("字幕 ") + std::to_string(number) + "（" +
                 avcodec_get_name(codec) + "：" + why + "）";
      continue;
    }
    m_subtitles.push_back(std::move(pipe));
  }
  if (!leftOut.empty()) logWarning(quoted(m_out.FileName) + "：略去了" + leftOut);
}

// A decoder for the track and an encoder of the container's kind, as the
// ffmpeg command line sets them up; false with why when either will not open.
bool Transcoder::setupSubtitleConversion(StreamPipe& p, AVCodecID target, std::string& why) {
  const AVCodec* decoder = avcodec_find_decoder(p.inStream->codecpar->codec_id);
  const AVCodec* encoder = avcodec_find_encoder(target);
  if (!decoder || !encoder) {
    why = std::string("无法转换为 ") + avcodec_get_name(target);
    return false;
  }
  p.decoder.reset(avcodec_alloc_context3(decoder));
  p.encoder.reset(avcodec_alloc_context3(encoder));
  if (!p.decoder || !p.encoder) fail(TFailureKind::OutOfMemory, "内存不足");
  tagForLog(p.decoder.get());
  tagForLog(p.encoder.get());
  AVCodecContext* d = p.decoder.get();
  int ret = avcodec_parameters_to_context(d, p.inStream->codecpar);
  d->pkt_timebase = p.inStream->time_base;
  if (ret >= 0) ret = avcodec_open2(d, decoder, nullptr);
  if (ret < 0) {
    why = std::string("无法打开 ") + decoder->name + " 解码器（" + errorText(ret) + "）";
    return false;
  }
  AVCodecContext* e = p.encoder.get();
  e->time_base = AV_TIME_BASE_Q;
  if (m_plan.video) {
    e->width = m_plan.width;
    e->height = m_plan.height;
  }
  // The styles the text is drawn with, as the decoder read them.
  if (d->subtitle_header && d->subtitle_header_size > 0) {
    e->subtitle_header = static_cast<uint8_t*>(av_mallocz(d->subtitle_header_size + 1));
    if (!e->subtitle_header) fail(TFailureKind::OutOfMemory, "内存不足");
    std::memcpy(e->subtitle_header, d->subtitle_header, d->subtitle_header_size);
    e->subtitle_header_size = d->subtitle_header_size;
  }
  if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ret = openEncoder(e, encoder, nullptr);
  if (ret < 0) {
    checkAbort();
    why = std::string("无法打开 ") + encoder->name + " 编码器（" + errorText(ret) + "）";
    return false;
  }
  p.outStream = avformat_new_stream(m_oc.get(), nullptr);
  if (!p.outStream) fail(TFailureKind::OutOfMemory, "内存不足");
  check(avcodec_parameters_from_context(p.outStream->codecpar, e), "无法设置字幕流", TFailureKind::EncoderFailed);
  p.outStream->time_base = AVRational{1, 1000};
  p.subtitle = true;
  return true;
}

// The music file's cover picture goes into an output that carries one, as
// its cover (never as a video stream): a JPEG or PNG picture as it is, which
// every such container takes, another kind (BMP, GIF) made a PNG picture.
void Transcoder::setupCover() {
  if (!takesCover(m_oc->oformat, m_plan.video)) return;
  for (unsigned i = 0; i < m_ic->nb_streams; ++i) {
    const AVStream* st = m_ic->streams[i];
    if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0) continue;
    const AVCodecID codec = st->codecpar->codec_id;
    m_cover = ff::makePacket();
    if (!m_cover) fail(TFailureKind::OutOfMemory, "内存不足");
    const bool asIs = codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_PNG;
    ff::CodecContextPtr png;
    std::string why;
    if (asIs) {
      if (av_packet_ref(m_cover.get(), &st->attached_pic) < 0) fail(TFailureKind::OutOfMemory, "内存不足");
    } else if (!coverAsPng(st, png, why)) {
      checkAbort();
      logWarning(quoted(m_out.FileName) + "：封面图片（" + avcodec_get_name(codec) + "）无法转为 PNG（" + why +
                 "），已略去封面");
      m_cover.reset();
      return;
    }
    m_coverOut = avformat_new_stream(m_oc.get(), nullptr);
    if (!m_coverOut) fail(TFailureKind::OutOfMemory, "内存不足");
    check(asIs ? avcodec_parameters_copy(m_coverOut->codecpar, st->codecpar)
               : avcodec_parameters_from_context(m_coverOut->codecpar, png.get()),
          "内存不足", TFailureKind::OutOfMemory);
    m_coverOut->codecpar->codec_tag = 0;
    m_coverOut->disposition = AV_DISPOSITION_ATTACHED_PIC;
    m_coverOut->time_base = st->time_base;
    keepStreamTags(st, m_coverOut, codec != m_coverOut->codecpar->codec_id);
    return;
  }
}

// The cover decoded and encoded as a PNG picture, into m_cover, by encoder;
// false with why when that cannot be done.
bool Transcoder::coverAsPng(const AVStream* st, ff::CodecContextPtr& enc, std::string& why) {
  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!decoder || !encoder) {
    why = "没有所需的解码器或编码器";
    return false;
  }
  ff::CodecContextPtr dec(avcodec_alloc_context3(decoder));
  ff::FramePtr picture = ff::makeFrame();
  ff::FramePtr rgb = ff::makeFrame();
  if (!dec || !picture || !rgb) fail(TFailureKind::OutOfMemory, "内存不足");
  int ret = avcodec_parameters_to_context(dec.get(), st->codecpar);
  if (ret >= 0) ret = avcodec_open2(dec.get(), decoder, nullptr);
  if (ret >= 0) ret = avcodec_send_packet(dec.get(), &st->attached_pic);
  if (ret >= 0) ret = avcodec_send_packet(dec.get(), nullptr);
  if (ret >= 0) ret = avcodec_receive_frame(dec.get(), picture.get());
  if (ret < 0) {
    why = errorText(ret);
    return false;
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  const AVPixelFormat format = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  rgb->format = format;
  rgb->width = picture->width;
  rgb->height = picture->height;
  if (av_frame_get_buffer(rgb.get(), 0) < 0) fail(TFailureKind::OutOfMemory, "内存不足");
  ff::SwsContextPtr sws(sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                       rgb->width, rgb->height, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!sws) {
    why = "无法转换图片的像素格式";
    return false;
  }
  sws_scale(sws.get(), picture->data, picture->linesize, 0, picture->height, rgb->data, rgb->linesize);
  enc.reset(avcodec_alloc_context3(encoder));
  if (!enc) fail(TFailureKind::OutOfMemory, "内存不足");
  enc->width = rgb->width;
  enc->height = rgb->height;
  enc->pix_fmt = format;
  enc->time_base = AVRational{1, 25};
  ret = avcodec_open2(enc.get(), encoder, nullptr);
  if (ret >= 0) ret = avcodec_send_frame(enc.get(), rgb.get());
  if (ret >= 0) ret = avcodec_send_frame(enc.get(), nullptr);
  if (ret >= 0) ret = avcodec_receive_packet(enc.get(), m_cover.get());
  if (ret < 0) {
    why = errorText(ret);
    return false;
  }
  return true;
}

// Writers of music files (MP3, FLAC) hold the sound back until the cover
// has come: it goes in first.
void Transcoder::writeCover() {
  if (!m_coverOut) return;
  AVPacket* pkt = m_cover.get();
  pkt->pts = pkt->dts = 0;
  pkt->duration = 0;
  pkt->pos = -1;
  pkt->flags |= AV_PKT_FLAG_KEY;
  pkt->stream_index = m_coverOut->index;
  if (m_packetsWritten.size() < m_oc->nb_streams) m_packetsWritten.resize(m_oc->nb_streams);
  ++m_packetsWritten[pkt->stream_index];
  const int ret = av_interleaved_write_frame(m_oc.get(), pkt);
  if (ret < 0) {
    checkAbort();
    fail(outputKind(ret, TFailureKind::Damaged),
         "无法写入输出文件" + quoted(m_out.FileName) + "（" + errorText(ret) + "）");
  }
}

// The first audio track kept is the default one, the others not. Of the
// subtitle tracks, the first in the most wanted of the preferred languages
// is the default one and no other; without such a track they keep the flags
// the input gave them.
void Transcoder::markDefaultTracks() {
  if (m_audio.outStream)
    m_audio.outStream->disposition = (m_audio.inStream->disposition & ~AV_DISPOSITION_DEFAULT) | AV_DISPOSITION_DEFAULT;
  for (StreamPipe& pipe : m_moreAudio)
    pipe.outStream->disposition = pipe.inStream->disposition & ~AV_DISPOSITION_DEFAULT;
  std::vector<int> kept;
  for (const StreamPipe& pipe : m_subtitles) kept.push_back(pipe.inIndex);
  const int preferred = firstInLanguages(*m_ic, kept, m_out.PreferredSubtitleLanguages);
  if (preferred < 0) return;
  for (StreamPipe& pipe : m_subtitles) {
    pipe.outStream->disposition &= ~AV_DISPOSITION_DEFAULT;
    if (pipe.inIndex == preferred) pipe.outStream->disposition |= AV_DISPOSITION_DEFAULT;
  }
}

// The input's own tags (title, artist, album, ...) go into the output as the
// ffmpeg command line copies them; the writer stores them under its
// container's keys, and leaves out those it has no place for.
void Transcoder::keepFileTags() {
  for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(m_ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX));)
    if (!fileTagLeftOut(e->key)) av_dict_set(&m_oc->metadata, e->key, e->value, 0);
  // Players of the MOV family's files name a track by its handler's name.
  if (av_match_name(m_oc->oformat->name, "mov,mp4,3gp,3g2,psp,ipod,ismv,f4v"))
    for (unsigned i = 0; i < m_oc->nb_streams; ++i) {
      AVDictionary*& tags = m_oc->streams[i]->metadata;
      const AVDictionaryEntry* title = av_dict_get(tags, "title", nullptr, 0);
      if (title && !av_dict_get(tags, "handler_name", nullptr, 0)) av_dict_set(&tags, "handler_name", title->value, 0);
    }
  // Ogg keeps tags only with each stream, and players show a file's by its
  // sound's: the file's own tags go there, before a track's title.
  if (av_match_name(m_oc->oformat->name, "ogg,oga,ogv,opus,spx"))
    for (unsigned i = 0; i < m_oc->nb_streams; ++i)
      if (m_oc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
          av_dict_copy(&m_oc->streams[i]->metadata, m_oc->metadata, 0) < 0)
        fail(TFailureKind::OutOfMemory, "内存不足");
}

// The input's chapters, with their titles, for the containers that hold
// them. Of a part, those inside it are kept, cut to it and counted from its
// start (where a copy begins, at the key frame before the start asked for).
void Transcoder::keepChapters() {
  const int64_t originUs = m_ic->start_time != AV_NOPTS_VALUE ? m_ic->start_time : 0;
  for (unsigned i = 0; i < m_ic->nb_chapters; ++i) {
    const AVChapter* in = m_ic->chapters[i];
    int64_t startUs = av_rescale_q(in->start, in->time_base, AV_TIME_BASE_Q) - originUs;
    int64_t endUs = av_rescale_q(in->end, in->time_base, AV_TIME_BASE_Q) - originUs;
    if (m_clip.active) {
      if (endUs <= m_clip.startUs || (m_clip.hasEnd() && startUs >= m_clip.endUs)) continue;
      if (m_clip.hasEnd()) endUs = std::min(endUs, m_clip.endUs);
      startUs = std::max(startUs, m_clip.startUs) - m_clip.startUs;
      endUs -= m_clip.startUs;
    }
    startUs = std::max<int64_t>(0, startUs);
    endUs = std::max(startUs, endUs);
    auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!out) fail(TFailureKind::OutOfMemory, "内存不足");
    out->id = in->id;
    out->time_base = in->time_base;
    out->start = av_rescale_q(startUs, AV_TIME_BASE_Q, in->time_base);
    out->end = av_rescale_q(endUs, AV_TIME_BASE_Q, in->time_base);
    if (av_dict_copy(&out->metadata, in->metadata, 0) < 0 ||
        av_dynarray_add_nofree(&m_oc->chapters, reinterpret_cast<int*>(&m_oc->nb_chapters), out) < 0) {
      av_dict_free(&out->metadata);
      av_free(out);
      fail(TFailureKind::OutOfMemory, "内存不足");
    }
  }
}

// A text subtitle decoded and encoded in the container's kind, as the ffmpeg
// command line converts it: shown from its start for as long as it lasts,
// counted from the input's start, cut to a part and counted from its start.
// A track whose encoder fails is left out from there on, with a log line.
void Transcoder::convertSubtitle(StreamPipe& pipe, const AVPacket* pkt) {
  if (pipe.failed) return;
  AVSubtitle sub{};
  int got = 0;
  const int ret = avcodec_decode_subtitle2(pipe.decoder.get(), &sub, &got, const_cast<AVPacket*>(pkt));
  ff::SubtitleContentsPtr held(got ? &sub : nullptr);
  if (ret < 0) {
    checkAbort();
    if (pipe.decodeErrors++ == 0) logWarning(quoted(m_in.FileName) + "：已跳过损坏的字幕（" + errorText(ret) + "）");
    return;
  }
  if (!got || sub.pts == AV_NOPTS_VALUE || sub.num_rects == 0) return;
  const int64_t originUs = m_ic->start_time != AV_NOPTS_VALUE ? m_ic->start_time : 0;
  int64_t startUs = sub.pts - originUs + int64_t(sub.start_display_time) * 1000;
  int64_t endUs = sub.pts - originUs + int64_t(sub.end_display_time) * 1000;
  if (sub.end_display_time == 0 || sub.end_display_time == UINT32_MAX) endUs = INT64_MAX;
  if (m_clip.active) {
    if (endUs <= m_clip.startUs || (m_clip.hasEnd() && startUs >= m_clip.endUs)) return;
    if (m_clip.hasEnd()) endUs = std::min(endUs, m_clip.endUs);
    startUs = std::max(startUs, m_clip.startUs) - m_clip.startUs;
    if (endUs != INT64_MAX) endUs -= m_clip.startUs;
  }
  if (startUs < 0) return;
  sub.pts = startUs;
  sub.start_display_time = 0;
  sub.end_display_time = endUs == INT64_MAX ? 0 : static_cast<uint32_t>((endUs - startUs) / 1000);
  std::vector<uint8_t>& buffer = m_subtitleBuffer;
  buffer.resize(1 << 20);  // as much as the ffmpeg command line gives a subtitle
  const int size = avcodec_encode_subtitle(pipe.encoder.get(), buffer.data(), static_cast<int>(buffer.size()), &sub);
  if (size < 0) {
    checkAbort();
    pipe.failed = true;
    logWarning(quoted(m_out.FileName) + "：字幕无法转换为 " + pipe.encoder->codec->name + "（" + errorText(size) +
               "），这条字幕从 " + std::to_string(startUs / 1000) + " 毫秒处起略去");
    return;
  }
  if (size == 0) return;
  ff::PacketPtr out = ff::makePacket();
  if (!out || av_new_packet(out.get(), size) < 0) fail(TFailureKind::OutOfMemory, "内存不足");
  std::memcpy(out->data, buffer.data(), size);
  out->pts = out->dts = startUs;
  out->duration = endUs == INT64_MAX ? 0 : endUs - startUs;
  out->flags |= AV_PKT_FLAG_KEY;
  writePacket(pipe, out.get(), AV_TIME_BASE_Q);
}

void Transcoder::writeHeader() {
  // Through the file created for it, never by its name again.
  int ret = writeThroughFd(m_oc.get(), m_temp.fd());
  if (ret < 0) {
    checkAbort();
    fail(failureKindOf(ret, TFailureKind::Other),
         "无法写入输出文件" + quoted(m_out.FileName) + "（" + errorText(ret) + "）");
  }
  keepFileTags();
  keepChapters();
  ff::DictPtr opts;
  for (const auto& [key, value] : m_plan.formatOptions) av_dict_set(opts.ref(), key.c_str(), value.c_str(), 0);
  // The writer names the library in "encoder" as it starts; this program's
  // name replaces it before the header is written.
  ret = avformat_init_output(m_oc.get(), opts.ref());
  if (ret >= 0) {
    if (!(m_oc->flags & AVFMT_FLAG_BITEXACT)) {
      av_dict_set(&m_oc->metadata, "encoder", kProgramName, 0);
      // The MOV family's writer takes its tool's name from a key of its own.
      if (av_match_name(m_oc->oformat->name, "mov,mp4,3gp,3g2,psp,ipod,ismv,f4v"))
        av_dict_set(&m_oc->metadata, "encoding_tool", kProgramName, 0);
    }
    ret = avformat_write_header(m_oc.get(), nullptr);
  }
  if (ret < 0) {
    checkAbort();
    // The muxer refuses a setting it cannot store ("Invalid argument").
    fail(outputKind(ret, TFailureKind::Unsupported),
         "无法开始写入输出文件" + quoted(m_out.FileName) + "（" + errorText(ret) + "）");
  }
  reportUnusedOptions(opts.get(), std::string(m_oc->oformat->name) + " 容器");
  writeCover();
}

void Transcoder::copyPacket(StreamPipe& pipe, AVPacket* pkt) {
  // A packet without any time is placed after the one before it.
  if (pkt->dts == AV_NOPTS_VALUE && pkt->pts == AV_NOPTS_VALUE) {
    if (pipe.nextPts == AV_NOPTS_VALUE) return;
    pkt->dts = pipe.nextPts;
  }
  // A decoding time the input does not give (the first pictures of a
  // Matroska stream with B-frames) is the smallest of the last few
  // presentation times, the first ones reaching back by the reorder delay.
  const int delay = pipe.inStream->codecpar->video_delay;
  if (pkt->dts == AV_NOPTS_VALUE && delay > 0 && delay <= 16) {
    std::vector<int64_t>& buffer = pipe.ptsBuffer;
    if (buffer.empty()) buffer.assign(delay + 1, AV_NOPTS_VALUE);
    buffer[0] = pkt->pts;
    for (int i = 1; i <= delay && buffer[i] == AV_NOPTS_VALUE; ++i)
      buffer[i] = pkt->pts + (i - delay - 1) * std::max<int64_t>(1, pkt->duration);
    for (int i = 0; i < delay && buffer[i] > buffer[i + 1]; ++i) std::swap(buffer[i], buffer[i + 1]);
    pkt->dts = buffer[0];
  }
  const int64_t at = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  pipe.nextPts = at + std::max<int64_t>(1, pkt->duration);
  int64_t shift = pipe.startOffset;
  if (m_clip.active) {
    // Copied data cannot be cut inside a packet, nor a picture before its key
    // frame: the clip starts where setupClip found a key frame, and what lies
    // before it goes.
    const AVRational tb = pipe.inStream->time_base;
    const int64_t shown = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (av_rescale_q(shown - pipe.startOffset, tb, AV_TIME_BASE_Q) < m_clip.startUs) return;
    if (&pipe == &m_video && !pipe.copyStarted) {
      if (!(pkt->flags & AV_PKT_FLAG_KEY)) return;
      pipe.copyStarted = true;
    }
    shift += av_rescale_q_rnd(m_clip.startUs, AV_TIME_BASE_Q, tb, AV_ROUND_DOWN);
  }
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= shift;
  pkt->pos = -1;
  if (&pipe == &m_video) ++m_videoFrames;
  writePacket(pipe, pkt, pipe.inStream->time_base);
}

void Transcoder::writePacket(StreamPipe& pipe, AVPacket* pkt, AVRational from) {
  av_packet_rescale_ts(pkt, from, pipe.outStream->time_base);
  pkt->stream_index = pipe.outStream->index;
  const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts != AV_NOPTS_VALUE)
    m_positionUs = std::max(m_positionUs, av_rescale_q(ts, pipe.outStream->time_base, AV_TIME_BASE_Q));
  if (m_packetsWritten.size() < m_oc->nb_streams) m_packetsWritten.resize(m_oc->nb_streams);
  ++m_packetsWritten[pkt->stream_index];
  const int ret = av_interleaved_write_frame(m_oc.get(), pkt);
  if (ret < 0) {
    checkAbort();
    // A writer refuses copied packets whose times run backwards or that
    // hold what it cannot take: damaged input, not a failing disk.
    fail(outputKind(ret, pipe.copy ? TFailureKind::Damaged : TFailureKind::EncoderFailed),
         "无法写入输出文件" + quoted(m_out.FileName) + "（" + errorText(ret) + "）");
  }
}

void Transcoder::encodeFrame(StreamPipe& pipe, AVFrame* frame) {
  int ret = avcodec_send_frame(pipe.encoder.get(), frame);
  if (ret < 0 && ret != AVERROR_EOF) check(ret, "编码出错", TFailureKind::EncoderFailed);
  while (true) {
    ret = avcodec_receive_packet(pipe.encoder.get(), m_encoded.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
    check(ret, "编码出错", TFailureKind::EncoderFailed);
    writePacket(pipe, m_encoded.get(), pipe.encoder->time_base);
    av_packet_unref(m_encoded.get());
  }
}

void Transcoder::pullFiltered(StreamPipe& pipe, bool flushing) {
  while (true) {
    checkAbort();
    const int ret = av_buffersink_get_frame(pipe.sink, m_filtered.get());
    if (ret == AVERROR(EAGAIN)) return;
    if (ret == AVERROR_EOF) {
      if (flushing) encodeFrame(pipe, nullptr);
      return;
    }
    check(ret, "滤镜处理出错", TFailureKind::Damaged);
    if (m_filtered->pts != AV_NOPTS_VALUE)
      m_filtered->pts = av_rescale_q(m_filtered->pts, av_buffersink_get_time_base(pipe.sink), pipe.encoder->time_base);
    m_filtered->pict_type = AV_PICTURE_TYPE_NONE;
    if (&pipe == &m_video) ++m_videoFrames;
    encodeFrame(pipe, m_filtered.get());
    av_frame_unref(m_filtered.get());
  }
}

void Transcoder::pushFrame(StreamPipe& pipe, AVFrame* frame) {
  if (frame) {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = pipe.nextPts;
    if (pts == AV_NOPTS_VALUE) pts = pipe.startOffset;
    frame->pts = pts - pipe.startOffset;
    // Where the next frame is due, for inputs whose frames carry no timestamp.
    if (&pipe != &m_video)
      pipe.nextPts = pts + av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, pipe.inStream->time_base);
    else if (frame->pkt_duration > 0)
      pipe.nextPts = pts + frame->pkt_duration;
    else
      pipe.nextPts = pts + std::max<int64_t>(1, av_rescale_q(1, av_inv_q(m_plan.frameRate), pipe.inStream->time_base));
    if (m_clip.active && !clipFrame(pipe, frame)) return;
    if (&pipe == &m_video) maybePreview(frame, pipe);
  }
  int ret;
  if (frame || pipe.nextPts == AV_NOPTS_VALUE) {
    ret = av_buffersrc_add_frame_flags(pipe.src, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
  } else {
    // The end is closed at the time the last frame lasts until, not where it
    // starts: otherwise a rate filter drops the last picture, and a file of
    // one picture would give none. A clip ends at its end, the last picture
    // held until then.
    int64_t end = pipe.nextPts - pipe.startOffset;
    if (m_clip.active) {
      const AVRational tb = pipe.inStream->time_base;
      if (m_clip.hasEnd()) end = std::min(end, av_rescale_q(m_clip.endUs, AV_TIME_BASE_Q, tb));
      end = std::max<int64_t>(0, end - av_rescale_q(m_clip.startUs, AV_TIME_BASE_Q, tb));
    }
    ret = av_buffersrc_close(pipe.src, end, AV_BUFFERSRC_FLAG_PUSH);
  }
  if (ret < 0 && ret != AVERROR_EOF)
    check(ret, "滤镜处理出错，画面或声音的格式中途变了", TFailureKind::Damaged);
  pullFiltered(pipe, frame == nullptr);
}

// Keeps the part of a decoded frame inside the clip, its time counted from
// the clip's start; false when none of it is inside. A picture counts from
// when it shows: the one on screen at the start is the first, at time 0. Sound
// is cut to the sample.
bool Transcoder::clipFrame(StreamPipe& pipe, AVFrame*& frame) {
  const AVRational tb = pipe.inStream->time_base;
  const int64_t startTs = av_rescale_q(m_clip.startUs, AV_TIME_BASE_Q, tb);
  const int64_t endTs = m_clip.hasEnd() ? av_rescale_q(m_clip.endUs, AV_TIME_BASE_Q, tb) : INT64_MAX;
  const int64_t at = frame->pts;
  if (at >= endTs) return false;
  if (&pipe == &m_video) {
    int64_t duration = frame->pkt_duration;
    if (duration <= 0) {
      const AVRational rate = av_guess_frame_rate(m_ic.get(), pipe.inStream, nullptr);
      duration = av_rescale_q(1, rate.num > 0 && rate.den > 0 ? av_inv_q(rate) : av_inv_q(m_plan.frameRate), tb);
    }
    if (at + std::max<int64_t>(1, duration) <= startTs) return false;
    frame->pts = std::max(at, startTs) - startTs;
    return true;
  }
  const AVRational sampleTb{1, frame->sample_rate};
  const int samples = frame->nb_samples;
  const int64_t skip = std::clamp<int64_t>(av_rescale_q(startTs - at, tb, sampleTb), 0, samples);
  const int64_t keepEnd =
      endTs == INT64_MAX ? samples : std::clamp<int64_t>(av_rescale_q(endTs - at, tb, sampleTb), 0, samples);
  if (keepEnd <= skip) return false;
  if (skip > 0) {
    AVFrame* cut = m_cutFrame.get();
    av_frame_unref(cut);
    cut->format = frame->format;
    cut->sample_rate = frame->sample_rate;
    cut->nb_samples = static_cast<int>(keepEnd - skip);
    check(av_channel_layout_copy(&cut->ch_layout, &frame->ch_layout), "内存不足", TFailureKind::OutOfMemory);
    check(av_frame_get_buffer(cut, 0), "内存不足", TFailureKind::OutOfMemory);
    check(av_samples_copy(cut->extended_data, frame->extended_data, 0, static_cast<int>(skip), cut->nb_samples,
                          frame->ch_layout.nb_channels, static_cast<AVSampleFormat>(frame->format)),
          "无法截取声音", TFailureKind::Damaged);
    cut->pts = 0;
    frame = cut;
    return true;
  }
  frame->nb_samples = static_cast<int>(keepEnd);
  frame->pts = at - startTs;
  return true;
}

void Transcoder::decodePacket(StreamPipe& pipe, const AVPacket* pkt) {
  int ret = avcodec_send_packet(pipe.decoder.get(), pkt);
  if (ret < 0 && ret != AVERROR_EOF) {
    checkAbort();
    if (ret == AVERROR(ENOMEM)) fail(TFailureKind::OutOfMemory, "内存不足");
    if (pipe.decodeErrors++ == 0) logWarning(quoted(m_in.FileName) + "：已跳过损坏的数据（" + errorText(ret) + "）");
    if (pkt) return;
  }
  while (true) {
    ret = avcodec_receive_frame(pipe.decoder.get(), m_frame.get());
    if (ret == AVERROR(EAGAIN)) return;
    if (ret == AVERROR_EOF) {
      pushFrame(pipe, nullptr);
      return;
    }
    if (ret < 0) {
      checkAbort();
      if (ret == AVERROR(ENOMEM)) fail(TFailureKind::OutOfMemory, "内存不足");
      if (pipe.decodeErrors++ == 0) logWarning(quoted(m_in.FileName) + "：已跳过损坏的数据（" + errorText(ret) + "）");
      if (!pkt) return;
      continue;
    }
    pushFrame(pipe, m_frame.get());
    av_frame_unref(m_frame.get());
  }
}

void Transcoder::maybePreview(const AVFrame* frame, const StreamPipe& pipe) {
  if (!m_hooks.onPreview || !m_hooks.previewWanted || !m_hooks.previewWanted()) return;
  const auto now = Clock::now();
  if (now - m_lastPreview < std::chrono::milliseconds(250)) return;
  m_lastPreview = now;
  TPreviewFrame out;
  out.TaskIndex = m_hooks.taskId;
  // Shown upright, as a player shows it (odd angles as stored): scaled as
  // stored, then turned.
  const UprightTurn turn = uprightTurn(displayMatrix());
  const bool turned = turn.byQuarters();
  const bool sideways = turned && turn.sideways;
  const int uprightW = sideways ? frame->height : frame->width;
  const int uprightH = sideways ? frame->width : frame->height;
  out.Width = std::min(uprightW, 320) & ~1;
  out.Height = std::max(2, static_cast<int>(int64_t(uprightH) * out.Width / std::max(1, uprightW)) & ~1);
  if (out.Width <= 0) return;
  const int scaledW = sideways ? out.Height : out.Width;
  const int scaledH = sideways ? out.Width : out.Height;
  m_previewSws.reset(sws_getCachedContext(m_previewSws.release(), frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), scaledW, scaledH, AV_PIX_FMT_RGB24,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!m_previewSws) return;
  out.Rgb.resize(size_t(out.Width) * 3 * out.Height);
  std::vector<uint8_t>& scaled = turned ? m_previewStored : out.Rgb;
  scaled.resize(out.Rgb.size());
  uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {scaledW * 3, 0, 0, 0};
  sws_scale(m_previewSws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  if (turned) turnPixels(turn, scaled.data(), scaledW * 3, scaledW, scaledH, 3, out.Rgb.data(), out.Width * 3);
  out.PositionUs = av_rescale_q(frame->pts, pipe.inStream->time_base, AV_TIME_BASE_Q);
  m_hooks.onPreview(std::move(out));
}

void Transcoder::reportProgress(bool force) {
  const auto now = Clock::now();
  if (!force && now - m_lastProgress < std::chrono::milliseconds(m_hooks.progressIntervalMs)) return;
  m_lastProgress = now;
  checkOutputStillThere();
  if (!m_hooks.onProgress) return;
  TProgressInfo info;
  info.TaskIndex = m_hooks.taskId;
  info.FrameNumber = m_videoFrames;
  const double secs = std::chrono::duration<double>(now - m_startTime).count();
  info.FPS = secs > 0 ? static_cast<int32_t>(m_videoFrames / secs + 0.5) : 0;
  if (m_oc && m_oc->pb) m_bytesWritten = avio_tell(m_oc->pb);
  info.CurrentSize = m_bytesWritten;
  info.CurrentDuration = m_positionUs;
  info.TotalDuration = m_totalUs;
  info.BitRate = m_positionUs > 0 ? info.CurrentSize * 8.0 / (m_positionUs / 1e6) / 1000.0 : 0;
  m_hooks.onProgress(info);
}

// Where the file says the streams read (the chosen pictures and sound) end,
// in microseconds from its start; 0 when it does not say. The file's own
// duration may count a longer stream that is not read, so each stream's end
// is taken where the file gives one for every stream read. A duration from
// the header may reach from zero rather than from the first packet (FLV's
// and Matroska's do, and an MP3's counts its encoder's delay), so the
// earlier of the two readings is taken.
int64_t Transcoder::declaredEndUs() const {
  if (m_fileUs <= 0) return 0;
  const int64_t originUs = m_ic->start_time != AV_NOPTS_VALUE ? m_ic->start_time : 0;
  const bool fromHeader = m_ic->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
  const int64_t fileEndUs = fromHeader ? m_fileUs - std::max<int64_t>(0, originUs) : m_fileUs;
  int64_t streamsEndUs = 0;
  for (const StreamPipe* pipe : {&m_video, &m_audio}) {
    const AVStream* st = pipe->inStream;
    if (!st) continue;
    int64_t endUs = -1;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      const int64_t durationUs = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
      const int64_t startUs =
          st->start_time != AV_NOPTS_VALUE ? av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q) - originUs : 0;
      endUs = startUs + durationUs;
      if (fromHeader) endUs = std::min(endUs, durationUs - originUs);
    } else if (const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0)) {
      // Matroska's writers note each stream's end, from zero, as 00:00:02.040000000.
      if (const std::optional<int64_t> tagUs = clockTimeUs(tag->value)) endUs = *tagUs - originUs;
    }
    if (endUs < 0) return fileEndUs;
    streamsEndUs = std::max(streamsEndUs, endUs);
  }
  return std::min(streamsEndUs, fileEndUs);
}

// A file whose packets end before the end it declares was cut off or is
// damaged. The last packet lasts until the end, and one picture (or packet)
// of difference is rounding, so a file of a single picture is whole.
void Transcoder::warnIfCutShort(int64_t readEndUs, int64_t longestPacketUs) const {
  const int64_t declaredUs = declaredEndUs();
  if (declaredUs <= 0) return;
  // A clip that ends before the file does needs only the file up to there.
  const int64_t expectedUs = m_clip.hasEnd() ? std::min(declaredUs, m_clip.endUs) : declaredUs;
  int64_t toleranceUs = longestPacketUs + 1000;
  if (m_video.inStream) {
    const AVRational rate = av_guess_frame_rate(m_ic.get(), m_video.inStream, nullptr);
    if (rate.num > 0 && rate.den > 0) toleranceUs = std::max(toleranceUs, av_rescale(AV_TIME_BASE, rate.den, rate.num));
  }
  // A duration guessed from the bitrate is an estimate, not a declaration.
  if (m_ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
    toleranceUs = std::max(toleranceUs, m_fileUs / 10);
  if (readEndUs + toleranceUs >= expectedUs) return;
  logWarning(quoted(m_in.FileName) + "：文件标明长 " + std::to_string(declaredUs / 1000) + " 毫秒，却在 " +
             std::to_string(readEndUs / 1000) + " 毫秒处就结束了；文件可能不完整或已损坏，只转换能读出的部分");
}

// Asks the input for the key frame at or before atUs from its start. FFmpeg
// finds it from the index of files that have one (MP4, Matroska); in files
// without (MPEG-TS, MP3) it lands only near the time, by the file's clock.
bool Transcoder::seekInput(int64_t atUs) {
  const int64_t target = (m_ic->start_time != AV_NOPTS_VALUE ? m_ic->start_time : 0) + atUs;
  m_inputMoved = true;
  const int ret = avformat_seek_file(m_ic.get(), -1, INT64_MIN, target, target, 0);
  checkAbort();
  return ret >= 0;
}

// Where a packet's data ends, in microseconds from the input's start;
// INT64_MAX when it carries no time.
int64_t Transcoder::packetEndUs(const AVPacket* pkt) const {
  const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (ts == AV_NOPTS_VALUE) return INT64_MAX;
  const AVRational tb = m_ic->streams[pkt->stream_index]->time_base;
  const int64_t origin = m_ic->start_time != AV_NOPTS_VALUE ? m_ic->start_time : 0;
  return av_rescale_q(ts + std::max<int64_t>(0, pkt->duration), tb, AV_TIME_BASE_Q) - origin;
}

// The next packet: those read ahead first, then the input's.
int Transcoder::readPacket(AVPacket* pkt) {
  if (!m_readAhead.empty()) {
    av_packet_move_ref(pkt, m_readAhead.front().get());
    m_readAhead.pop_front();
    return 0;
  }
  return av_read_frame(m_ic.get(), pkt);
}

struct Transcoder::ClipStartPoint {
  bool found = false;                 // reading can begin at or before the start
  bool untimed = false;               // the lead's packets carry no time: where the input stands is unknown
  std::optional<int64_t> copyFromUs;  // where copied streams begin
};

// Reads on from where the input stands until it is known where decoding the
// lead stream can begin for a clip starting at startUs: pictures at the last
// key frame at or before it, sound anywhere before it. What is kept from
// there is left in m_readAhead for runLoop. With atBeginning the input is at
// its first packet, and a first key frame after the start is taken too.
Transcoder::ClipStartPoint Transcoder::readToClipStart(const StreamPipe& lead, int64_t startUs, bool atBeginning) {
  // Enough for any usual distance between key frames; beyond, the clip
  // starts at the key frame found, or the search goes on elsewhere.
  constexpr int kMostReads = 50000;
  constexpr int64_t kMostBytes = 64 << 20;
  // How long, past the start, the first packet of copied sound may come
  // after the pictures' in the file.
  constexpr int64_t kSoundLagUs = 2 * AV_TIME_BASE;
  m_readAhead.clear();
  m_inputMoved = true;
  const bool pictures = &lead == &m_video;
  const StreamPipe* copied = m_video.copy ? &m_video : m_audio.copy ? &m_audio : nullptr;
  const AVRational tb = lead.inStream->time_base;
  ClipStartPoint point;
  std::optional<int64_t> fromUs;  // where the lead can begin
  bool leadPast = false;          // the lead has reached past the start
  int64_t leadUs = 0;             // where the lead has reached, in decoding order
  int64_t bytes = 0;
  ff::PacketPtr pkt = ff::makePacket();
  for (int read = 0; read < kMostReads && bytes < kMostBytes; ++read) {
    checkAbort();
    const int ret = av_read_frame(m_ic.get(), pkt.get());
    if (ret == AVERROR(EAGAIN)) continue;
    if (ret < 0) break;
    const int64_t shownTs = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (pkt->stream_index == lead.inIndex) {
      if (shownTs == AV_NOPTS_VALUE) {
        point.untimed = true;
        break;
      }
      const int64_t shownUs = av_rescale_q(shownTs - lead.startOffset, tb, AV_TIME_BASE_Q);
      const int64_t decodedTs = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : shownTs;
      leadUs = av_rescale_q(decodedTs - lead.startOffset, tb, AV_TIME_BASE_Q);
      const bool canBegin = !pictures || (pkt->flags & AV_PKT_FLAG_KEY);
      if (canBegin && (shownUs <= startUs || (atBeginning && !fromUs))) {
        if (pictures) {
          // Nothing before a key frame is needed, nor anything ending before it.
          std::erase_if(m_readAhead, [&](const ff::PacketPtr& p) {
            return p->stream_index == lead.inIndex || packetEndUs(p.get()) <= shownUs;
          });
          bytes = 0;
          for (const ff::PacketPtr& p : m_readAhead) bytes += p->size;
        }
        fromUs = shownUs;
      }
      // Pictures are past once decoding passes the start; sound once a packet
      // holds it, the one a copy starts with.
      if (!leadPast && (pictures ? leadUs > startUs : packetEndUs(pkt.get()) > startUs)) {
        leadPast = true;
        if (copied == &lead && !pictures) point.copyFromUs = shownUs;
      }
      if (!fromUs) {
        if (leadPast && !atBeginning) break;  // landed after the start
        if (pictures) {
          av_packet_unref(pkt.get());
          continue;
        }
      }
    } else if (copied && copied != &lead && pkt->stream_index == copied->inIndex && !point.copyFromUs &&
               shownTs != AV_NOPTS_VALUE && packetEndUs(pkt.get()) > startUs) {
      point.copyFromUs = av_rescale_q(shownTs - copied->startOffset, copied->inStream->time_base, AV_TIME_BASE_Q);
    }
    bytes += pkt->size;
    m_readAhead.push_back(std::move(pkt));
    pkt = ff::makePacket();
    if (!leadPast || !fromUs) continue;
    const bool copyKnown = !copied || copied == &m_video || point.copyFromUs;
    if (copyKnown || leadUs > startUs + kSoundLagUs) break;
  }
  point.found = fromUs.has_value() && !point.untimed;
  if (!point.found) {
    m_readAhead.clear();
    point.copyFromUs.reset();
  } else if (copied == &m_video) {
    point.copyFromUs = fromUs;
  }
  return point;
}

// Puts the input where reading for a clip starting at startUs begins. The
// seek goes back by growing steps until reading on finds where decoding can
// begin at or before the start; when nothing before it will do (a stream
// with a single key frame at its beginning, an input that cannot seek or
// whose packets carry no time), reading begins at the input's first packet.
// Sound alone is read from a second before the start, which compressed
// sound's decoders need to settle. Copied streams begin where they can:
// pictures at the key frame, sound at the packet holding the start.
void Transcoder::findClipStart(int64_t startUs) {
  const StreamPipe& lead = m_plan.video ? m_video : m_audio;
  int64_t backUs = &lead == &m_audio ? AV_TIME_BASE : 0;
  ClipStartPoint point;
  while (startUs - backUs > 0 && seekInput(startUs - backUs)) {
    point = readToClipStart(lead, startUs, false);
    if (point.found || point.untimed) break;
    backUs = std::max<int64_t>(AV_TIME_BASE, backUs * 2);
  }
  if (!point.found) {
    if (m_inputMoved) reopenInput();
    if (!point.untimed) point = readToClipStart(lead, startUs, true);
    // Without a place to begin, all of it is read as it comes.
    if (!point.found && m_inputMoved) reopenInput();
  }
  if (point.copyFromUs) {
    logInfo(quoted(m_out.FileName) + "：复制的流只能在关键帧处切开；转换的片段从 " +
            std::to_string(std::max<int64_t>(0, *point.copyFromUs) / 1000) + " 毫秒处开始，而不是 " +
            std::to_string(startUs / 1000) + " 毫秒");
    m_clip.startUs = std::max<int64_t>(0, *point.copyFromUs);
  }
}

// The range asked for, as ClipRange, with the input at its start.
void Transcoder::setupClip() {
  const int64_t startUs = requestedStartUs();
  const bool hasLength = m_out.TimeLength != kNoTimestamp && m_out.TimeLength > 0;
  if (startUs == 0 && !hasLength) return;
  if (m_fileUs > 0 && startUs >= m_fileUs)
    fail(TFailureKind::NothingToConvert, "要转换的片段从 " + std::to_string(startUs / 1000) +
                                             " 毫秒处开始，不在文件之内（文件长 " + std::to_string(m_fileUs / 1000) +
                                             " 毫秒）");
  m_clip.active = true;
  m_clip.startUs = startUs;
  if (hasLength && m_out.TimeLength < INT64_MAX - startUs) m_clip.endUs = startUs + m_out.TimeLength;
  if (startUs > 0) findClipStart(startUs);
  const int64_t endUs = m_clip.hasEnd() ? (m_fileUs > 0 ? std::min(m_fileUs, m_clip.endUs) : m_clip.endUs) : m_fileUs;
  m_totalUs = std::max<int64_t>(0, endUs - m_clip.startUs);
}

// Whether a packet lies after the clip's end, and so every later one of its
// stream. Copied data ends by decoding order, so that every picture kept has
// what it refers to; decoded data a second later, for pictures reordered
// around the end (those decoded past it are dropped by clipFrame).
bool Transcoder::packetPastClipEnd(StreamPipe& pipe, const AVPacket* pkt) const {
  const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts == AV_NOPTS_VALUE) return false;
  const int64_t atUs = av_rescale_q(ts - pipe.startOffset, pipe.inStream->time_base, AV_TIME_BASE_Q);
  return atUs >= m_clip.endUs + (pipe.copy ? 0 : AV_TIME_BASE);
}

bool Transcoder::allPipesPastClipEnd() const {
  if (m_plan.video && !m_video.pastClipEnd) return false;
  if (m_plan.audio && !m_audio.pastClipEnd) return false;
  // Subtitles come by the time they show, among the other streams' packets,
  // and may have none after the end: they do not keep the file being read.
  for (const StreamPipe& pipe : m_moreAudio)
    if (!pipe.pastClipEnd) return false;
  return true;
}

void Transcoder::runLoop() {
  ff::PacketPtr pkt = ff::makePacket();
  int64_t readEndUs = 0;    // where the last packet read ends
  int64_t longestPacketUs = 0;
  bool reachedClipEnd = false;
  while (true) {
    checkAbort();
    if (m_hooks.waitWhilePaused) m_hooks.waitWhilePaused();
    checkAbort();
    const int ret = readPacket(pkt.get());
    if (ret == AVERROR(EAGAIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (ret == AVERROR_EOF) break;
    if (ret < 0) {
      checkAbort();
      if (ret == AVERROR_INVALIDDATA) {
        logWarning(quoted(m_in.FileName) + "：读到损坏的数据，读取到此为止；只转换已读出的部分");
        break;
      }
      fail(inputKind(ret, TFailureKind::Damaged), "无法读取文件（" + errorText(ret) + "）");
    }
    StreamPipe* pipe = pipeFor(pkt->stream_index);
    // How far the file reaches counts the chosen streams, converted or not.
    const StreamPipe* read = pkt->stream_index == m_video.inIndex   ? &m_video
                             : pkt->stream_index == m_audio.inIndex ? &m_audio
                                                                    : nullptr;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (read && read->inStream && ts != AV_NOPTS_VALUE) {
      const AVRational tb = read->inStream->time_base;
      const int64_t durationUs = std::max<int64_t>(0, av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q));
      longestPacketUs = std::max(longestPacketUs, durationUs);
      readEndUs = std::max(readEndUs, av_rescale_q(ts - read->startOffset, tb, AV_TIME_BASE_Q) + durationUs);
    }
    if (pipe && m_clip.hasEnd() && (pipe->pastClipEnd || packetPastClipEnd(*pipe, pkt.get()))) {
      pipe->pastClipEnd = true;
      av_packet_unref(pkt.get());
      // The rest of the file is not needed.
      if (allPipesPastClipEnd()) {
        reachedClipEnd = true;
        break;
      }
      continue;
    }
    if (pipe && pipe->copy) copyPacket(*pipe, pkt.get());
    else if (pipe && pipe->subtitle) convertSubtitle(*pipe, pkt.get());
    else if (pipe) decodePacket(*pipe, pkt.get());
    av_packet_unref(pkt.get());
    reportProgress(false);
  }
  if (!reachedClipEnd) warnIfCutShort(readEndUs, longestPacketUs);
  if (m_plan.video && !m_video.copy) decodePacket(m_video, nullptr);
  if (m_plan.audio && !m_audio.copy) decodePacket(m_audio, nullptr);
  for (StreamPipe& pipe : m_moreAudio)
    if (!pipe.copy) decodePacket(pipe, nullptr);
}

StreamPipe* Transcoder::pipeFor(int streamIndex) {
  if (m_plan.video && streamIndex == m_video.inIndex) return &m_video;
  if (m_plan.audio && streamIndex == m_audio.inIndex) return &m_audio;
  for (std::vector<StreamPipe>* pipes : {&m_moreAudio, &m_subtitles})
    for (StreamPipe& pipe : *pipes)
      if (pipe.inIndex == streamIndex) return &pipe;
  return nullptr;
}

void Transcoder::finish() {
  int ret = av_write_trailer(m_oc.get());
  if (ret < 0)
    fail(outputKind(ret, TFailureKind::Other),
         "无法写完输出文件" + quoted(m_out.FileName) + "（" + errorText(ret) + "）");
  if (m_oc->pb && !(m_oc->oformat->flags & AVFMT_NOFILE)) {
    // The whole file: muxers such as AVI go back to rewrite their header at
    // the end, so the write position alone may sit near the start.
    const int64_t size = avio_size(m_oc->pb);
    m_bytesWritten = std::max<int64_t>(size, avio_tell(m_oc->pb));
    AVIOContext* pb = m_oc->pb;
    m_oc->pb = nullptr;
    ret = m_oc->io_close2(m_oc.get(), pb);
    if (ret < 0) {
      checkOutputStillThere();
      fail(failureKindOf(ret, TFailureKind::DeviceError),
           "无法写入输出文件" + quoted(m_out.FileName) + "（" + errorText(ret) + "）");
    }
  }
  reportProgress(true);
  if (std::all_of(m_packetsWritten.begin(), m_packetsWritten.end(), [](int64_t n) { return n == 0; }))
    fail(TFailureKind::Damaged, "无法从文件中读出任何内容");
  if (m_videoFrames == 0 && m_plan.video && !m_plan.audio) fail(TFailureKind::NoPicture, "没有解码出任何画面");
  if (!(m_oc->oformat->flags & AVFMT_NOFILE)) checkOutputReadsBack();
  const PlaceResult placed = m_temp.placeAt(m_out.FileName, m_hooks.replaceExisting, m_hooks.protectedFiles);
  if (placed.path.empty()) fail(placed.kind, placed.reason);
  if (placed.path != m_out.FileName)
    logWarning(quoted(m_out.FileName) + "：转换期间出现了同名的文件，输出已写入" + quoted(placed.path));
  m_placedPath = placed.path;
}

// The file written opens again with every stream in it decodable, before it
// is put in place: a writer may take a stream and still write what no reader
// can take apart (raw pictures of a layout MOV has no tag for).
void Transcoder::checkOutputReadsBack() {
  // A stream that got no packet (subtitles with none inside a clip) may not
  // be there to find.
  std::vector<WrittenStream> written;
  for (unsigned i = 0; i < m_oc->nb_streams; ++i) {
    const AVCodecParameters* par = m_oc->streams[i]->codecpar;
    if (i < m_packetsWritten.size() && m_packetsWritten[i] > 0) written.push_back({par->codec_type, par->codec_id});
  }
  const ReadBackCheck check = checkReadsBack(m_temp.fd(), readerOf(m_oc->oformat), written, m_oc->interrupt_callback);
  if (check.ok()) return;
  checkAbort();
  // Copied packets that no decoder takes came so from the input.
  const bool copied = m_video.copy || m_audio.copy;
  fail(check.undecodable && copied ? TFailureKind::Damaged
                                   : failureKindOf(check.avError, TFailureKind::Unsupported, ErrorSource::Media),
       "写好的 " + std::string(m_oc->oformat->name) + " 文件无法读回：" + check.problem);
}

// Whether an encoder must have reached the end of its stream, with a picture
// before it, when it is closed. SVT-AV1 closed earlier waits for its threads
// forever, and so does an end sent with no picture before it. Other encoders
// close at any point; they are not made to encode what they hold only for it
// to be thrown away (x265 may hold seconds of work).
bool mustEndStreamBeforeClosing(const AVCodecContext* enc) {
  return enc->codec && std::strcmp(enc->codec->name, "libsvtav1") == 0;
}

int64_t framesSentTo(const AVCodecContext* enc) {
#if LIBAVCODEC_VERSION_MAJOR >= 60
  return enc->frame_num;
#else
  return enc->frame_number;
#endif
}

// Brings an open encoder to the end of its stream, dropping what comes out:
// a black picture first if it has had none, then the end, then what it still
// holds. False when it could not be given that picture. A stop does not cut
// this short, as the encoder cannot be closed otherwise; what it holds is at
// most its lookahead.
bool endEncoderStream(AVCodecContext* enc) {
  constexpr int kMostSteps = 1024;  // far beyond any encoder's lookahead
  ff::PacketPtr pkt = ff::makePacket();
  if (!pkt) return false;
  if (framesSentTo(enc) == 0) {
    if (enc->codec_type != AVMEDIA_TYPE_VIDEO || enc->hw_frames_ctx) return false;
    ff::FramePtr blank = ff::makeFrame();
    if (!blank) return false;
    blank->format = enc->pix_fmt;
    blank->width = enc->width;
    blank->height = enc->height;
    blank->pts = 0;
    if (av_frame_get_buffer(blank.get(), 0) < 0) return false;
    const ptrdiff_t linesizes[4] = {blank->linesize[0], blank->linesize[1], blank->linesize[2], blank->linesize[3]};
    av_image_fill_black(blank->data, linesizes, enc->pix_fmt, enc->color_range, enc->width, enc->height);
    if (avcodec_send_frame(enc, blank.get()) < 0) return false;
  }
  int steps = 0;
  // A picture still waiting inside makes room once a packet is taken out.
  while (avcodec_send_frame(enc, nullptr) == AVERROR(EAGAIN) && ++steps < kMostSteps)
    if (avcodec_receive_packet(enc, pkt.get()) >= 0) av_packet_unref(pkt.get());
  // The end may have been sent already, by a flush that a failure cut short.
  while (++steps < kMostSteps) {
    const int ret = avcodec_receive_packet(enc, pkt.get());
    if (ret == AVERROR(EAGAIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (ret < 0) break;  // the end, or an error: nothing more comes out
    av_packet_unref(pkt.get());
  }
  return true;
}

// Frees an encoder, whatever ended its task. One that must reach the end of
// its stream first and cannot is left unfreed: a leak rather than a worker
// that never returns.
void closeEncoder(ff::CodecContextPtr& enc) {
  if (enc && avcodec_is_open(enc.get()) && mustEndStreamBeforeClosing(enc.get()) && !endEncoderStream(enc.get())) {
    logWarning(std::string("无法让 ") + enc->codec->name + " 编码器正常结束，它被保留未释放");
    (void)enc.release();
    return;
  }
  enc.reset();
}

// On every way out of a task, an exception run() does not catch included.
Transcoder::~Transcoder() {
  closeEncoder(m_video.encoder);
  closeEncoder(m_audio.encoder);
  for (StreamPipe& pipe : m_moreAudio) closeEncoder(pipe.encoder);
}

TaskOutcome Transcoder::run() {
  TaskOutcome outcome;
  try {
    if (m_out.FileName.empty()) fail(TFailureKind::NoOutput, "没有设置输出文件");
    openInput();
    m_plan = makeEncodePlan(m_out, inputFacts());
    if (!m_plan.error.empty()) fail(m_plan.errorKind, m_plan.error);
    for (const std::string& w : m_plan.warnings) logWarning(quoted(m_out.FileName) + "：" + w);
    openOutput();
    if (m_plan.video) {
      if (m_plan.copyVideo) setupCopy(m_video);
      else setupVideoEncoder();
    }
    if (m_plan.audio) {
      if (m_plan.copyAudio) setupCopy(m_audio);
      else setupAudioEncoder(m_audio, m_plan);
      setupMoreAudio();
    }
    if (m_plan.video && !m_plan.copyVideo) keepStreamTags(m_video.inStream, m_video.outStream, true);
    if (m_plan.audio && !m_plan.copyAudio) keepStreamTags(m_audio.inStream, m_audio.outStream, true);
    setupSubtitles();
    setupCover();
    markDefaultTracks();
    // Copied packets may lack a presentation time the writer needs.
    if (m_video.copy || m_audio.copy) m_ic->flags |= AVFMT_FLAG_GENPTS;
    setupClip();
    followClipStartWithBurn();
    writeHeader();
    runLoop();
    checkAbort();
    finish();
    outcome.finished = true;
    outcome.outputPath = m_placedPath;
  } catch (const TaskStopped&) {
    outcome.message = "转换已停止";
    outcome.kind = TFailureKind::Stopped;
  } catch (const TaskError& e) {
    outcome.exception = true;
    outcome.kind = e.kind;
    outcome.message = e.reason;  // whoever shows it names the file
  }
  m_video.graph.reset();
  m_audio.graph.reset();
  for (StreamPipe& pipe : m_moreAudio) pipe.graph.reset();
  m_oc.reset();
  m_hwDevice.reset();
  m_temp.discard();  // an output not put in place goes, whatever ended the task
  return outcome;
}

}  // namespace

TaskOutcome convertFile(const TInputOptions& input, const TOutputOptions& output, const TaskHooks& hooks) {
  Transcoder t(input, output, hooks);
  return t.run();
}

}  // namespace vantoro::engine
