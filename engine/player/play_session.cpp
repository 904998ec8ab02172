#include "play_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "stream_choice.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

namespace vantoro::engine {
namespace {

constexpr size_t kMaxPictures = 3;
constexpr int64_t kMaxQueuedBytes = 15 * 1024 * 1024;
constexpr size_t kMinQueuedPackets = 25;
constexpr int64_t kMinQueuedUs = 1000000;
constexpr int64_t kReportIntervalUs = 100000;
// A picture this far from the clock belongs to a timestamp jump, not to a
// late or early frame: it is shown at once rather than waited for or dropped.
constexpr int64_t kMaxSyncGapUs = 10000000;
constexpr int64_t kMaxWaitSliceUs = 50000;
constexpr int64_t kSeekWaitLimitUs = 5000000;
// Failed reads in a row before the rest of a damaged file counts as unreadable.
constexpr int kMaxReadErrors = 64;
// Failed frames in a row before a decoder that is being drained counts as done.
constexpr int kMaxDecodeErrors = 64;
// After an open or a seek the sound waits this long at most for the first picture.
constexpr int64_t kMaxSoundHoldUs = 1000000;

std::string errorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Local files are opened through the file protocol, so that a name with a colon
// is never taken for another protocol.
std::string fileUrl(const std::string& name) { return "file:" + name; }

std::chrono::microseconds us(int64_t v) { return std::chrono::microseconds(v); }

// Sends one packet (null: drain the decoder) and hands every frame it gives to
// onFrame, which returns false to stop. A damaged packet or frame is skipped;
// `drained` is set once the decoder has given its last frame.
template <class OnFrame>
bool decodePacket(AVCodecContext* ctx, const AVPacket* packet, AVFrame* frame, OnFrame&& onFrame, bool& drained) {
  const int sent = avcodec_send_packet(ctx, packet);
  if (sent < 0 && sent != AVERROR(EAGAIN) && packet) return true;
  for (int errors = 0;;) {
    const int ret = avcodec_receive_frame(ctx, frame);
    if (ret == AVERROR_EOF || (ret == AVERROR(EAGAIN) && !packet)) {
      drained = true;
      return true;
    }
    if (ret == AVERROR(EAGAIN)) return true;
    if (ret < 0) {
      // Frame-threaded decoders report a damaged frame here, also while being
      // drained; the frames after it still come. One that only fails is done.
      if (++errors >= kMaxDecodeErrors) {
        drained = !packet;
        return true;
      }
      continue;
    }
    errors = 0;
    if (!onFrame(frame)) return false;
  }
}

// Converts decoded sound to the output's format.
class Resampler {
 public:
  Resampler(int rate, int channels) : m_rate(rate), m_channels(channels) {
    av_channel_layout_default(&m_outLayout, channels);
  }
  ~Resampler() {
    av_channel_layout_uninit(&m_inLayout);
    av_channel_layout_uninit(&m_outLayout);
  }
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Signed 16-bit interleaved samples of `frame` into `out`; false when none.
  bool convert(AVFrame* frame, std::vector<uint8_t>& out) {
    if (!m_swr || frame->format != m_inFormat || frame->sample_rate != m_inRate ||
        av_channel_layout_compare(&frame->ch_layout, &m_inLayout) != 0) {
      SwrContext* raw = nullptr;
      if (swr_alloc_set_opts2(&raw, &m_outLayout, AV_SAMPLE_FMT_S16, m_rate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(raw) < 0) {
        swr_free(&raw);
        m_swr.reset();
        return false;
      }
      m_swr.reset(raw);
      m_inFormat = frame->format;
      m_inRate = frame->sample_rate;
      av_channel_layout_uninit(&m_inLayout);
      av_channel_layout_copy(&m_inLayout, &frame->ch_layout);
    }
    const int maxOut = swr_get_out_samples(m_swr.get(), frame->nb_samples);
    out.resize(static_cast<size_t>(std::max(maxOut, 0)) * m_channels * 2);
    uint8_t* dst = out.data();
    const int got =
        swr_convert(m_swr.get(), &dst, maxOut, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got <= 0) return false;
    out.resize(static_cast<size_t>(got) * m_channels * 2);
    return true;
  }

 private:
  int m_rate;
  int m_channels;
  SwrContextPtr m_swr;
  int m_inFormat = -1;
  int m_inRate = 0;
  AVChannelLayout m_inLayout{};
  AVChannelLayout m_outLayout{};
};

}  // namespace

void SwrContextDeleter::operator()(SwrContext* ctx) const { swr_free(&ctx); }

TRgbImage TRgbImage::Make(int width, int height) {
  TRgbImage image;
  if (width <= 0 || height <= 0) return image;
  image.Width = width;
  image.Height = height;
  image.Stride = width * 4;
  image.Pixels.assign(static_cast<size_t>(image.Stride) * height, 0);
  return image;
}

// Runs on whichever thread is blocked inside FFmpeg I/O.
int PlaySession::interruptCallback(void* opaque) { return static_cast<PlaySession*>(opaque)->m_abort.load() ? 1 : 0; }

std::unique_ptr<PlaySession> PlaySession::open(const std::string& fileName, std::string& error) {
  std::unique_ptr<PlaySession> s(new PlaySession);
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) {
    error = "内存不足";
    return nullptr;
  }
  raw->interrupt_callback = {&PlaySession::interruptCallback, s.get()};
  int ret = avformat_open_input(&raw, fileUrl(fileName).c_str(), nullptr, nullptr);
  if (ret < 0) {  // avformat_open_input frees the context on failure
    error = "无法打开文件“" + fileName + "”：" + errorText(ret);
    return nullptr;
  }
  s->m_format.reset(raw);
  ret = avformat_find_stream_info(raw, nullptr);
  if (ret < 0) {
    error = "无法读取文件“" + fileName + "”的流信息：" + errorText(ret);
    return nullptr;
  }

