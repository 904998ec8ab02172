/*
 * Builds small media files for tests and reads files back for checking. makeClip pulls video, tone
 * and cover pictures from FFmpeg filter graphs, encodes them, and muxes them with subtitle cues,
 * chapters and tags into the container the path's extension picks. The make*File and make*Copy
 * helpers write empty, text, truncated or partly zeroed files. The read side opens a file through
 * openInput and reports what it holds: codecs, counts of decoded frames and samples, decode
 * errors, key-frame times, the first loud sample, a video packet hash, or one picture as BGRA that
 * pictureNumber can turn back into the frame number makeClip drew. Failures come back as a short
 * reason string, and an empty string means success.
 */
#include "media_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ff_ptr.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vantoro::testmedia {
namespace {

// A filter graph whose only open output ends in a buffer sink. graph owns every filter, and sink
// points into it, so frames are pulled from sink while graph is alive.
struct Source {
  ff::FilterGraphPtr graph;
  AVFilterContext* sink = nullptr;
};

// Builds the graph from a filter description and returns an empty string on success or a short
// reason. The sink is named "out" and handed to the parser as the description's one open output,
// so the chain ends in it; audio needs abuffersink instead of buffersink.
std::string makeSource(Source& s, const std::string& description, bool audio) {
  s.graph.reset(avfilter_graph_alloc());
  if (avfilter_graph_create_filter(&s.sink, avfilter_get_by_name(audio ? "abuffersink" : "buffersink"), "out",
                                   nullptr, nullptr, s.graph.get()) < 0)
    return "sink";
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = s.sink;
  AVFilterInOut* outputs = nullptr;
  int ret = avfilter_graph_parse_ptr(s.graph.get(), description.c_str(), &inputs, &outputs, nullptr);
  // The parser updates both lists to whatever it left unlinked, so both are freed after parsing
  // whatever it returned.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (ret < 0 || avfilter_graph_config(s.graph.get(), nullptr) < 0) return "graph " + description;
  return {};
}

// Sends one frame, or null to flush, and writes every packet the encoder has ready. Timestamps are
// moved from encoder to stream time base and shifted by offsetUs. The receive loop ends once the
// encoder wants more input or is finished; the first send or write failure returns a reason.
std::string drain(AVFormatContext* oc, AVCodecContext* enc, AVStream* st, AVFrame* frame, int64_t offsetUs) {
  if (avcodec_send_frame(enc, frame) < 0) return "encode";
  ff::PacketPtr pkt = ff::makePacket();
  while (avcodec_receive_packet(enc, pkt.get()) >= 0) {
    // Pictures last one frame, as real encoders and muxers record it.
    if (pkt->duration == 0 && enc->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;
    av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
    // The offset in stream ticks: 2'000'000 µs in a 1/25 time base gives 50.
    const int64_t offset = av_rescale_q(offsetUs, AV_TIME_BASE_Q, st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(oc, pkt.get()) < 0) return "write";
  }
  return {};
}

// One picture of the test pattern as a JPEG, PNG or TIFF file holds it.
std::string makeCover(const std::string& kind, AVPacket* pkt) {
  // Encodes the first 64x64 test-pattern picture as a single packet into pkt. "png" and "tiff"
  // pick their codec with RGB24 pixels, and any other kind gives MJPEG with full-range YUV 4:2:0.
  Source src;
  const AVCodecID id = kind == "png" ? AV_CODEC_ID_PNG : kind == "tiff" ? AV_CODEC_ID_TIFF : AV_CODEC_ID_MJPEG;
  const AVPixelFormat format = id == AV_CODEC_ID_PNG    ? AV_PIX_FMT_RGB24
                               : id == AV_CODEC_ID_TIFF ? AV_PIX_FMT_RGB24
                                                        : AV_PIX_FMT_YUVJ420P;
  if (auto e = makeSource(
          src, std::string("testsrc=size=64x64:rate=1:duration=1,format=") + av_get_pix_fmt_name(format), false);
      !e.empty())
    return e;
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return "no cover encoder";
  ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
  enc->width = 64;
  enc->height = 64;
  enc->pix_fmt = format;
  enc->time_base = {1, 1};
  if (avcodec_open2(enc.get(), codec, nullptr) < 0) return "cover encoder";
  ff::FramePtr frame = ff::makeFrame();
  if (av_buffersink_get_frame(src.sink, frame.get()) < 0) return "cover picture";
  // Clears the picture type the source set so the encoder chooses it.
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  // Send, flush with null, then a single receive: one picture in gives exactly the one packet the
  // cover needs.
  if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_send_frame(enc.get(), nullptr) < 0 ||
      avcodec_receive_packet(enc.get(), pkt) < 0)
    return "encode cover";
  // Time zero, so the cover can be written ahead of every other packet.
  pkt->pts = pkt->dts = 0;
  return {};
}

}  // namespace

