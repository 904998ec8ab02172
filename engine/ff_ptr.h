#pragma once
// Owning pointers for every FFmpeg object the engine creates. Each deleter is
// declared here once, so no code path frees an FFmpeg object by hand.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace vantoro::ff {

struct InputContextDeleter {
  void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
// Output contexts own their AVIOContext only while it is open; closing it is
// the transcoder's job, because the result of closing must be checked. It is
// closed the way it was opened (the context's io_close2 knows).
struct OutputContextDeleter {
  void operator()(AVFormatContext* ctx) const {
    if (ctx && ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) {
      AVIOContext* pb = ctx->pb;
      ctx->pb = nullptr;
      if (ctx->io_close2) ctx->io_close2(ctx, pb);
      else avio_close(pb);
    }
    avformat_free_context(ctx);
  }
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FilterGraphDeleter {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FilterInOutDeleter {
  void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};
struct SwsContextDeleter {
  void operator()(SwsContext* ctx) const { sws_freeContext(ctx); }
};
// Frees what a decoded subtitle holds, not the AVSubtitle itself.
struct SubtitleContentsDeleter {
  void operator()(AVSubtitle* sub) const { avsubtitle_free(sub); }
};
struct BufferRefDeleter {
  void operator()(AVBufferRef* ref) const { av_buffer_unref(&ref); }
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SubtitleContentsPtr = std::unique_ptr<AVSubtitle, SubtitleContentsDeleter>;
using BufferRefPtr = std::unique_ptr<AVBufferRef, BufferRefDeleter>;  // hardware devices and frame pools

// FFmpeg fills dictionaries through AVDictionary**, which a unique_ptr cannot
// hand out; this owner can.
class DictPtr {
 public:
  DictPtr() = default;
  ~DictPtr() { av_dict_free(&m_dict); }
  DictPtr(const DictPtr&) = delete;
  DictPtr& operator=(const DictPtr&) = delete;
  AVDictionary** ref() { return &m_dict; }
  AVDictionary* get() const { return m_dict; }

 private:
  AVDictionary* m_dict = nullptr;
};

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

// Parses chain into graph between `from` (its input "in") and `to` (its
// output "out"), without configuring the graph; FFmpeg's error code, or >= 0.
inline int linkChain(AVFilterGraph* graph, AVFilterContext* from, AVFilterContext* to, const char* chain) {
  FilterInOutPtr outputs(avfilter_inout_alloc());
  FilterInOutPtr inputs(avfilter_inout_alloc());
  if (!outputs || !inputs) return AVERROR(ENOMEM);
  outputs->name = av_strdup("in");
  outputs->filter_ctx = from;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = to;
  AVFilterInOut* outRaw = outputs.release();
  AVFilterInOut* inRaw = inputs.release();
  const int ret = avfilter_graph_parse_ptr(graph, chain, &inRaw, &outRaw, nullptr);
  outputs.reset(outRaw);
  inputs.reset(inRaw);
  return ret;
}

}  // namespace vantoro::ff
