// Preview player timings: open a 720p H.264 file to its first picture, seek to
// a new picture while paused (720p and 1080p, key frames 10 s apart, the
// picture at the target itself), play a 1080p file (real time, drops, sound
// underruns) and CPU used while paused. Makes its H.264/AAC clips on first run.
//
//   bench_player [folder for the clips, default: the system's temporary folder]
//
// Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER is set.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ff_player.h"
#include "ff_ptr.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
}

namespace {

using namespace std::chrono;
using namespace vantoro;

// ---- clip making: testsrc2 and a sine tone, H.264 + AAC in MP4 ----

struct Source {
  // The graph owns every filter in it; sink points into that graph and is only valid while the
  // graph lives.
  ff::FilterGraphPtr graph;
  AVFilterContext* sink = nullptr;
};

// Parses description as a source chain whose open output is linked to the sink: the inputs list
// names the sink's pad "out", so the chain's unlabeled end connects to it.
bool makeSource(Source& src, const std::string& description, bool audio, int frameSize) {
  src.graph.reset(avfilter_graph_alloc());
  AVFilterContext* in = nullptr;
  (void)in;
  if (avfilter_graph_create_filter(&src.sink, avfilter_get_by_name(audio ? "abuffersink" : "buffersink"), "out",
                                   nullptr, nullptr, src.graph.get()) < 0)
    return false;
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = src.sink;
  AVFilterInOut* outputs = nullptr;
  const int ret = avfilter_graph_parse_ptr(src.graph.get(), description.c_str(), &inputs, &outputs, nullptr);
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  // The graph must be configured after parsing before frames can be pulled; a failure in either
  // step returns false.
  if (ret < 0 || avfilter_graph_config(src.graph.get(), nullptr) < 0) return false;
  // For audio the sink hands out frames of exactly the encoder's frame_size samples, as the AAC
  // encoder needs fixed-size frames.
  if (audio) av_buffersink_set_frame_size(src.sink, frameSize);
  return true;
}

// Writes an H.264 and AAC file: opens both encoders and the muxer, then pulls frames from two
// filter sources and encodes them until both run out.
bool makeClip(const std::string& path, int width, int height, int seconds) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()) < 0) return false;
  ff::OutputContextPtr out(raw);

  const AVCodec* vcodec = avcodec_find_encoder_by_name("libx264");
  const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!vcodec || !acodec) return false;
  ff::CodecContextPtr venc(avcodec_alloc_context3(vcodec));
  venc->width = width;
  venc->height = height;
  venc->pix_fmt = AV_PIX_FMT_YUV420P;
  // Video timestamps count frames at 25 per second; audio timestamps count samples at 48000 per
  // second.
  venc->time_base = {1, 25};
  venc->framerate = {25, 1};
  // 250 frames at 25 fps places a key frame every 10 s, which the seek measurements below depend
  // on.
  venc->gop_size = 250;
  av_opt_set(venc->priv_data, "preset", "veryfast", 0);
  av_opt_set(venc->priv_data, "crf", "23", 0);
  ff::CodecContextPtr aenc(avcodec_alloc_context3(acodec));
  aenc->sample_rate = 48000;
  aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&aenc->ch_layout, 2);
  aenc->bit_rate = 128000;
  aenc->time_base = {1, 48000};
  // The global-header flag must be set before avcodec_open2, or the encoders would not produce the
  // extradata the container needs.
  for (AVCodecContext* c : {venc.get(), aenc.get()})
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(venc.get(), vcodec, nullptr) < 0 || avcodec_open2(aenc.get(), acodec, nullptr) < 0) return false;
  AVStream* vs = avformat_new_stream(out.get(), nullptr);
  AVStream* as = avformat_new_stream(out.get(), nullptr);
  avcodec_parameters_from_context(vs->codecpar, venc.get());
  avcodec_parameters_from_context(as->codecpar, aenc.get());
  // The muxer may change these time bases when the header is written, which is why drain rescales
  // each packet.
  vs->time_base = venc->time_base;
  as->time_base = aenc->time_base;
  if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out.get(), nullptr) < 0)
    return false;

  char desc[160];
  Source video, audio;
  std::snprintf(desc, sizeof desc, "testsrc2=size=%dx%d:rate=25:duration=%d,format=yuv420p", width, height, seconds);
  if (!makeSource(video, desc, false, 0)) return false;
  std::snprintf(desc, sizeof desc,
                "sine=frequency=440:sample_rate=48000:duration=%d,aformat=sample_fmts=fltp:channel_layouts=stereo",
                seconds);
  if (!makeSource(audio, desc, true, aenc->frame_size)) return false;

  ff::PacketPtr packet = ff::makePacket();
  // Pulls every packet the encoder has ready, moves it from the encoder's time base to the
  // stream's and writes it interleaved; it returns false only when a write fails.
  auto drain = [&](AVCodecContext* enc, AVStream* st) {
    while (avcodec_receive_packet(enc, packet.get()) >= 0) {
      av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av_interleaved_write_frame(out.get(), packet.get()) < 0) return false;
    }
    return true;
  };
  ff::FramePtr frame = ff::makeFrame();
  bool videoDone = false, audioDone = false;
  int64_t videoPts = 0, audioPts = 0;
  while (!videoDone || !audioDone) {
    // Keep the two streams near each other in time.
    const bool doVideo = !videoDone && (audioDone || videoPts * 48000 / 25 <= audioPts);
    AVCodecContext* enc = doVideo ? venc.get() : aenc.get();
    AVStream* st = doVideo ? vs : as;
    const int ret = av_buffersink_get_frame((doVideo ? video : audio).sink, frame.get());
    // When the source has no more frames, a null frame flushes the encoder and the stream is
    // marked done; the following drain collects the flushed packets.
    if (ret < 0) {
      avcodec_send_frame(enc, nullptr);
      (doVideo ? videoDone : audioDone) = true;
    } else {
      if (doVideo) {
        frame->pts = videoPts++;
        // Clearing pict_type leaves frame types to the encoder and its 250-frame key frame
        // interval.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
      } else {
        frame->pts = audioPts;
        audioPts += frame->nb_samples;
      }
      avcodec_send_frame(enc, frame.get());
      // The frame is unreferenced so it can be filled again by the next pull.
      av_frame_unref(frame.get());
    }
    if (!drain(enc, st)) return false;
  }
  // The trailer is written before the file is closed; the clip counts as made only when both
  // succeed.
  return av_write_trailer(out.get()) >= 0 && avio_closep(&out->pb) >= 0;
}