// The container is guessed from the path's extension, and the context is owned by oc from here on,
// so every early return frees it.
std::string makeClip(const std::string& path, const ClipSpec& clipSpec) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()) < 0) return "no container for " + path;
  ff::OutputContextPtr oc(raw);
  char desc[512];
  // The clip's start shift in microseconds: timeOffsetSec 1.5 gives 1'500'000. Every packet,
  // subtitle cue and chapter is moved by it.
  const int64_t offsetUs = std::llround(clipSpec.timeOffsetSec * AV_TIME_BASE);
  char rate[32];
  // The frame rate as a fraction for the filter, e.g. fps 30000 and fpsDen 1001 give "30000/1001".
  std::snprintf(rate, sizeof rate, "%d/%d", clipSpec.fps, clipSpec.fpsDen);

  Source vsrc;
  ff::CodecContextPtr venc;
  AVStream* vst = nullptr;
  if (clipSpec.video) {
    // Numbered pictures are ten vertical bars, where bar b is white when bit b of the frame number
    // N is set and black otherwise. Frame 5 (binary 101) lights bars 0 and 2. pictureNumber reads
    // this back.
    if (clipSpec.numberedPictures)
      std::snprintf(desc, sizeof desc,
                    "color=c=black:size=%dx%d:rate=%s:duration=%g,format=yuv420p,"
                    "geq=lum='255*mod(floor(N/pow(2\\,floor(X*10/W)))\\,2)':cb=128:cr=128",
                    clipSpec.width, clipSpec.height, rate, clipSpec.seconds);
    else
      std::snprintf(desc, sizeof desc, "testsrc=size=%dx%d:rate=%s:duration=%g,format=yuv420p", clipSpec.width,
                    clipSpec.height, rate, clipSpec.seconds);
    if (auto e = makeSource(vsrc, desc, false); !e.empty()) return e;
    const AVCodec* vcodec = avcodec_find_encoder_by_name(clipSpec.videoEncoder.c_str());
    if (!vcodec) return "no encoder " + clipSpec.videoEncoder;
    venc.reset(avcodec_alloc_context3(vcodec));
    venc->width = clipSpec.width;
    venc->height = clipSpec.height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    // A time base of one tick per frame, so the encoder's frame count converts straight to time in
    // the interleaving loop below.
    venc->time_base = {clipSpec.fpsDen, clipSpec.fps};
    venc->framerate = {clipSpec.fps, clipSpec.fpsDen};
    venc->bit_rate = 400000;
    // keyFrameEvery caps the distance between key frames.
    venc->gop_size = clipSpec.keyFrameEvery;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* encoderOptions = nullptr;
    // Numbered pictures change all over at every step: without this the
    // encoder would take many for new scenes and place key frames there.
    if (clipSpec.numberedPictures) av_dict_set(&encoderOptions, "sc_threshold", "1000000000", 0);
    const int opened = avcodec_open2(venc.get(), venc->codec, &encoderOptions);
    av_dict_free(&encoderOptions);
    if (opened < 0) return "video encoder";
    // The stream parameters are copied after the encoder is opened so they carry whatever header
    // data the open produced.
    vst = avformat_new_stream(oc.get(), nullptr);
    avcodec_parameters_from_context(vst->codecpar, venc.get());
    vst->time_base = venc->time_base;
    vst->avg_frame_rate = venc->framerate;
    // A nonzero rotation is stored as a nine-int32 display matrix on the video stream, which
    // readBack turns back into degrees.
    if (clipSpec.rotation) {
      auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(vst, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
      if (!matrix) return "display matrix";
      av_display_rotation_set(matrix, clipSpec.rotation);
    }
  }
  // Per audio track: its tone graph, encoder and stream, the samples pulled so far for
  // interleaving, and whether its source has run dry and been flushed.
  struct AudioOut {
    Source src;
    ff::CodecContextPtr enc;
    AVStream* st = nullptr;
    int64_t samples = 0;
    bool done = false;
  };
  // Asking for audio gives at least one track, even when audioStreams is 0 or negative.
  std::vector<AudioOut> audio(clipSpec.audio ? std::max(1, clipSpec.audioStreams) : 0);
  for (size_t k = 0; k < audio.size(); ++k) {
    AudioOut& a = audio[k];
    // MP2, except in WAV files, which hold plain samples.
    const bool plain = oc->oformat->audio_codec == AV_CODEC_ID_PCM_S16LE;
    // An encoder named in the spec wins; otherwise the container's PCM default or MP2 is used.
    const AVCodec* codec = !clipSpec.audioEncoder.empty()
                               ? avcodec_find_encoder_by_name(clipSpec.audioEncoder.c_str())
                               : avcodec_find_encoder(plain ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP2);
    if (!codec) return "no encoder " + clipSpec.audioEncoder;
    a.enc.reset(avcodec_alloc_context3(codec));
    // The encoder's first listed sample format, or S16 when it lists none; aformat below makes the
    // graph produce exactly this format and layout.
    a.enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    a.enc->sample_rate = clipSpec.sampleRate;
    av_channel_layout_default(&a.enc->ch_layout, clipSpec.channels);
    a.enc->bit_rate = 128000;
    a.enc->time_base = {1, clipSpec.sampleRate};
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) a.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(a.enc.get(), codec, nullptr) < 0) return "audio encoder";
    char layout[64];
    av_channel_layout_describe(&a.enc->ch_layout, layout, sizeof layout);
    // Track 0 always lasts seconds, while later tracks may take laterAudioSeconds when it is
    // positive.
    const double seconds = k > 0 && clipSpec.laterAudioSeconds > 0 ? clipSpec.laterAudioSeconds : clipSpec.seconds;
    // With toneFromSec set, the track is silent until that time and then plays a sine at 0.8
    // amplitude, which firstSoundUs detects above 0.25. Track k uses 440*(k+1) Hz: 440 for the
    // first track and 880 for the second.
    if (clipSpec.toneFromSec > 0)
      std::snprintf(desc, sizeof desc,
                    "aevalsrc=exprs='if(gte(t\\,%g)\\,0.8*sin(2*PI*%d*t)\\,0)':sample_rate=%d:duration=%g,"
                    "aformat=sample_fmts=%s:channel_layouts=%s",
                    clipSpec.toneFromSec, 440 * static_cast<int>(k + 1), clipSpec.sampleRate, seconds,
                    av_get_sample_fmt_name(a.enc->sample_fmt), layout);
    else
      std::snprintf(desc, sizeof desc,
                    "sine=frequency=%d:sample_rate=%d:duration=%g,aformat=sample_fmts=%s:channel_layouts=%s",
                    440 * static_cast<int>(k + 1), clipSpec.sampleRate, seconds,
                    av_get_sample_fmt_name(a.enc->sample_fmt), layout);
    if (auto e = makeSource(a.src, desc, true); !e.empty()) return e;
    // Frames pulled from the sink match the encoder's frame size; encoders that report no fixed
    // size get 1152 samples.
    av_buffersink_set_frame_size(a.src.sink, a.enc->frame_size > 0 ? a.enc->frame_size : 1152);
    a.st = avformat_new_stream(oc.get(), nullptr);
    avcodec_parameters_from_context(a.st->codecpar, a.enc.get());
    a.st->time_base = a.enc->time_base;
    // Language and title are set only for tracks that have a non-empty entry at their index.
    if (k < clipSpec.audioLanguages.size() && !clipSpec.audioLanguages[k].empty())
      av_dict_set(&a.st->metadata, "language", clipSpec.audioLanguages[k].c_str(), 0);
    if (k < clipSpec.audioTitles.size() && !clipSpec.audioTitles[k].empty())
      av_dict_set(&a.st->metadata, "title", clipSpec.audioTitles[k].c_str(), 0);
  }
  std::vector<AVStream*> subtitleStreams;
  if (clipSpec.subtitles) {
    // One SubRip stream per listed language, or a single stream with no language tag when the list
    // is empty.
    const std::vector<std::string> languages =
        clipSpec.subtitleLanguages.empty() ? std::vector<std::string>{""} : clipSpec.subtitleLanguages;
    for (const std::string& language : languages) {
      AVStream* sst = avformat_new_stream(oc.get(), nullptr);
      sst->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
      sst->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
      sst->time_base = {1, 1000};
      if (!language.empty()) av_dict_set(&sst->metadata, "language", language.c_str(), 0);
      subtitleStreams.push_back(sst);
    }
  }
  AVStream* coverStream = nullptr;
  ff::PacketPtr coverPacket = ff::makePacket();
  if (!clipSpec.cover.empty()) {
    if (auto e = makeCover(clipSpec.cover, coverPacket.get()); !e.empty()) return e;
    coverStream = avformat_new_stream(oc.get(), nullptr);
    coverStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    // The same kind-to-codec mapping as makeCover, so the stream describes the packet it will
    // carry.
    coverStream->codecpar->codec_id = clipSpec.cover == "png"    ? AV_CODEC_ID_PNG
                                      : clipSpec.cover == "tiff" ? AV_CODEC_ID_TIFF
                                                                 : AV_CODEC_ID_MJPEG;
    coverStream->codecpar->width = 64;
    coverStream->codecpar->height = 64;
    coverStream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    coverStream->time_base = {1, 90000};
    av_dict_set(&coverStream->metadata, "comment", "Cover (front)", 0);
    // Matroska keeps it as an attached file, which its reader gives as a cover.
    if (std::strcmp(oc->oformat->name, "matroska") == 0) {
      coverStream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
      coverStream->disposition = 0;
      // The image bytes go into zeroed extradata with FFmpeg's padding, and the attachment carries
      // no packets. Only "mjpeg" is mapped to the image/jpeg type; any other kind is used as the
      // type name as it stands.
      coverStream->codecpar->extradata =
          static_cast<uint8_t*>(av_mallocz(coverPacket->size + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!coverStream->codecpar->extradata) return "cover";
      std::copy(coverPacket->data, coverPacket->data + coverPacket->size, coverStream->codecpar->extradata);
      coverStream->codecpar->extradata_size = coverPacket->size;
      const std::string mime = "image/" + std::string(clipSpec.cover == "mjpeg" ? "jpeg" : clipSpec.cover);
      av_dict_set(&coverStream->metadata, "filename", ("cover." + clipSpec.cover).c_str(), 0);
      av_dict_set(&coverStream->metadata, "mimetype", mime.c_str(), 0);
    }
  }
  // Container-level tags, set before the header is written so they reach it.
  for (const auto& [key, value] : clipSpec.tags) av_dict_set(&oc->metadata, key.c_str(), value.c_str(), 0);
  // Each chapter ends where the next one starts, and the last ends at seconds. Starts {0, 2} with
  // a 5 s clip give 0–2000 ms and 2000–5000 ms, both moved by the offset in whole milliseconds.
  for (size_t i = 0; i < clipSpec.chapterStartsSec.size(); ++i) {
    const double endSec =
        i + 1 < clipSpec.chapterStartsSec.size() ? clipSpec.chapterStartsSec[i + 1] : clipSpec.seconds;
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) return "chapter";
    chapter->id = static_cast<int64_t>(i + 1);
    chapter->time_base = {1, 1000};
    chapter->start = std::llround(clipSpec.chapterStartsSec[i] * 1000) + offsetUs / 1000;
    chapter->end = std::llround(endSec * 1000) + offsetUs / 1000;
    av_dict_set(&chapter->metadata, "title", ("Chapter " + std::to_string(i + 1)).c_str(), 0);
    // av_dynarray_add returns no status, so the count is checked to catch a failed append.
    av_dynarray_add(&oc->chapters, reinterpret_cast<int*>(&oc->nb_chapters), chapter);
    if (oc->nb_chapters != i + 1) return "chapter";
  }
  // The "file:" prefix makes the path open as a local file, whatever characters it holds.
  if (avio_open(&oc->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + path;
  AVDictionary* options = nullptr;
  // indexFirst asks the muxer to place the index at the front of the file.
  if (clipSpec.indexFirst) av_dict_set(&options, "movflags", "+faststart", 0);
  const int written = avformat_write_header(oc.get(), &options);
  av_dict_free(&options);
  if (written < 0) return "header";
  // Writers of music files wait for the cover before they write any sound.
  if (coverStream && coverStream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    coverPacket->stream_index = coverStream->index;
    coverPacket->flags |= AV_PKT_FLAG_KEY;
    if (av_interleaved_write_frame(oc.get(), coverPacket.get()) < 0) return "write cover";
  }
  // The subtitles first: the writer puts every packet in its place by time.
  for (size_t k = 0; k < subtitleStreams.size(); ++k)
    for (int line = 0; line * 0.5 < clipSpec.seconds; ++line) {
      // One cue every 0.5 s while its start is below seconds, each lasting 400 ms. A 2 s clip gets
      // cues at 0, 500, 1000 and 1500 ms. The first track reads "line N", and later ones read
      // "track K line N".
      AVStream* sst = subtitleStreams[k];
      const std::string text = (k ? "track " + std::to_string(k + 1) + " line " : "line ") + std::to_string(line + 1);
      ff::PacketPtr pkt = ff::makePacket();
      if (av_new_packet(pkt.get(), static_cast<int>(text.size())) < 0) return "subtitle packet";
      std::copy(text.begin(), text.end(), pkt->data);
      pkt->pts = pkt->dts =
          av_rescale_q(line * 500, {1, 1000}, sst->time_base) + av_rescale_q(offsetUs, AV_TIME_BASE_Q, sst->time_base);
      pkt->duration = av_rescale_q(400, {1, 1000}, sst->time_base);
      pkt->stream_index = sst->index;
      if (av_interleaved_write_frame(oc.get(), pkt.get()) < 0) return "write";
    }
  ff::FramePtr frame = ff::makeFrame();
  // Without video, the loop only has to run every audio track dry.
  bool videoDone = !clipSpec.video;
  const auto allDone = [&] {
    for (const AudioOut& a : audio)
      if (!a.done) return false;
    return videoDone;
  };
  while (!allDone()) {
    // One picture, then the sound up to it, so the file is interleaved.
    if (!videoDone) {
      // The video graph has ended, so the encoder is flushed and video is finished.
      int ret = av_buffersink_get_frame(vsrc.sink, frame.get());
      if (ret < 0) {
        videoDone = true;
        if (auto e = drain(oc.get(), venc.get(), vst, nullptr, offsetUs); !e.empty()) return e;
      } else {
        // The test source marks every picture a key frame; the encoder places them.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        frame->key_frame = 0;
        if (auto e = drain(oc.get(), venc.get(), vst, frame.get(), offsetUs); !e.empty()) return e;
        av_frame_unref(frame.get());
      }
    }
    // The time of all pictures sent so far; audio is pulled only up to it. Without a video stream
    // it is INT64_MAX, so each track runs to its end.
    const int64_t videoUs = vst ? av_rescale_q(venc->frame_number, venc->time_base, AV_TIME_BASE_Q) : INT64_MAX;
    for (AudioOut& a : audio) {
      while (!a.done) {
        // E.g. at 25 fps with 10 pictures sent (400'000 µs), a 48 kHz track stops pulling once it
        // passes 19'200 samples. After video is done, every track is pulled to its end.
        if (!videoDone && av_rescale_q(a.samples, a.enc->time_base, AV_TIME_BASE_Q) > videoUs) break;
        int ret = av_buffersink_get_frame(a.src.sink, frame.get());
        if (ret < 0) {
          a.done = true;
          if (auto e = drain(oc.get(), a.enc.get(), a.st, nullptr, offsetUs); !e.empty()) return e;
        } else {
          a.samples += frame->nb_samples;
          if (auto e = drain(oc.get(), a.enc.get(), a.st, frame.get(), offsetUs); !e.empty()) return e;
          av_frame_unref(frame.get());
        }
      }
    }
  }
  // The trailer finishes the container (index, durations) before the file is closed.
  if (av_write_trailer(oc.get()) < 0) return "trailer";
  if (avio_closep(&oc->pb) < 0) return "close";
  return {};
}

// Opening with truncation and closing at once leaves an existing or new file with zero bytes.
void makeZeroByteFile(const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc); }

void makeTextFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // 200 numbered lines of plain text.
  for (int i = 0; i < 200; ++i) out << "This is a plain text file, line " << i << ", not a video.\n";
}

void makeTruncatedCopy(const std::string& src, const std::string& dst, double fraction) {
  std::ifstream in(src, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keeps the first fraction of the bytes: 0.5 of a 1000-byte file keeps 500.
  bytes.resize(static_cast<size_t>(bytes.size() * fraction));
  std::ofstream(dst, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void makeDamagedCopy(const std::string& src, const std::string& dst, double from, double to) {
  std::ifstream in(src, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Zeros the bytes from fraction from up to fraction to; for 1000 bytes with 0.4 and 0.6, bytes
  // 400 to 599 become zero. Both fractions must lie in 0..1, with from no greater than to.
  const auto first = static_cast<std::ptrdiff_t>(bytes.size() * from);
  const auto last = static_cast<std::ptrdiff_t>(bytes.size() * to);
  std::fill(bytes.begin() + first, bytes.begin() + last, '\0');
  std::ofstream(dst, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Opens path and reads its streams; null with the reason in `error`.
ff::InputContextPtr openInput(const std::string& path, std::string& error) {
  AVFormatContext* raw = nullptr;
  // On failure the context pointer is left null, so there is nothing to wrap or free.
  if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0) {
    error = "cannot open " + path;
    return nullptr;
  }
  ff::InputContextPtr ic(raw);
  // Probing the streams fills in codec parameters, durations and start time, which every reader
  // below depends on.
  if (avformat_find_stream_info(ic.get(), nullptr) < 0) {
    error = "no stream info";
    return nullptr;
  }
  return ic;
}

}  // namespace

// Fills facts from the file, or returns them with error set at the first failure. Duration is
// converted from microseconds to seconds, with 0 when the container gives none.
MediaFacts readBack(const std::string& path) {
  MediaFacts facts;
  ff::InputContextPtr ic = openInput(path, facts.error);
  if (!ic) return facts;
  facts.format = ic->iformat->name;
  facts.durationSec = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration / 1e6;
  // The best video and audio streams; decoder slot 0 is video and slot 1 is audio, and a missing
  // stream leaves its slot empty.
  const int vi = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  ff::CodecContextPtr dec[2];
  const int idx[2] = {vi, ai};
  for (int k = 0; k < 2; ++k) {
    if (idx[k] < 0) continue;
    const AVStream* st = ic->streams[idx[k]];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
      facts.error = "no decoder";
      return facts;
    }
    dec[k].reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec[k].get(), st->codecpar);
    if (avcodec_open2(dec[k].get(), codec, nullptr) < 0) {
      facts.error = "cannot open decoder";
      return facts;
    }
  }
  if (vi >= 0) {
    const AVStream* st = ic->streams[vi];
    facts.hasVideo = true;
    facts.videoCodec = avcodec_get_name(st->codecpar->codec_id);
    // The codec tag holds four characters packed lowest byte first and is unpacked into a string;
    // a zero tag leaves videoTag empty.
    if (const uint32_t tag = st->codecpar->codec_tag) {
      const char fourcc[5] = {char(tag & 0xff), char((tag >> 8) & 0xff), char((tag >> 16) & 0xff), char(tag >> 24), 0};
      facts.videoTag = fourcc;
    }
    if (const char* profile = avcodec_profile_name(st->codecpar->codec_id, st->codecpar->profile))
      facts.videoProfile = profile;
    if (const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format))) facts.pixelFormat = pix;
    // The display matrix's rotation rounded to whole degrees; no matrix leaves rotation as it was.
    if (const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
      facts.rotation = static_cast<int>(std::lround(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix))));
    facts.width = st->codecpar->width;
    facts.height = st->codecpar->height;
    const AVRational r = av_guess_frame_rate(ic.get(), ic->streams[vi], nullptr);
    // A zero denominator means the rate is unknown and reports 0.
    facts.fps = r.den ? av_q2d(r) : 0;
    const AVRational sar = av_guess_sample_aspect_ratio(ic.get(), ic->streams[vi], nullptr);
    facts.sarNum = sar.num;
    facts.sarDen = sar.den;
  }
  if (ai >= 0) {
    const AVStream* st = ic->streams[ai];
    facts.hasAudio = true;
    facts.audioCodec = avcodec_get_name(st->codecpar->codec_id);
    facts.sampleRate = st->codecpar->sample_rate;
    facts.channels = st->codecpar->ch_layout.nb_channels;
  }
  // These counts cover every audio and subtitle stream, not only the two being decoded.
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    facts.audioStreams += ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    facts.subtitleStreams += ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
  }
  ff::PacketPtr pkt = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
  // Takes every frame the decoder has ready. Video counts frames and audio counts samples. Frames
  // flagged as damaged count as decode errors, and a hard receive error counts once and stops.
  auto receive = [&](int k) {
    while (true) {
      const int ret = avcodec_receive_frame(dec[k].get(), frame.get());
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
      if (ret < 0) {
        ++facts.decodeErrors;
        return;
      }
      if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) ++facts.decodeErrors;
      if (k == 0) ++facts.videoFrames;
      else facts.audioSamples += frame->nb_samples;
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    for (int k = 0; k < 2; ++k)
      if (idx[k] >= 0 && pkt->stream_index == idx[k]) {
        // A refused packet counts as an error, but receive still runs to collect frames already
        // decoded.
        if (avcodec_send_packet(dec[k].get(), pkt.get()) < 0) ++facts.decodeErrors;
        receive(k);
      }
    av_packet_unref(pkt.get());
  }
  // A null packet flushes each open decoder so that delayed frames are counted too.
  for (int k = 0; k < 2; ++k)
    if (dec[k]) {
      avcodec_send_packet(dec[k].get(), nullptr);
      receive(k);
    }
  return facts;
}

