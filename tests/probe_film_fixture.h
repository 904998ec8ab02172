#pragma once
// A film as people own them, for the probe's tests: two audio tracks with
// languages and titles, two SubRip subtitle tracks, chapters and file tags.
// Made from a generated clip by copying its packets into a new file, so no
// sample file is needed. Header only: the engine's and the command line's
// tests both use it.

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ff_ptr.h"
#include "media_fixtures.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vantoro::probetest {

struct FilmTrack {
  std::string language;  // "" leaves the stream without one
  std::string title;
  int disposition = 0;
};

struct FilmChapter {
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::string title;
};

struct FilmSpec {
  double seconds = 2;
  std::vector<FilmTrack> audio{{"eng", "English", AV_DISPOSITION_DEFAULT}, {"chi", "国语", 0}};
  std::vector<FilmTrack> subtitles{{"chi", "简体中文", AV_DISPOSITION_DEFAULT}, {"eng", "", AV_DISPOSITION_FORCED}};
  std::vector<FilmChapter> chapters{{0, 1000, "开头"}, {1000, 2000, "结尾"}};
  std::vector<std::pair<std::string, std::string>> tags{{"title", "测试影片"}, {"artist", "某导演"}};
  bool video = true;
  bool cover = false;        // a small PNG as the file's cover picture
  std::string audioEncoder;  // as ClipSpec has it
};

// One PNG picture of a flat colour, as a cover.
inline ff::PacketPtr coverPicture() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return nullptr;
  ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
  enc->width = 16;
  enc->height = 16;
  enc->pix_fmt = AV_PIX_FMT_RGB24;
  enc->time_base = AVRational{1, 25};
  if (avcodec_open2(enc.get(), codec, nullptr) < 0) return nullptr;
  ff::FramePtr frame(av_frame_alloc());
  frame->width = 16;
  frame->height = 16;
  frame->format = AV_PIX_FMT_RGB24;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x)
      frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x % 3 == 0 ? 200 : 40);
  ff::PacketPtr pkt = ff::makePacket();
  if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_receive_packet(enc.get(), pkt.get()) < 0)
    return nullptr;
  return pkt;
}

// Writes the film to path (container from the extension; .mkv takes all of
// it). Returns empty on success, else what failed.
inline std::string makeFilm(const std::string& path, const FilmSpec& film = {}) {
  testmedia::ClipSpec clip;
  clip.width = 160;
  clip.height = 120;
  clip.seconds = film.seconds;
  clip.audioStreams = std::max<int>(1, static_cast<int>(film.audio.size()));
  clip.subtitles = !film.subtitles.empty();
  clip.video = film.video;
  clip.audioEncoder = film.audioEncoder;
  const std::string source = path + ".source.mkv";
  if (std::string err = testmedia::makeClip(source, clip); !err.empty()) return err;
  struct RemoveSource {
    std::string path;
    ~RemoveSource() { std::remove(path.c_str()); }
  } removeSource{source};

  AVFormatContext* rawIn = nullptr;
  if (avformat_open_input(&rawIn, ("file:" + source).c_str(), nullptr, nullptr) < 0) return "open " + source;
  ff::InputContextPtr in(rawIn);
  if (avformat_find_stream_info(in.get(), nullptr) < 0) return "streams of " + source;
  AVFormatContext* rawOut = nullptr;
  if (avformat_alloc_output_context2(&rawOut, nullptr, nullptr, path.c_str()) < 0) return "no container for " + path;
  ff::OutputContextPtr out(rawOut);

  // Each input stream goes to these output streams: a subtitle stream to one
  // per subtitle track wanted.
  std::vector<std::vector<AVStream*>> targets(in->nb_streams);
  size_t audioSeen = 0;
  const auto describe = [](AVStream* st, const FilmTrack& track) {
    if (!track.language.empty()) av_dict_set(&st->metadata, "language", track.language.c_str(), 0);
    if (!track.title.empty()) av_dict_set(&st->metadata, "title", track.title.c_str(), 0);
    st->disposition = track.disposition;
  };
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVCodecParameters* par = in->streams[i]->codecpar;
    const size_t copies = par->codec_type == AVMEDIA_TYPE_SUBTITLE ? film.subtitles.size() : 1;
    for (size_t c = 0; c < copies; ++c) {
      AVStream* st = avformat_new_stream(out.get(), nullptr);
      if (!st || avcodec_parameters_copy(st->codecpar, par) < 0) return "stream";
      st->codecpar->codec_tag = 0;
      st->time_base = in->streams[i]->time_base;
      if (par->codec_type == AVMEDIA_TYPE_AUDIO && audioSeen < film.audio.size()) describe(st, film.audio[audioSeen++]);
      if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) describe(st, film.subtitles[c]);
      targets[i].push_back(st);
    }
  }
  ff::PacketPtr cover;
  AVStream* coverStream = nullptr;
  if (film.cover) {
    cover = coverPicture();
    coverStream = cover ? avformat_new_stream(out.get(), nullptr) : nullptr;
    if (!coverStream) return "cover";
    coverStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    coverStream->codecpar->codec_id = AV_CODEC_ID_PNG;
    coverStream->codecpar->width = 16;
    coverStream->codecpar->height = 16;
    coverStream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    coverStream->time_base = AVRational{1, 90000};
  }
  for (const auto& [key, value] : film.tags) av_dict_set(&out->metadata, key.c_str(), value.c_str(), 0);
  // As the ffmpeg command line copies chapters: the context frees them.
  for (size_t i = 0; i < film.chapters.size(); ++i) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter || av_dynarray_add_nofree(&out->chapters, reinterpret_cast<int*>(&out->nb_chapters), chapter) < 0) {
      av_free(chapter);
      return "chapter";
    }
    chapter->id = static_cast<int64_t>(i + 1);
    chapter->time_base = AVRational{1, 1000};
    chapter->start = film.chapters[i].startMs;
    chapter->end = film.chapters[i].endMs;
    if (!film.chapters[i].title.empty()) av_dict_set(&chapter->metadata, "title", film.chapters[i].title.c_str(), 0);
  }
  if (avio_open(&out->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + path;
  if (avformat_write_header(out.get(), nullptr) < 0) return "header";
  if (cover) {
    cover->stream_index = coverStream->index;
    cover->pts = cover->dts = 0;
    cover->flags |= AV_PKT_FLAG_KEY;
    if (av_interleaved_write_frame(out.get(), cover.get()) < 0) return "write cover";
  }
  ff::PacketPtr pkt = ff::makePacket();
  while (av_read_frame(in.get(), pkt.get()) >= 0) {
    const AVStream* from = in->streams[pkt->stream_index];
    for (AVStream* to : targets[pkt->stream_index]) {
      ff::PacketPtr copy(av_packet_clone(pkt.get()));
      av_packet_rescale_ts(copy.get(), from->time_base, to->time_base);
      copy->stream_index = to->index;
      copy->pos = -1;
      if (av_interleaved_write_frame(out.get(), copy.get()) < 0) return "write";
    }
    av_packet_unref(pkt.get());
  }
  if (av_write_trailer(out.get()) < 0) return "trailer";
  if (avio_closep(&out->pb) < 0) return "close";
  return {};
}

}  // namespace vantoro::probetest