  // The streams a conversion would take; a file with only a cover picture previews as sound only.
  const StreamChoice chosen = chooseStreams(*raw);
  const int video = chosen.video;
  const int audio = chosen.audio;

  auto openDecoder = [&](int index, bool isVideo) -> ff::CodecContextPtr {
    AVStream* st = raw->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
    ctx->pkt_timebase = st->time_base;
    // Pictures need every core to keep up with large frames; sound needs one.
    ctx->thread_count = isVideo ? 0 : 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
  };
  if (video >= 0) {
    s->m_videoCodec = openDecoder(video, true);
    if (s->m_videoCodec) s->m_videoIndex = video;
  }
  if (audio >= 0) {
    s->m_audioCodec = openDecoder(audio, false);
    if (s->m_audioCodec) s->m_audioIndex = audio;
  }
  if (s->m_videoIndex < 0 && s->m_audioIndex < 0) {
    error = "文件“" + fileName + "”中没有可以播放的视频或音频";
    return nullptr;
  }

  s->m_startUs = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
  s->m_durationUs = raw->duration != AV_NOPTS_VALUE && raw->duration > 0 ? raw->duration : 0;
  if (s->m_videoIndex >= 0) {
    AVStream* st = raw->streams[s->m_videoIndex];
    s->m_frameWidth = st->codecpar->width;
    s->m_frameHeight = st->codecpar->height;
    s->m_sampleAspect = av_guess_sample_aspect_ratio(raw, st, nullptr);
    // A phone's portrait video is stored on its side, with a display matrix
    // saying how to turn it.
    size_t matrixSize = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    if (matrix && matrixSize >= 9 * sizeof(int32_t)) {
      const UprightTurn turn = uprightTurn(reinterpret_cast<const int32_t*>(matrix));
      if (turn.byQuarters()) s->m_turn = turn;
    }
    AVRational uprightAspect = s->m_sampleAspect;
    turnSize(s->m_turn, s->m_frameWidth, s->m_frameHeight, uprightAspect);
    const AVRational rate = av_guess_frame_rate(raw, st, nullptr);
    if (rate.num > 0 && rate.den > 0) s->m_frameDurationUs = av_rescale(1000000, rate.den, rate.num);
  }
  return s;
}

PlaySession::~PlaySession() {
  requestAbort();
  join();
}

int64_t PlaySession::relativeUs(int64_t ts, AVRational timeBase) const {
  return av_rescale_q(ts, timeBase, AV_TIME_BASE_Q) - m_startUs;
}

void PlaySession::start(TScreenHandle screen, int areaWidth, int areaHeight, bool paused,
                        std::shared_ptr<AudioOutput> audio, std::shared_ptr<std::atomic<bool>> mute,
                        Callbacks callbacks) {
  m_screen = std::move(screen);
  m_areaWidth = areaWidth > 0 ? areaWidth : m_frameWidth;
  m_areaHeight = areaHeight > 0 ? areaHeight : m_frameHeight;
  m_mute = std::move(mute);
  m_callbacks = std::move(callbacks);
  if (m_screen && m_screen->Paint) m_gate = std::make_shared<PictureGate>(m_screen->Paint);
  m_paused = paused;
  m_stepPending = true;
  m_audioActive = m_audioIndex >= 0 && audio && audio->isOpen();
  if (m_audioActive) {
    m_audio = std::move(audio);
    m_outRate = m_audio->rate();
    m_outChannels = m_audio->channels();
    m_bytesPerSecond = m_audio->bytesPerSecond();
    m_deviceLatencyUs = m_audio->latencyUs();
  }
  const int64_t now = av_gettime_relative();
  m_stepSinceUs = now;
  m_audioClock.setPaused(paused, now);
  m_wallClock.setPaused(paused, now);
  // An audio-only file starts its clock at the beginning.
  if (m_videoIndex < 0) m_wallClock.set(0, now, m_serial);

  m_threads.emplace_back(&PlaySession::readLoop, this);
  if (m_videoIndex >= 0) m_threads.emplace_back(&PlaySession::videoDecodeLoop, this);
  if (m_audioActive) {
    m_threads.emplace_back(&PlaySession::audioDecodeLoop, this);
    m_audio->attach(this, [this](uint8_t* out, int len) { fillAudio(out, len); });
    m_audio->setPaused(paused);
  }
  m_threads.emplace_back(&PlaySession::presentLoop, this);
}

void PlaySession::requestAbort() {
  {
    std::lock_guard lock(m_mutex);
    m_abort = true;
  }
  m_readCv.notify_all();
  m_decodeCv.notify_all();
  m_pictCv.notify_all();
  m_sampleCv.notify_all();
  m_doneCv.notify_all();
  if (m_gate) m_gate->close();
  // Returns once no sound callback runs this session's fill function.
  if (m_audio) m_audio->detach(this);
}

void PlaySession::join() {
  for (auto& t : m_threads)
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  // A thread cannot join itself; it is left to end on its own (it only returns).
  for (auto& t : m_threads)
    if (t.joinable()) t.detach();
  m_threads.clear();
}

bool PlaySession::isOwnThread() const {
  const auto self = std::this_thread::get_id();
  return std::any_of(m_threads.begin(), m_threads.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

bool PlaySession::pause() {
  {
    std::lock_guard lock(m_mutex);
    if (m_paused) return false;
    m_paused = true;
    const int64_t now = av_gettime_relative();
    m_audioClock.setPaused(true, now);
    m_wallClock.setPaused(true, now);
  }
  m_pictCv.notify_all();
  if (m_audio) m_audio->setPaused(true);
  return true;
}

bool PlaySession::resume() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_paused) return false;
    m_paused = false;
    const int64_t now = av_gettime_relative();
    m_audioClock.setPaused(false, now);
    m_wallClock.setPaused(false, now);
  }
  m_pictCv.notify_all();
  if (m_audio) m_audio->setPaused(false);
  return true;
}

