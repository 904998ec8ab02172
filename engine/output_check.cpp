#include "output_check.h"

#include <cstring>
#include <utility>

#include "ff_ptr.h"
#include "file_util.h"

namespace vantoro::engine {
namespace {

// Codecs a reader may name otherwise than the writer did: MP4 has one word
// for every MPEG audio layer, a program stream one for both MPEG video
// versions, Matroska one for SSA and ASS and one for plain text and SubRip.
AVCodecID readBackName(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
      return AV_CODEC_ID_MP3;
    case AV_CODEC_ID_MPEG1VIDEO:
      return AV_CODEC_ID_MPEG2VIDEO;
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_H263I:
      return AV_CODEC_ID_H263;
    case AV_CODEC_ID_SSA:
      return AV_CODEC_ID_ASS;
    case AV_CODEC_ID_TEXT:
      return AV_CODEC_ID_SUBRIP;
    default:
      return id;
  }
}

int openInput(ff::InputContextPtr& ic, const std::string& path, const AVInputFormat* reader,
              const AVIOInterruptCB& interrupt) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return AVERROR(ENOMEM);
  raw->interrupt_callback = interrupt;
  const int ret = avformat_open_input(&raw, fileUrl(path).c_str(), reader, nullptr);
  if (ret >= 0) ic.reset(raw);
  return ret;
}

}  // namespace

const AVInputFormat* readerOf(const AVOutputFormat* writer) {
  // Writers whose reader goes by another name.
  static const std::pair<const char*, const char*> kReaders[] = {
      {"ipod", "mov"},  {"psp", "mov"},  {"ismv", "mov"}, {"f4v", "mov"},  {"vob", "mpeg"}, {"dvd", "mpeg"},
      {"svcd", "mpeg"}, {"vcd", "mpeg"}, {"mp2", "mp3"},  {"adts", "aac"}, {"opus", "ogg"}, {"oga", "ogg"},
  };
  for (const auto& [written, read] : kReaders)
    if (std::strcmp(writer->name, written) == 0) return av_find_input_format(read);
  return av_find_input_format(writer->name);
}

ReadBackCheck checkReadsBack(const std::string& path, const AVInputFormat* reader,
                             const std::vector<WrittenStream>& written, const AVIOInterruptCB& interrupt) {
  ReadBackCheck check;
  ff::InputContextPtr ic;
  int ret = openInput(ic, path, reader, interrupt);
  // A reader by the writer's name that cannot take the file leaves it to what
  // its first bytes say.
  if (ret < 0 && reader && ret != AVERROR_EXIT) ret = openInput(ic, path, nullptr, interrupt);
  if (ret < 0) return {"the file written cannot be opened again (" + errorText(ret) + ")", ret};
  // What a player reads before it starts: enough to know each stream.
  ret = avformat_find_stream_info(ic.get(), nullptr);
  if (ret < 0) return {"the streams of the file written cannot be read (" + errorText(ret) + ")", ret};

  std::vector<bool> matched(ic->nb_streams, false);
  for (const WrittenStream& w : written) {
    const char* name = avcodec_get_name(w.codec);
    AVStream* found = nullptr;
    for (unsigned i = 0; i < ic->nb_streams && !found; ++i) {
      const AVCodecParameters* par = ic->streams[i]->codecpar;
      if (!matched[i] && par->codec_type == w.type && readBackName(par->codec_id) == readBackName(w.codec)) {
        matched[i] = true;
        found = ic->streams[i];
      }
    }
    if (!found) return {std::string("the file written holds no ") + name + " stream where one was written"};
    const AVCodec* decoder = avcodec_find_decoder(found->codecpar->codec_id);
    if (!decoder) return {std::string("no decoder reads the ") + name + " stream of the file written"};
    ff::CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context) return {"out of memory", AVERROR(ENOMEM)};
    ret = avcodec_parameters_to_context(context.get(), found->codecpar);
    if (ret >= 0) {
      context->pkt_timebase = found->time_base;
      ret = avcodec_open2(context.get(), decoder, nullptr);
    }
    if (ret < 0)
      return {std::string("the ") + name + " stream of the file written cannot be decoded (" + errorText(ret) + ")",
              ret};
  }
  return check;
}

}  // namespace vantoro::engine