// The name holds only the height and the length, and an existing file is reused without being
// checked.
std::string clipPath(const std::filesystem::path& dir, int width, int height, int seconds) {
  const std::string path =
      (dir / ("vantoro-bench-" + std::to_string(height) + "p-" + std::to_string(seconds) + "s.mp4")).string();
  if (!std::filesystem::exists(path)) {
    std::printf("making %s ...\n", path.c_str());
    std::fflush(stdout);
    if (!makeClip(path, width, height, seconds)) {
      // A file that failed to be made is deleted so that a later run does not take it for a
      // finished clip.
      std::filesystem::remove(path);
      std::fprintf(stderr, "cannot make %s (libx264 and aac encoders needed)\n", path.c_str());
      std::exit(1);
    }
  }
  return path;
}

// ---- measuring ----

struct Watch {
  // Guards every field below: the Paint callback writes them, while the measuring code reads them
  // under the same lock.
  std::mutex m;
  std::condition_variable cv;
  int pictures = 0;
  // Timestamp in microseconds of the last painted picture; -1 until the first paint.
  int64_t lastPts = -1;
  bool ended = false;

  engine::TScreenHandle screen() {
    auto s = std::make_shared<engine::TVideoScreen>();
    // Each painted picture raises the count, records its timestamp and wakes every waiter, so wait
    // can check its predicate again.
    s->Paint = [this](engine::TPicturePtr p) {
      std::lock_guard lock(m);
      ++pictures;
      lastPts = p->PtsUs;
      cv.notify_all();
    };
    return s;
  }
  template <class P>
  bool wait(P pred, milliseconds limit = milliseconds(10000)) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, limit, pred);
  }
};

double ms(steady_clock::duration d) { return duration<double, std::milli>(d).count(); }