bool PlaySession::paused() const {
  std::lock_guard lock(m_mutex);
  return m_paused;
}

bool PlaySession::ended() const {
  std::lock_guard lock(m_mutex);
  return m_endReported;
}

void PlaySession::seek(int64_t targetUs, bool waitForPicture) {
  targetUs = std::max<int64_t>(targetUs, 0);
  if (m_durationUs > 0) targetUs = std::min(targetUs, m_durationUs);
  std::unique_lock lock(m_mutex);
  m_seekRequested = true;
  m_seekTargetUs = targetUs;
  m_stepSinceUs = av_gettime_relative();
  const uint64_t stepsBefore = m_stepsDone;
  m_readCv.notify_all();
  if (!waitForPicture) return;
  // The reader turns the request into a step; the presenter completes it.
  m_doneCv.wait_for(lock, us(kSeekWaitLimitUs), [&] {
    return m_abort || (!m_seekRequested && !m_stepPending && m_stepsDone > stepsBefore);
  });
}

// ---- reader --------------------------------------------------------------

bool PlaySession::enoughPackets(const PacketQueue& q) const {
  return q.packets.size() > kMinQueuedPackets && (q.durationUs == 0 || q.durationUs > kMinQueuedUs);
}

bool PlaySession::queuesFull() const {
  if (m_videoPackets.bytes + m_audioPackets.bytes > kMaxQueuedBytes) return true;
  return (m_videoIndex < 0 || enoughPackets(m_videoPackets)) && (!m_audioActive || enoughPackets(m_audioPackets));
}

void PlaySession::pushPacket(PacketQueue& q, ff::PacketPtr packet) {
  if (packet) {
    q.bytes += packet->size;
    const AVRational tb = m_format->streams[packet->stream_index]->time_base;
    q.durationUs += av_rescale_q(packet->duration, tb, AV_TIME_BASE_Q);
  }
  q.packets.push_back({std::move(packet), m_serial, m_skipUntilUs});
}

