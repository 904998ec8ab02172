#include "output_check.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fd_io.h"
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

// An input context reading through fd, and the I/O it reads with (which
// closing the context leaves open).
struct ReadBack {
  ff::InputContextPtr ic;
  AVIOContext* io = nullptr;
  ~ReadBack() {
    ic.reset();
    closeFdIo(&io);
  }
};

int openInput(ReadBack& back, int fd, const AVInputFormat* reader, const AVIOInterruptCB& interrupt) {
  back.ic.reset();
  closeFdIo(&back.io);
  back.io = openFdIo(fd, false);
  if (!back.io) return AVERROR(ENOMEM);
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return AVERROR(ENOMEM);
  raw->interrupt_callback = interrupt;
  raw->pb = back.io;
  const int ret = avformat_open_input(&raw, "", reader, nullptr);
  if (ret >= 0) back.ic.reset(raw);
  return ret;
}

// A picture or sound of a stream, decoded to learn that its packets hold
// what its decoder takes.
struct FirstFrame {
  int index = -1;
  std::string name;
  ff::CodecContextPtr decoder;
  bool decoded = false;
};

bool receiveOne(FirstFrame& f, AVFrame* frame) {
  if (avcodec_receive_frame(f.decoder.get(), frame) < 0) return false;
  av_frame_unref(frame);
  f.decoded = true;
  return true;
}

// Reads the file from its start until each stream has given a first frame,
// as a player does before it shows anything; the name of one that gives
// none (its packets are no data its decoder takes), else nullptr.
const std::string* firstFramesDecode(AVFormatContext* ic, std::vector<FirstFrame>& firsts) {
  // Enough for any usual delay of a first frame; a stream still silent by
  // then is taken as decoding (the check is for data that never decodes).
  constexpr int kMostPackets = 3000;
  constexpr int64_t kMostBytes = 256 << 20;
  ff::PacketPtr pkt = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
  const auto pending = [&] {
    return std::any_of(firsts.begin(), firsts.end(), [](const FirstFrame& f) { return !f.decoded; });
  };
  int64_t bytes = 0;
  bool ended = false;
  for (int read = 0; read < kMostPackets && bytes < kMostBytes && pending(); ++read) {
    const int ret = av_read_frame(ic, pkt.get());
    if (ret == AVERROR(EAGAIN)) continue;
    if (ret < 0) {
      ended = true;
      break;
    }
    bytes += pkt->size;
    for (FirstFrame& f : firsts)
      if (f.index == pkt->stream_index && !f.decoded && avcodec_send_packet(f.decoder.get(), pkt.get()) >= 0)
        receiveOne(f, frame.get());
    av_packet_unref(pkt.get());
  }
  if (!ended && pending()) return nullptr;  // not read to its end: no verdict
  for (FirstFrame& f : firsts) {
    if (f.decoded) continue;
    avcodec_send_packet(f.decoder.get(), nullptr);
    if (!receiveOne(f, frame.get())) return &f.name;
  }
  return nullptr;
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

ReadBackCheck checkReadsBack(int fd, const AVInputFormat* reader, const std::vector<WrittenStream>& written,
                             const AVIOInterruptCB& interrupt) {
  ReadBackCheck check;
  ReadBack back;
  int ret = openInput(back, fd, reader, interrupt);
  // A reader by the writer's name that cannot take the file leaves it to what
  // its first bytes say.
  if (ret < 0 && reader && ret != AVERROR_EXIT) ret = openInput(back, fd, nullptr, interrupt);
  if (ret < 0) return {"无法再次打开（" + errorText(ret) + "）", ret};
  // What a player reads before it starts: enough to know each stream.
  ret = avformat_find_stream_info(back.ic.get(), nullptr);
  if (ret < 0) return {"无法读出其中的流（" + errorText(ret) + "）", ret};

  std::vector<bool> matched(back.ic->nb_streams, false);
  std::vector<FirstFrame> firsts;
  for (const WrittenStream& w : written) {
    const char* name = avcodec_get_name(w.codec);
    AVStream* found = nullptr;
    for (unsigned i = 0; i < back.ic->nb_streams && !found; ++i) {
      const AVCodecParameters* par = back.ic->streams[i]->codecpar;
      if (!matched[i] && par->codec_type == w.type && readBackName(par->codec_id) == readBackName(w.codec)) {
        matched[i] = true;
        found = back.ic->streams[i];
      }
    }
    if (!found) return {std::string("其中没有写入的 ") + name + " 流"};
    const AVCodec* decoder = avcodec_find_decoder(found->codecpar->codec_id);
    if (!decoder) return {std::string("没有解码器能读取其中的 ") + name + " 流"};
    ff::CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context) return {"内存不足", AVERROR(ENOMEM)};
    ret = avcodec_parameters_to_context(context.get(), found->codecpar);
    if (ret >= 0) {
      context->pkt_timebase = found->time_base;
      ret = avcodec_open2(context.get(), decoder, nullptr);
    }
    if (ret < 0) return {std::string("其中的 ") + name + " 流无法解码（" + errorText(ret) + "）", ret};
    if (w.type == AVMEDIA_TYPE_VIDEO || w.type == AVMEDIA_TYPE_AUDIO)
      firsts.push_back({found->index, name, std::move(context)});
  }
  if (const std::string* undecoded = firstFramesDecode(back.ic.get(), firsts)) {
    check.problem = "其中的 " + *undecoded + " 流没有一处能解码";
    check.undecodable = true;
  }
  return check;
}

}  // namespace vantoro::engine