// For an even count this takes the upper of the two middle values, e.g. the sixth smallest of ten.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // User plus system CPU time of the whole process, in milliseconds.
  return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3 + u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps an SDL_AUDIODRIVER value that is already set.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const std::string clip720 = clipPath(dir, 1280, 720, 20);
  const std::string clip1080 = clipPath(dir, 1920, 1080, 10);
  const std::string clip1080Long = clipPath(dir, 1920, 1080, 20);

  // 1. Open to first picture (720p, paused, the preview's 240x145 area).
  std::vector<double> opens, openCalls;
  {
    engine::TFFPlayer player;
    // Each open asks for a 240x145 output, the preview's area, whatever the clip's own size.
    player.SetOnFileOpen([](int64_t, int, int, int& w, int& h) { w = 240, h = 145; });
    // One player and 11 opens, each replacing the last; a fresh Watch per run means its picture
    // count starts at zero.
    for (int i = 0; i < 11; ++i) {
      Watch watch;
      const auto t0 = steady_clock::now();
      if (!player.Open(clip720, watch.screen(), true)) return std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str()), 1;
      // openCalls holds the time until Open returns, and opens the time until the first picture is
      // painted, both measured from the same t0.
      openCalls.push_back(ms(steady_clock::now() - t0));
      watch.wait([&] { return watch.pictures > 0; });
      opens.push_back(ms(steady_clock::now() - t0));
    }
  }

  // 2. Seek while paused to the picture at the target (key frames 10 s apart):
  // from the request to that picture painted, by how far the target lies
  // after the key frame before it.
  struct SeekTimes {
    std::vector<double> all;
    std::vector<std::pair<double, double>> byDistance;  // seconds after the key frame, ms
    int missed = 0;                                     // pictures not at the target
  };
  auto measureSeeks = [](const std::string& clip, const std::vector<int64_t>& targets) {
    SeekTimes times;
    engine::TFFPlayer player;
    player.SetOnFileOpen([](int64_t, int, int, int& w, int& h) { w = 240, h = 145; });
    Watch watch;
    player.Open(clip, watch.screen(), true);
    watch.wait([&] { return watch.pictures > 0; });
    for (int64_t target : targets) {
      // The count is read under the lock before the seek, so the wait below needs a picture
      // painted after the request.
      int before;
      {
        std::lock_guard lock(watch.m);
        before = watch.pictures;
      }
      const auto t0 = steady_clock::now();
      player.Seek(target, engine::sfNone, false);
      watch.wait([&] { return watch.pictures > before; });
      const double took = ms(steady_clock::now() - t0);
      times.all.push_back(took);
      // The target modulo 10 s is its distance from the key frame before it: 15000000 µs gives 5.0
      // s.
      times.byDistance.emplace_back((target % 10000000) / 1e6, took);
      std::lock_guard lock(watch.m);
      // The painted picture must lie within one 40 ms frame at or before the target: for a target
      // of 7000000, 6980000 counts as hit and 6960000 as missed.
      if (watch.lastPts > target || watch.lastPts + 40000 <= target) ++times.missed;
    }
    return times;
  };
  // The targets alternate between late and early in the file, so seeks go both forward and
  // backward across key frames.
  const SeekTimes seeks720 =
      measureSeeks(clip720, {15000000, 3000000, 12000000, 7000000, 19000000, 1000000, 11000000, 5000000, 17000000});
  const SeekTimes seeks1080 = measureSeeks(clip1080Long, {10500000, 1000000, 12000000, 3000000, 14000000, 5000000,
                                                          16000000, 7000000, 18000000, 9000000, 19900000, 9900000});

  // 3. 1080p playback with sound: wall time against the clip's length.
  double playMs = 0, lengthMs = 0;
  engine::TPlaybackStats stats;
  double pausedCpuPerSec = 0;
  {
    engine::TFFPlayer player;
    player.SetOnFileOpen([](int64_t, int, int, int& w, int& h) { w = 240, h = 145; });
    Watch watch;
    // Only the end state matters: it sets ended under the lock and wakes the waiting main thread.
    player.SetOnState([&](engine::TPlayState s) {
      if (s != engine::psEnd) return;
      std::lock_guard lock(watch.m);
      watch.ended = true;
      watch.cv.notify_all();
    });
    // t0 is taken before Open, so the playing time includes opening the file; Open with false
    // starts playing at once.
    const auto t0 = steady_clock::now();
    player.Open(clip1080, watch.screen(), false);
    // Duration is in microseconds, like the picture timestamps, so dividing by 1000 gives
    // milliseconds.
    lengthMs = player.Duration() / 1000.0;
    watch.wait([&] { return watch.ended; }, milliseconds(60000));
    playMs = ms(steady_clock::now() - t0);
    stats = player.Stats();

    // 4. CPU while paused (1080p, mid-file, after the queues have filled).
    player.Seek(5000000, engine::sfNone, true);
    player.Pause();
    std::this_thread::sleep_for(milliseconds(1000));
    const double c0 = cpuMs();
    std::this_thread::sleep_for(milliseconds(5000));
    pausedCpuPerSec = (cpuMs() - c0) / 5.0;
  }

  std::printf("open 720p to first picture: median %.1f ms (min %.1f, max %.1f, %zu runs)\n", median(opens),
              *std::min_element(opens.begin(), opens.end()), *std::max_element(opens.begin(), opens.end()),
              opens.size());
  std::printf("  of which Open() itself (file, streams, decoders, sound device): median %.1f ms\n", median(openCalls));
  // Both seek sets share one report loop, each paired with its name by reference.
  for (const auto& [name, times] : {std::pair<const char*, const SeekTimes&>{"720p", seeks720},
                                    std::pair<const char*, const SeekTimes&>{"1080p", seeks1080}}) {
    std::printf(
        "seek while paused to the picture at the target (%s): median %.1f ms (max %.1f, %zu seeks, %d not at "
        "the target)\n",
        name, median(times.all), *std::max_element(times.all.begin(), times.all.end()), times.all.size(), times.missed);
    std::vector<std::pair<double, double>> sorted = times.byDistance;
    // Sorting by distance from the key frame shows how seek time grows with the decoding needed to
    // reach the target.
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [after, took] : sorted) std::printf("  %4.1f s after a key frame: %6.1f ms\n", after, took);
  }
  std::printf("1080p playback: %.0f ms for %.0f ms of clip; %lld pictures shown, %lld dropped, %lld sound underruns\n",
              playMs, lengthMs, static_cast<long long>(stats.PicturesShown),
              static_cast<long long>(stats.PicturesDropped), static_cast<long long>(stats.AudioUnderruns));
  std::printf("paused (1080p): %.2f ms CPU per second\n", pausedCpuPerSec);
  return 0;
}