// A 64-bit FNV-1a hash over the bytes of every packet of the best video stream, in file order.
// Files whose video packets hold the same bytes in the same order hash alike; no file or no video
// gives 0.
uint64_t videoPacketChecksum(const std::string& path) {
  std::string error;
  ff::InputContextPtr ic = openInput(path, error);
  if (!ic) return 0;
  const int vi = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) return 0;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  ff::PacketPtr pkt = ff::makePacket();
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == vi)
      for (int i = 0; i < pkt->size; ++i) hash = (hash ^ pkt->data[i]) * 1099511628211ull;
    av_packet_unref(pkt.get());
  }
  return hash;
}

// Decodes from the start and keeps the last picture at or before atUs, measured from the file's
// start time. At 25 fps, atUs 100'000 gives the picture at 80'000. The first picture is kept even
// when it is later than atUs.
DecodedPicture pictureAt(const std::string& path, int64_t atUs) {
  DecodedPicture result;
  ff::InputContextPtr ic = openInput(path, result.error);
  if (!ic) return result;
  const int vi = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) {
    result.error = "no video";
    return result;
  }
  const AVStream* st = ic->streams[vi];
  const int64_t startUs = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
  ff::CodecContextPtr dec(avcodec_alloc_context3(avcodec_find_decoder(st->codecpar->codec_id)));
  avcodec_parameters_to_context(dec.get(), st->codecpar);
  // The packet time base lets the decoder put best_effort_timestamp in stream ticks, which are
  // converted to microseconds below.
  dec->pkt_timebase = st->time_base;
  if (avcodec_open2(dec.get(), dec->codec, nullptr) < 0) {
    result.error = "cannot open decoder";
    return result;
  }
  ff::FramePtr frame = ff::makeFrame();
  ff::FramePtr chosen = ff::makeFrame();
  bool have = false, past = false;
  auto receive = [&] {
    while (!past && avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
      const int64_t ts = frame->best_effort_timestamp;
      const int64_t ptsUs = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q) - startUs;
      // The first picture past atUs ends the search without replacing the one kept.
      if (have && ptsUs > atUs) {
        past = true;
      } else {
        av_frame_unref(chosen.get());
        av_frame_move_ref(chosen.get(), frame.get());
        result.ptsUs = ptsUs;
        have = true;
      }
      av_frame_unref(frame.get());
    }
  };
  ff::PacketPtr pkt = ff::makePacket();
  while (!past && av_read_frame(ic.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == vi && avcodec_send_packet(dec.get(), pkt.get()) >= 0) receive();
    av_packet_unref(pkt.get());
  }
  // Pictures still inside the decoder are flushed when the file ended before one past atUs was
  // seen.
  if (!past && avcodec_send_packet(dec.get(), nullptr) >= 0) receive();
  if (!have) {
    result.error = "no picture";
    return result;
  }
  result.width = chosen->width;
  result.height = chosen->height;
  // Tightly packed BGRA, four bytes per pixel with a stride of width*4, filled by the conversion
  // below.
  result.bgra.assign(static_cast<size_t>(result.width) * result.height * 4, 0);
  ff::SwsContextPtr sws(sws_getContext(result.width, result.height, static_cast<AVPixelFormat>(chosen->format),
                                       result.width, result.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
                                       nullptr));
  uint8_t* dst[4] = {result.bgra.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {result.width * 4, 0, 0, 0};
  sws_scale(sws.get(), chosen->data, chosen->linesize, 0, result.height, dst, dstStride);
  return result;
}