void PlaySession::flushQueues() {
  m_videoPackets = {};
  m_audioPackets = {};
  ++m_serial;
}

// Runs on the reader thread.
void PlaySession::readLoop() {
  int readErrors = 0;
  for (;;) {
    std::unique_lock lock(m_mutex);
    m_readCv.wait(lock, [&] { return m_abort || m_seekRequested || (!m_readEof && !queuesFull()); });
    if (m_abort) return;

    if (m_seekRequested) {
      const int64_t target = m_seekTargetUs + m_startUs;
      lock.unlock();
      // The key frame at or before the target; the decoders go on from there
      // to the target itself, dropping what comes before it.
      int ret = avformat_seek_file(m_format.get(), -1, INT64_MIN, target, target, 0);
      if (ret < 0) ret = av_seek_frame(m_format.get(), -1, target, AVSEEK_FLAG_BACKWARD);
      lock.lock();
      if (m_abort) return;
      m_seekRequested = false;
      flushQueues();
      m_skipUntilUs = m_seekTargetUs;
      m_readEof = false;
      readErrors = 0;
      m_endReported = false;
      m_stepPending = true;
      const int64_t now = av_gettime_relative();
      m_stepSinceUs = now;
      m_audioClock.valid = false;
      m_wallClock.valid = false;
      if (m_videoIndex < 0) {
        m_wallClock.set(m_seekTargetUs, now, m_serial);
        m_wallClock.setPaused(m_paused, now);
      }
      lock.unlock();
      m_decodeCv.notify_all();
      m_pictCv.notify_all();
      m_sampleCv.notify_all();
      continue;
    }
    lock.unlock();

    ff::PacketPtr packet = ff::makePacket();
    const int ret = av_read_frame(m_format.get(), packet.get());
    lock.lock();
    if (m_abort) return;
    if (m_seekRequested) continue;  // the packet belongs to the old position
    if (ret < 0) {
      // A damaged spot is read past; the end of the readable data is the end
      // of the file, whatever its header says its length is. A demuxer that
      // fails on the same spot again and again has reached that end too.
      AVIOContext* pb = m_format->pb;
      const bool atEnd = ret == AVERROR_EOF || ++readErrors >= kMaxReadErrors || (pb && (avio_feof(pb) || pb->error));
      if (!atEnd) continue;
      m_readEof = true;
      if (m_videoIndex >= 0) pushPacket(m_videoPackets, nullptr);
      if (m_audioActive) pushPacket(m_audioPackets, nullptr);
      lock.unlock();
      m_decodeCv.notify_all();
      m_pictCv.notify_all();
      continue;
    }
    readErrors = 0;
    if (packet->stream_index == m_videoIndex) {
      pushPacket(m_videoPackets, std::move(packet));
    } else if (packet->stream_index == m_audioIndex && m_audioActive) {
      pushPacket(m_audioPackets, std::move(packet));
    } else {
      continue;
    }
    lock.unlock();
    m_decodeCv.notify_all();
  }
}

// ---- decoders --------------------------------------------------------------

std::optional<PlaySession::QueuedPacket> PlaySession::nextPacket(PacketQueue& queue, const AVStream* stream) {
  QueuedPacket item;
  {
    std::unique_lock lock(m_mutex);
    m_decodeCv.wait(lock, [&] { return m_abort || !queue.packets.empty(); });
    if (m_abort) return std::nullopt;
    item = std::move(queue.packets.front());
    queue.packets.pop_front();
    if (item.packet) {
      queue.bytes -= item.packet->size;
      queue.durationUs -= av_rescale_q(item.packet->duration, stream->time_base, AV_TIME_BASE_Q);
    }
  }
  m_readCv.notify_one();
  return item;
}

void PlaySession::markDecoded(int& doneSerial, int serial) {
  {
    std::lock_guard lock(m_mutex);
    doneSerial = serial;
  }
  m_pictCv.notify_all();
}

// Whether the picture of `packet` surely ends before the seek target, even
// after the decoder has put the pictures back in their order: then it need
// only be decoded when later pictures refer to it.
bool PlaySession::beforeSeekTarget(const AVPacket* packet, int64_t skipUntilUs) const {
  if (!packet || skipUntilUs == INT64_MIN || packet->pts == AV_NOPTS_VALUE) return false;
  const AVStream* st = m_format->streams[m_videoIndex];
  const int64_t reorderUs = int64_t(m_videoCodec->has_b_frames + 1) * m_frameDurationUs;
  const int64_t durationUs =
      packet->duration > 0 ? av_rescale_q(packet->duration, st->time_base, AV_TIME_BASE_Q) : m_frameDurationUs;
  return relativeUs(packet->pts, st->time_base) + durationUs + reorderUs <= skipUntilUs;
}

