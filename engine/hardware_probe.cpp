/*
 * Tries to open each named encoder at 640×360 and 25 fps, and keeps the names that open. An
 * encoder that lists a software pixel format is given the first one that is not a hardware format.
 * An encoder without one gets a device and a picture pool from its first hardware config that
 * takes a frames context. The answer is computed once per process under call_once, and
 * HardwareEncoderProbe runs that on a thread of its own.
 */
#include "hardware_probe.h"

#include <mutex>

#include "ff_logger.h"
#include "ff_ptr.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace vantoro::engine {
namespace {

constexpr int kProbeWidth = 640;
constexpr int kProbeHeight = 360;

// A pool of pictures on the device an encoder needs, as that encoder takes
// them; nullptr when there is no such device here.
ff::BufferRefPtr deviceFrames(const AVCodecHWConfig& config, ff::BufferRefPtr& device) {
  AVBufferRef* raw = nullptr;
  if (av_hwdevice_ctx_create(&raw, config.device_type, nullptr, nullptr, 0) < 0) return nullptr;
  device.reset(raw);
  ff::BufferRefPtr frames(av_hwframe_ctx_alloc(device.get()));
  if (!frames) return nullptr;
  // The pool's fields must be filled in before av_hwframe_ctx_init. The pool holds four
  // NV12-backed pictures at the probe size.
  auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
  pool->format = config.pix_fmt;
  pool->sw_format = AV_PIX_FMT_NV12;
  pool->width = kProbeWidth;
  pool->height = kProbeHeight;
  pool->initial_pool_size = 4;
  if (av_hwframe_ctx_init(frames.get()) < 0) return nullptr;
  return frames;
}

bool opens(const AVCodec* codec, const EncoderOpenFn& open) {
  ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) return false;
  ctx->width = kProbeWidth;
  ctx->height = kProbeHeight;
  ctx->time_base = {1, 25};
  ctx->framerate = {25, 1};
  ctx->bit_rate = 2000000;
  ctx->pix_fmt = AV_PIX_FMT_NONE;
  ff::BufferRefPtr device, frames;
  // A null pix_fmts, or a list made only of hardware formats, leaves pix_fmt at NONE, which sends
  // the codec down the device path below.
  if (codec->pix_fmts)
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE && ctx->pix_fmt == AV_PIX_FMT_NONE; ++f)
      if (!(av_pix_fmt_desc_get(*f)->flags & AV_PIX_FMT_FLAG_HWACCEL)) ctx->pix_fmt = *f;
  if (ctx->pix_fmt == AV_PIX_FMT_NONE) {
    // Only pictures in device memory: make the device and a pool on it.
    for (int i = 0;; ++i) {
      const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
      if (!config) return false;
      if (!(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX)) continue;
      frames = deviceFrames(*config, device);
      if (!frames) return false;
      ctx->pix_fmt = config->pix_fmt;
      // The context takes its own reference to the pool.
      ctx->hw_frames_ctx = av_buffer_ref(frames.get());
      if (!ctx->hw_frames_ctx) return false;
      break;
    }
  }
  // A given open function stands in for avcodec_open2.
  return (open ? open(ctx.get(), codec, nullptr) : avcodec_open2(ctx.get(), codec, nullptr)) >= 0;
}

}  // namespace

std::vector<std::string> probeHardwareEncoders(const std::vector<std::string>& names, const EncoderOpenFn& open) {
  // Silences FFmpeg's log on this thread while the probe runs.
  const QuietFFmpegLogOnThisThread quiet;
  std::vector<std::string> opened;
  for (const std::string& name : names) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec && opens(codec, open)) opened.push_back(name);
  }
  logMessage(llVerbose, "本机能打开的硬件编码器：" + std::to_string(opened.size()) + " 个（共试了 " +
                            std::to_string(names.size()) + " 个）");
  return opened;
}

const std::vector<std::string>& hardwareEncodersOnThisMachine(const std::vector<std::string>& names) {
  static std::once_flag once;
  static std::vector<std::string> answer;
  // Only the first call's names count. Concurrent callers wait until that first probe finishes.
  std::call_once(once, [&] { answer = probeHardwareEncoders(names); });
  return answer;
}

HardwareEncoderProbe::HardwareEncoderProbe(std::vector<std::string> names,
                                           std::function<void(const std::vector<std::string>&)> done)
    : m_thread([names = std::move(names), done = std::move(done)] {
        const std::vector<std::string>& answer = hardwareEncodersOnThisMachine(names);
        if (done) done(answer);
      }) {}

HardwareEncoderProbe::~HardwareEncoderProbe() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace vantoro::engine