// Reads back the bar number makeClip drew. Each of the ten bars is averaged on its green byte over
// the middle half of the rows. A mean of 192 or more sets that bit, 64 or less clears it, and
// anything between gives -1 as unreadable. Pictures under 10x2 or with an error also give -1.
int pictureNumber(const DecodedPicture& picture) {
  if (!picture.error.empty() || picture.width < 10 || picture.height < 2) return -1;
  int number = 0;
  for (int bit = 0; bit < 10; ++bit) {
    // The middle of the bar, away from the edges a lossy encoder blurs.
    const int x0 = picture.width * bit / 10 + picture.width / 40;
    const int x1 = picture.width * (bit + 1) / 10 - picture.width / 40;
    int64_t sum = 0, count = 0;
    for (int y = picture.height / 4; y < picture.height * 3 / 4; ++y)
      for (int x = x0; x < x1; ++x) {
        sum += picture.bgra[(static_cast<size_t>(y) * picture.width + x) * 4 + 1];
        ++count;
      }
    const int64_t mean = count ? sum / count : 0;
    if (mean > 64 && mean < 192) return -1;
    if (mean >= 192) number |= 1 << bit;
  }
  return number;
}

namespace {

// One sample of channel 0 as -1..1.
double sampleAt(const AVFrame* frame, int i) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int stride = av_sample_fmt_is_planar(format) ? 1 : frame->ch_layout.nb_channels;
  const uint8_t* data = frame->extended_data[0];
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return (data[i * stride] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(data)[i * stride] / 32768.0;
    case AV_SAMPLE_FMT_S32: return reinterpret_cast<const int32_t*>(data)[i * stride] / 2147483648.0;
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[i * stride];
    case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(data)[i * stride];
    default: return 0;
  }
}

}  // namespace