PlaySession::Picture PlaySession::makePicture(AVFrame* frame, int serial, int64_t& nextPtsUs) const {
  const AVStream* st = m_format->streams[m_videoIndex];
  const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  Picture picture;
  picture.ptsUs = ts != AV_NOPTS_VALUE ? relativeUs(ts, st->time_base) : nextPtsUs;
  picture.durationUs = frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, st->time_base, AV_TIME_BASE_Q)
                                           : m_frameDurationUs;
  picture.serial = serial;
  picture.frame = ff::makeFrame();
  av_frame_move_ref(picture.frame.get(), frame);
  nextPtsUs = picture.ptsUs + picture.durationUs;
  return picture;
}

// Runs on the video decoder thread.
void PlaySession::videoDecodeLoop() {
  AVCodecContext* ctx = m_videoCodec.get();
  const AVStream* st = m_format->streams[m_videoIndex];
  ff::FramePtr frame = ff::makeFrame();
  int serial = -1;
  int64_t skipUntilUs = INT64_MIN;
  int64_t nextPtsUs = 0;
  bool anyPushed = false;
  std::optional<Picture> lastDropped;  // shown when nothing reaches the target (a seek past the last picture)
  while (std::optional<QueuedPacket> item = nextPacket(m_videoPackets, st)) {
    if (item->serial != serial) {
      if (serial != -1) avcodec_flush_buffers(ctx);
      serial = item->serial;
      skipUntilUs = item->skipUntilUs;
      anyPushed = false;
      lastDropped.reset();
    }
    // Pictures on the way to a seek target that nothing refers to are not decoded at all.
    ctx->skip_frame = beforeSeekTarget(item->packet.get(), skipUntilUs) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    bool drained = false;
    const bool goOn = decodePacket(
        ctx, item->packet.get(), frame.get(),
        [&](AVFrame* decoded) {
          Picture picture = makePicture(decoded, serial, nextPtsUs);
          if (skipUntilUs != INT64_MIN && picture.ptsUs + picture.durationUs <= skipUntilUs) {
            lastDropped = std::move(picture);
            return true;
          }
          anyPushed = true;
          return pushPicture(std::move(picture));
        },
        drained);
    if (!goOn) return;
    if (drained) {
      avcodec_flush_buffers(ctx);
      if (!anyPushed && lastDropped) {
        anyPushed = true;
        if (!pushPicture(std::move(*lastDropped))) return;
      }
      markDecoded(m_videoDoneSerial, serial);
    }
  }
}

bool PlaySession::pushPicture(Picture picture) {
  const int serial = picture.serial;
  {
    std::unique_lock lock(m_mutex);
    m_pictCv.wait(lock, [&] { return m_abort || m_pictures.size() < kMaxPictures || serial != m_serial; });
    if (m_abort) return false;
    if (serial != m_serial) return true;  // stale after a seek: dropped, decoding goes on
    m_pictures.push_back(std::move(picture));
  }
  m_pictCv.notify_all();
  return true;
}

// Runs on the audio decoder thread.
void PlaySession::audioDecodeLoop() {
  AVCodecContext* ctx = m_audioCodec.get();
  const AVStream* st = m_format->streams[m_audioIndex];
  const size_t frameBytes = static_cast<size_t>(m_outChannels) * 2;
  Resampler resampler(m_outRate, m_outChannels);
  ff::FramePtr frame = ff::makeFrame();
  int serial = -1;
  int64_t skipUntilUs = INT64_MIN;
  int64_t nextPtsUs = 0;
  while (std::optional<QueuedPacket> item = nextPacket(m_audioPackets, st)) {
    if (item->serial != serial) {
      if (serial != -1) avcodec_flush_buffers(ctx);
      serial = item->serial;
      skipUntilUs = item->skipUntilUs;
    }
    bool drained = false;
    const bool goOn = decodePacket(
        ctx, item->packet.get(), frame.get(),
        [&](AVFrame* decoded) {
          AudioChunk chunk;
          chunk.serial = serial;
          chunk.ptsUs = decoded->pts != AV_NOPTS_VALUE ? relativeUs(decoded->pts, st->time_base) : nextPtsUs;
          const bool converted = resampler.convert(decoded, chunk.data);
          av_frame_unref(decoded);
          if (!converted) return true;
          nextPtsUs = chunk.ptsUs + int64_t(chunk.data.size()) * 1000000 / m_bytesPerSecond;
          // The sound before a seek target is dropped, to the sample.
          if (skipUntilUs != INT64_MIN && chunk.ptsUs < skipUntilUs) {
            const size_t cut =
                static_cast<size_t>((skipUntilUs - chunk.ptsUs) * m_bytesPerSecond / 1000000) / frameBytes * frameBytes;
            if (cut >= chunk.data.size()) return true;
            chunk.data.erase(chunk.data.begin(), chunk.data.begin() + static_cast<std::ptrdiff_t>(cut));
            chunk.ptsUs += static_cast<int64_t>(cut) * 1000000 / m_bytesPerSecond;
          }
          return pushAudio(std::move(chunk));
        },
        drained);
    if (!goOn) return;
    if (drained) {
      avcodec_flush_buffers(ctx);
      markDecoded(m_audioDoneSerial, serial);
    }
  }
}

bool PlaySession::pushAudio(AudioChunk chunk) {
  // About a quarter of a second waits decoded; the device's own buffers add the rest.
  const size_t limit = static_cast<size_t>(m_bytesPerSecond) / 4;
  std::unique_lock lock(m_mutex);
  m_sampleCv.wait(lock, [&] { return m_abort || m_sampleBytes < limit || chunk.serial != m_serial; });
  if (m_abort) return false;
  if (chunk.serial != m_serial) return true;
  m_sampleBytes += chunk.data.size();
  m_samples.push_back(std::move(chunk));
  return true;
}

// ---- sound ---------------------------------------------------------------

// Runs on SDL's audio thread.
void PlaySession::fillAudio(uint8_t* out, int len) {
  const int64_t now = av_gettime_relative();
  const bool muted = m_mute && m_mute->load();
  bool drained = false;
  {
    std::lock_guard lock(m_mutex);
    if (holdingSound(now)) {
      std::memset(out, 0, static_cast<size_t>(len));
      return;
    }
    int64_t endPtsUs = AV_NOPTS_VALUE;
    int serial = -1;
    while (len > 0) {
      while (!m_samples.empty() && m_samples.front().serial != m_serial) {
        m_sampleBytes -= m_samples.front().data.size() - m_samples.front().pos;
        m_samples.pop_front();
      }
      if (m_samples.empty()) break;
      AudioChunk& c = m_samples.front();
      const size_t n = std::min(static_cast<size_t>(len), c.data.size() - c.pos);
      if (muted)
        std::memset(out, 0, n);
      else
        std::memcpy(out, c.data.data() + c.pos, n);
      out += n;
      len -= static_cast<int>(n);
      c.pos += n;
      m_sampleBytes -= n;
      endPtsUs = c.ptsUs + static_cast<int64_t>(c.pos) * 1000000 / m_bytesPerSecond;
      serial = c.serial;
      if (c.pos >= c.data.size()) m_samples.pop_front();
    }
    if (len > 0) {
      std::memset(out, 0, static_cast<size_t>(len));  // silence for S16
      if (!m_readEof && !m_seekRequested && m_audioClock.valid && m_audioClock.serial == m_serial)
        ++m_stats.AudioUnderruns;
    }
    if (endPtsUs != AV_NOPTS_VALUE && serial == m_serial) {
      m_audioClock.set(endPtsUs - m_deviceLatencyUs, now, serial);
      m_audioClock.paused = m_paused;
      m_wallClock.set(m_audioClock.ptsUs, now, serial);
      m_wallClock.paused = m_paused;
    }
    drained = m_samples.empty() && m_readEof;
  }
  m_sampleCv.notify_one();
  if (drained) m_pictCv.notify_all();
}

// The sound starts with the picture: after an open or a seek it waits until
// the first picture is shown, the video has nothing to show, or a second has
// passed.
bool PlaySession::holdingSound(int64_t nowUs) const {
  return m_videoIndex >= 0 && (m_stepPending || m_seekRequested) && m_videoDoneSerial != m_serial &&
         nowUs - m_stepSinceUs < kMaxSoundHoldUs;
}

// ---- presenter -------------------------------------------------------------

int64_t PlaySession::masterClockUs(int64_t nowUs) const {
  if (m_audioActive && m_audioClock.valid && m_audioClock.serial == m_serial) return m_audioClock.get(nowUs);
  if (m_wallClock.valid && m_wallClock.serial == m_serial) return m_wallClock.get(nowUs);
  return AV_NOPTS_VALUE;
}

bool PlaySession::isEnded() const {
  if (!m_readEof || m_seekRequested) return false;
  const bool videoDone = m_videoIndex < 0 || (m_videoDoneSerial == m_serial && m_pictures.empty());
  const bool audioDone = !m_audioActive || (m_audioDoneSerial == m_serial && m_samples.empty());
  return videoDone && audioDone;
}