// Times of key-flagged packets of the best video stream, relative to the file's start time, in
// demux order. Packets with no pts are skipped, and failure gives an empty list.
std::vector<int64_t> keyFrameTimesUs(const std::string& path) {
  std::vector<int64_t> times;
  std::string error;
  ff::InputContextPtr ic = openInput(path, error);
  if (!ic) return times;
  const int vi = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) return times;
  const int64_t startUs = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
  ff::PacketPtr pkt = ff::makePacket();
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == vi && (pkt->flags & AV_PKT_FLAG_KEY) && pkt->pts != AV_NOPTS_VALUE)
      times.push_back(av_rescale_q(pkt->pts, ic->streams[vi]->time_base, AV_TIME_BASE_Q) - startUs);
    av_packet_unref(pkt.get());
  }
  return times;
}

// The time of the first channel-0 sample louder than 0.25, relative to the file's start, or -1 on
// failure or silence. A frame at 1 s with the sample at index 4800 of 48 kHz audio gives
// 1'100'000.
int64_t firstSoundUs(const std::string& path) {
  std::string error;
  ff::InputContextPtr ic = openInput(path, error);
  if (!ic) return -1;
  const int ai = av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (ai < 0) return -1;
  const AVStream* st = ic->streams[ai];
  const int64_t startUs = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
  ff::CodecContextPtr dec(avcodec_alloc_context3(avcodec_find_decoder(st->codecpar->codec_id)));
  avcodec_parameters_to_context(dec.get(), st->codecpar);
  dec->pkt_timebase = st->time_base;
  if (avcodec_open2(dec.get(), dec->codec, nullptr) < 0) return -1;
  ff::FramePtr frame = ff::makeFrame();
  ff::PacketPtr pkt = ff::makePacket();
  int64_t found = -1;
  auto receive = [&] {
    while (found < 0 && avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
      for (int i = 0; i < frame->nb_samples && found < 0; ++i)
        if (std::abs(sampleAt(frame.get(), i)) > 0.25) {
          const int64_t frameUs = av_rescale_q(frame->best_effort_timestamp, st->time_base, AV_TIME_BASE_Q) - startUs;
          found = frameUs + av_rescale(i, AV_TIME_BASE, frame->sample_rate);
        }
      av_frame_unref(frame.get());
    }
  };
  while (found < 0 && av_read_frame(ic.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == ai && avcodec_send_packet(dec.get(), pkt.get()) >= 0) receive();
    av_packet_unref(pkt.get());
  }
  if (found < 0 && avcodec_send_packet(dec.get(), nullptr) >= 0) receive();
  return found;
}

// Copies p and rewrites its pixels with width and height swapped; the buffer size is unchanged.
// Turning clockwise, output row r, column c takes input row height-1-c, column r, so the
// bottom-left pixel moves to the top-left. The other way, the top-right pixel moves there.
DecodedPicture quarterTurned(const DecodedPicture& p, bool clockwise) {
  DecodedPicture t = p;
  t.width = p.height;
  t.height = p.width;
  for (int r = 0; r < t.height; ++r)
    for (int c = 0; c < t.width; ++c) {
      const size_t from = clockwise ? size_t(p.height - 1 - c) * p.width + r : size_t(c) * p.width + (p.width - 1 - r);
      for (int k = 0; k < 4; ++k) t.bgra[(size_t(r) * t.width + c) * 4 + k] = p.bgra[from * 4 + k];
    }
  return t;
}

}  // namespace vantoro::testmedia