void PlaySession::reportPosition(int64_t ptsUs, bool force) {
  const int64_t now = av_gettime_relative();
  if (!force && now - m_lastReportUs < kReportIntervalUs) return;
  m_lastReportUs = now;
  if (m_callbacks.position) m_callbacks.position(std::max<int64_t>(ptsUs, 0));
}

// Runs on the presenter thread.
void PlaySession::presentLoop() {
  SwsContext* sws = nullptr;  // scaler for the area, kept while the size stays
  struct SwsOwner {
    SwsContext*& ctx;
    ~SwsOwner() { sws_freeContext(ctx); }
  } swsOwner{sws};
  std::unique_lock lock(m_mutex);
  while (!m_abort) {
    if (m_paused && !m_stepPending) {
      m_pictCv.wait(lock);
      continue;
    }
    if (isEnded() && !m_stepPending) {
      if (!m_endReported) {
        m_endReported = true;
        lock.unlock();
        if (m_callbacks.ended) m_callbacks.ended();
        lock.lock();
        continue;  // a seek may have come in meanwhile
      }
      m_pictCv.wait(lock);
      continue;
    }
    const int64_t now = av_gettime_relative();

    if (m_videoIndex < 0) {
      // Sound only: the position follows the clock.
      if (m_stepPending && !m_seekRequested) {
        m_stepPending = false;
        ++m_stepsDone;
        const int64_t pos = m_wallClock.valid ? m_wallClock.get(now) : 0;
        lock.unlock();
        m_doneCv.notify_all();
        reportPosition(pos, true);
        lock.lock();
        continue;
      }
      const int64_t pos = masterClockUs(now);
      if (!m_paused && pos != AV_NOPTS_VALUE) {
        lock.unlock();
        reportPosition(pos, false);
        lock.lock();
      }
      m_pictCv.wait_for(lock, us(kReportIntervalUs));
      continue;
    }

    while (!m_pictures.empty() && m_pictures.front().serial != m_serial) m_pictures.pop_front();
    if (m_stepPending && !m_seekRequested && m_pictures.empty() && m_videoDoneSerial == m_serial) {
      // The video has no picture from here on (it ends before the sound does).
      m_stepPending = false;
      ++m_stepsDone;
      m_doneCv.notify_all();
      continue;
    }
    if (m_pictures.empty() || m_seekRequested) {
      m_pictCv.notify_all();  // room for the decoder
      if (m_paused)
        m_pictCv.wait(lock);
      else
        m_pictCv.wait_for(lock, us(kReportIntervalUs));
      continue;
    }

    Picture& next = m_pictures.front();
    bool showNow = m_stepPending;
    if (!showNow) {
      const int64_t clock = masterClockUs(now);
      const int64_t diff = clock == AV_NOPTS_VALUE ? 0 : next.ptsUs - clock;
      if (diff > 0 && diff < kMaxSyncGapUs) {
        m_pictCv.wait_for(lock, us(std::min(diff, kMaxWaitSliceUs)));
        continue;
      }
      // Late by more than a frame with a later one ready: drop it to catch up.
      if (diff < -next.durationUs && diff > -kMaxSyncGapUs && m_pictures.size() > 1 &&
          m_pictures[1].ptsUs - clock < 0) {
        m_pictures.pop_front();
        ++m_stats.PicturesDropped;
        m_pictCv.notify_all();
        continue;
      }
    }
    Picture picture = std::move(next);
    m_pictures.pop_front();
    ++m_stats.PicturesShown;
    const bool wasStep = m_stepPending;
    if (wasStep) {
      // The clock starts from the first picture after an open or a seek unless
      // the sound already drives it.
      if (!(m_audioActive && m_audioClock.valid && m_audioClock.serial == m_serial)) {
        m_wallClock.set(picture.ptsUs, now, m_serial);
        m_wallClock.paused = m_paused;
      }
    }
    lock.unlock();
    m_pictCv.notify_all();
    const int64_t pts = picture.ptsUs;
    const int serial = picture.serial;
    show(std::move(picture), &sws);
    reportPosition(pts, wasStep);
    lock.lock();
    // A seek that came in while this picture was painted wants its own step.
    if (wasStep && serial == m_serial) {
      m_stepPending = false;
      ++m_stepsDone;
      m_doneCv.notify_all();
    }
  }
}

std::unique_ptr<TVideoPicture> PlaySession::scaleForArea(const AVFrame* frame, int64_t ptsUs, int areaWidth,
                                                        int areaHeight, SwsContext** sws) const {
  if (areaWidth <= 0 || areaHeight <= 0 || frame->width <= 0 || frame->height <= 0) return nullptr;
  // Fit the picture's display aspect (frame size times pixel aspect) into the area.
  AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : m_sampleAspect;
  if (sar.num <= 0 || sar.den <= 0) sar = {1, 1};
  double displayAspect = double(frame->width) * sar.num / (double(frame->height) * sar.den);
  const bool turned = m_turn.byQuarters();
  if (turned && m_turn.sideways) displayAspect = 1 / displayAspect;
  int w = areaWidth;
  int h = static_cast<int>(areaWidth / displayAspect + 0.5);
  if (h > areaHeight) {
    h = areaHeight;
    w = static_cast<int>(areaHeight * displayAspect + 0.5);
  }
  w = std::clamp(w, 1, areaWidth);
  h = std::clamp(h, 1, areaHeight);

  // Scaled as stored, then turned: the picture is w x h upright.
  const int scaledW = turned && m_turn.sideways ? h : w;
  const int scaledH = turned && m_turn.sideways ? w : h;
  *sws = sws_getCachedContext(*sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), scaledW,
                              scaledH, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!*sws) return nullptr;
  auto picture = std::make_unique<TVideoPicture>();
  picture->Image = TRgbImage::Make(scaledW, scaledH);
  picture->X = (areaWidth - w) / 2;
  picture->Y = (areaHeight - h) / 2;
  picture->AreaWidth = areaWidth;
  picture->AreaHeight = areaHeight;
  picture->PtsUs = ptsUs;
  uint8_t* dst[4] = {picture->Image.Pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {picture->Image.Stride, 0, 0, 0};
  sws_scale(*sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    for (size_t i = 3; i < picture->Image.Pixels.size(); i += 4) picture->Image.Pixels[i] = 255;
  }
  if (turned) picture->Image = uprightImage(picture->Image);
  return picture;
}

// Runs on the presenter thread.
void PlaySession::show(Picture picture, SwsContext** sws) {
  int areaW, areaH;
  {
    std::lock_guard lock(m_currentMutex);
    areaW = m_areaWidth;
    areaH = m_areaHeight;
  }
  if (m_gate) {
    if (auto scaled = scaleForArea(picture.frame.get(), picture.ptsUs, areaW, areaH, sws))
      m_gate->offer(std::move(scaled));
  }
  std::lock_guard lock(m_currentMutex);
  m_current = std::move(picture.frame);
  m_currentPtsUs = picture.ptsUs;
}

TPlaybackStats PlaySession::stats() const {
  std::lock_guard lock(m_mutex);
  return m_stats;
}

TRgbImage PlaySession::currentFrame() const {
  ff::FramePtr frame = ff::makeFrame();
  {
    std::lock_guard lock(m_currentMutex);
    if (!m_current || av_frame_ref(frame.get(), m_current.get()) < 0) return {};
  }
  ff::SwsContextPtr sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
                                       nullptr));
  if (!sws) return {};
  TRgbImage image = TRgbImage::Make(frame->width, frame->height);
  uint8_t* dst[4] = {image.Pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {image.Stride, 0, 0, 0};
  sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    for (size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
  }
  return m_turn.byQuarters() ? uprightImage(image) : image;
}

TRgbImage PlaySession::uprightImage(const TRgbImage& stored) const {
  const bool sideways = m_turn.sideways;
  TRgbImage image = TRgbImage::Make(sideways ? stored.Height : stored.Width, sideways ? stored.Width : stored.Height);
  turnPixels(m_turn, stored.Pixels.data(), stored.Stride, stored.Width, stored.Height, 4, image.Pixels.data(),
             image.Stride);
  return image;
}

void PlaySession::repaint() {
  if (!m_gate) return;
  ff::FramePtr frame = ff::makeFrame();
  int64_t pts;
  int areaW, areaH;
  {
    std::lock_guard lock(m_currentMutex);
    if (!m_current || av_frame_ref(frame.get(), m_current.get()) < 0) return;
    pts = m_currentPtsUs;
    areaW = m_areaWidth;
    areaH = m_areaHeight;
  }
  SwsContext* sws = nullptr;
  auto scaled = scaleForArea(frame.get(), pts, areaW, areaH, &sws);
  sws_freeContext(sws);
  if (scaled) m_gate->offer(std::move(scaled));
}

void PlaySession::setArea(int width, int height) {
  {
    std::lock_guard lock(m_currentMutex);
    m_areaWidth = width > 0 ? width : m_frameWidth;
    m_areaHeight = height > 0 ? height : m_frameHeight;
  }
  repaint();
}

}  // namespace vantoro::engine
