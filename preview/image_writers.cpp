/*
 * Encodes an in-memory picture, whose rows hold B, G, R and an unused byte per pixel, into BMP,
 * JPEG, PNG or GIF bytes in a std::string, returning an empty string on success or an error text.
 * BMP is assembled by hand; JPEG and PNG run libjpeg and libpng with destinations that append to
 * the string and error handlers that longjmp back. GIF takes two steps: quantise turns the picture
 * into a 256-colour paletted frame through an FFmpeg filter graph, and encodeGif writes that frame
 * through the GIF encoder and muxer into a memory buffer.
 */
#include "image_writers.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
// Needs jpeglib.h first.
#include <jerror.h>

#include "ff_ptr.h"
#include "file_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace vantoro::preview {
namespace {

using engine::TRgbImage;

void putLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  putLe16(out, v & 0xffff);
  putLe16(out, v >> 16);
}

// ---- JPEG and PNG: the libraries report errors by longjmp, so these two
// functions keep nothing that needs a destructor between setjmp and the calls.

struct JpegError {
  // Must stay the first member: cinfo->err points at it, and jpegErrorExit casts that pointer back
  // to the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // libjpeg requires error_exit not to return; the jump lands in the setjmp branch of encodeJpeg.
  std::longjmp(err->jump, 1);
}

// The compressed bytes gather in a string, a block at a time.
struct JpegStringDestination {
  // First member for the same reason: cinfo->dest points here and the callbacks cast it back to
  // reach out and block.
  jpeg_destination_mgr mgr;
  std::string* out;
  JOCTET block[16384];
};

void jpegStartBlock(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegStringDestination*>(cinfo->dest);
  // Called by libjpeg at the start and after each full block: the whole 16384-byte block is free
  // again.
  dest->mgr.next_output_byte = dest->block;
  dest->mgr.free_in_buffer = sizeof dest->block;
}

void jpegAppend(j_compress_ptr cinfo, size_t length) {
  auto* dest = reinterpret_cast<JpegStringDestination*>(cinfo->dest);
  bool stored = true;
  try {
    dest->out->append(reinterpret_cast<const char*>(dest->block), length);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  // No exception may cross libjpeg: its own way out instead, once the
  // exception is over.
  if (!stored) {
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  }
}

boolean jpegBlockFull(j_compress_ptr cinfo) {
  // libjpeg calls this only when free_in_buffer has reached zero, so the whole block is full; TRUE
  // tells it space was made rather than to suspend.
  jpegAppend(cinfo, sizeof reinterpret_cast<JpegStringDestination*>(cinfo->dest)->block);
  jpegStartBlock(cinfo);
  return TRUE;
}

void jpegLastBlock(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegStringDestination*>(cinfo->dest);
  // Only the used part is kept: with 1000 bytes still free, 16384 - 1000 = 15384 bytes are
  // appended.
  jpegAppend(cinfo, sizeof dest->block - dest->mgr.free_in_buffer);
}

// Returns false with `message` filled when libjpeg failed.
bool encodeJpeg(const TRgbImage& image, std::string* out, char* message) {
  jpeg_compress_struct cinfo;
  JpegError err;
  JpegStringDestination dest;
  dest.mgr.init_destination = &jpegStartBlock;
  dest.mgr.empty_output_buffer = &jpegBlockFull;
  dest.mgr.term_destination = &jpegLastBlock;
  dest.out = out;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = &jpegErrorExit;
  err.message[0] = 0;
  // setjmp returns 0 on the way in; a libjpeg error jumps back here with 1, and what the calls
  // allocated is released by jpeg_destroy_compress.
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, JMSG_LENGTH_MAX);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  cinfo.dest = &dest.mgr;
  cinfo.image_width = static_cast<JDIMENSION>(image.Width);
  cinfo.image_height = static_cast<JDIMENSION>(image.Height);
  cinfo.input_components = 4;
  // This libjpeg-turbo colour space reads four bytes per pixel as B, G, R and an ignored byte, so
  // the rows need no repacking.
  cinfo.in_color_space = JCS_EXT_BGRX;
  // Must follow the in_color_space assignment, because the defaults are chosen from it.
  jpeg_set_defaults(&cinfo);  // YCbCr, three components, sequential (baseline) Huffman
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

struct PngError {
  char message[256];
};

void pngError(png_structp png, png_const_charp text) {
  auto* err = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(err->message, sizeof err->message, "%s", text);
  // Like libjpeg, libpng needs the error function not to return; this jumps to the setjmp in
  // encodePng.
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

void pngAppend(png_structp png, png_bytep data, size_t length) {
  bool stored = true;
  try {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");  // no exception may cross libpng
}
void pngFlush(png_structp) {}

bool encodePng(const TRgbImage& image, std::string* out, char* message, size_t messageSize) {
  // Zero-initialised so the message is empty when libpng fails without calling pngError.
  PngError err{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, &pngError, &pngWarning);
  // Without a write struct there is no error pointer to fill, so a fixed text names the library.
  if (!png) {
    std::snprintf(message, messageSize, "%s", "libpng");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // The && short-circuits: a missing info struct skips setjmp and reports err.message, still
  // empty. Later libpng errors return here with the text pngError stored.
  if (!info || setjmp(png_jmpbuf(png))) {
    std::snprintf(message, messageSize, "%s", err.message);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, &pngAppend, &pngFlush);
  // Eight bits per channel, three channels, no interlacing: each row is stored as 3 * Width bytes
  // after the transformations below.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_compression_level(png, 7);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  // The rows are B, G, R, X: libpng swaps to RGB and drops the fourth byte.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < image.Height; ++y) png_write_row(png, image.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- GIF through FFmpeg: palettegen picks the 256 colours, paletteuse maps the
// picture with Floyd-Steinberg dithering, the GIF encoder and muxer write it.

std::string quantise(const TRgbImage& image, ff::FramePtr& paletted) {
  ff::FilterGraphPtr graph(avfilter_graph_alloc());
  if (!graph) return "内存不足";
  char args[160];
  // The buffer source takes the picture's size and BGRA layout from these options, e.g.
  // video_size=640x480 for a 640 by 480 picture; the time base 1/25 matches the GIF encoder's.
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", image.Width,
                image.Height, static_cast<int>(AV_PIX_FMT_BGRA));
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph.get());
  if (ret >= 0)
    ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get());
  if (ret < 0) return "无法建立调色板滤镜：" + engine::errorText(ret);

  // split feeds the picture both to palettegen, which builds a palette from all its pixels, and to
  // paletteuse, which maps the same picture onto that palette.
  ret = ff::linkChain(graph.get(), src, sink,
                      "split[a][b];"
                      "[a]palettegen=max_colors=256:reserve_transparent=0:stats_mode=full[p];"
                      "[b][p]paletteuse=dither=floyd_steinberg:diff_mode=none");
  if (ret >= 0) ret = avfilter_graph_config(graph.get(), nullptr);
  if (ret < 0) return "无法建立调色板滤镜：" + engine::errorText(ret);

  ff::FramePtr frame = ff::makeFrame();
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = image.Width;
  frame->height = image.Height;
  frame->pts = 0;
  if ((ret = av_frame_get_buffer(frame.get(), 0)) < 0) return "内存不足：" + engine::errorText(ret);
  for (int y = 0; y < image.Height; ++y) {
    uint8_t* dst = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
    std::memcpy(dst, image.Row(y), static_cast<size_t>(image.Width) * 4);
    // The fourth byte of a source row is not alpha, so it is overwritten after the copy.
    for (int x = 0; x < image.Width; ++x) dst[x * 4 + 3] = 255;  // opaque: no pixel becomes transparent
  }
  // The nullptr frame marks end of stream: palettegen with stats_mode=full emits its palette only
  // then, so without it the sink would have no frame to give.
  if ((ret = av_buffersrc_add_frame(src, frame.get())) < 0 || (ret = av_buffersrc_add_frame(src, nullptr)) < 0)
    return "无法生成调色板：" + engine::errorText(ret);
  paletted = ff::makeFrame();
  // The one frame out of the graph is the paletted picture that encodeGif then encodes as PAL8.
  ret = av_buffersink_get_frame(sink, paletted.get());
  if (ret < 0) return "无法生成调色板：" + engine::errorText(ret);
  return {};
}

// The muxer writes into memory; whatever it holds when an early return
// leaves is freed here, before the context goes.
struct DynamicBufferOwner {
  AVFormatContext* out;
  ~DynamicBufferOwner() {
    if (!out->pb) return;
    uint8_t* data = nullptr;
    avio_close_dyn_buf(out->pb, &data);
    av_free(data);
    out->pb = nullptr;
  }
};

std::string encodeGif(const AVFrame* paletted, std::string& bytes) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
  if (!codec) return "缺少GIF编码器";
  ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
  if (!enc) return "内存不足";
  enc->width = paletted->width;
  enc->height = paletted->height;
  enc->pix_fmt = AV_PIX_FMT_PAL8;
  enc->time_base = {1, 25};
  int ret = avcodec_open2(enc.get(), codec, nullptr);
  if (ret < 0) return "无法打开GIF编码器：" + engine::errorText(ret);

  AVFormatContext* rawOut = nullptr;
  // No file name: the gif muxer is chosen by name, and the output goes to the memory buffer opened
  // below.
  ret = avformat_alloc_output_context2(&rawOut, nullptr, "gif", nullptr);
  if (ret < 0) return "无法建立GIF文件：" + engine::errorText(ret);
  ff::OutputContextPtr out(rawOut);
  AVStream* st = avformat_new_stream(out.get(), nullptr);
  if (!st) return "内存不足";
  st->time_base = enc->time_base;
  if ((ret = avcodec_parameters_from_context(st->codecpar, enc.get())) < 0)
    return "无法建立GIF文件：" + engine::errorText(ret);
  if ((ret = avio_open_dyn_buf(&out->pb)) < 0) return "内存不足：" + engine::errorText(ret);
  // Declared after out so it is destroyed first, closing the memory buffer while the context still
  // exists.
  const DynamicBufferOwner bufferOwner{out.get()};
  ff::DictPtr options;
  av_dict_set(options.ref(), "loop", "-1", 0);  // a still picture: no looping block
  if ((ret = avformat_write_header(out.get(), options.ref())) < 0) return "GIF编码失败：" + engine::errorText(ret);

  ff::PacketPtr packet = ff::makePacket();
  // Hands every packet the encoder has ready to the muxer; EAGAIN (more input needed) and EOF
  // (fully flushed) both end the loop without error.
  auto drain = [&]() -> int {
    for (;;) {
      int r = avcodec_receive_packet(enc.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
      packet->stream_index = st->index;
      if ((r = av_interleaved_write_frame(out.get(), packet.get())) < 0) return r;
    }
  };
  if ((ret = avcodec_send_frame(enc.get(), paletted)) < 0) return "GIF编码失败：" + engine::errorText(ret);
  if ((ret = drain()) < 0) return "GIF编码失败：" + engine::errorText(ret);
  // Sending nullptr puts the encoder into draining mode, so the second drain collects anything it
  // held back.
  if ((ret = avcodec_send_frame(enc.get(), nullptr)) < 0) return "GIF编码失败：" + engine::errorText(ret);
  if ((ret = drain()) < 0) return "GIF编码失败：" + engine::errorText(ret);
  if ((ret = av_write_trailer(out.get())) < 0) return "GIF编码失败：" + engine::errorText(ret);
  uint8_t* data = nullptr;
  const int size = avio_close_dyn_buf(out->pb, &data);
  // Cleared so the destructor of bufferOwner does not close the buffer a second time.
  out->pb = nullptr;
  if (!data) return "内存不足";
  bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  av_free(data);
  return {};
}

}  // namespace

std::string encodeBmp(const TRgbImage& image, std::string& bytes) {
  // Four bytes per pixel keep every row a multiple of four, so no row padding is needed: width 2
  // and height 3 give 8-byte rows, 24 pixel bytes and a 78-byte file.
  const uint32_t rowBytes = static_cast<uint32_t>(image.Width) * 4;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(image.Height);
  std::vector<uint8_t> header;
  header.reserve(54);
  header.push_back('B');
  header.push_back('M');
  putLe32(header, 54 + pixelBytes);  // file size
  putLe32(header, 0);                // reserved
  putLe32(header, 54);               // offset of the pixels
  putLe32(header, 40);               // BITMAPINFOHEADER
  putLe32(header, static_cast<uint32_t>(image.Width));
  putLe32(header, static_cast<uint32_t>(image.Height));  // positive: bottom-up rows
  putLe16(header, 1);                                    // planes
  putLe16(header, 32);                                   // bits per pixel
  putLe32(header, 0);                                    // BI_RGB
  putLe32(header, pixelBytes);
  putLe32(header, 3780);  // 96 dpi
  putLe32(header, 3780);
  putLe32(header, 0);
  putLe32(header, 0);

  bytes.clear();
  bytes.reserve(header.size() + pixelBytes);
  bytes.append(reinterpret_cast<const char*>(header.data()), header.size());
  // Rows go last to first to match the bottom-up order that the positive height declares.
  for (int y = image.Height - 1; y >= 0; --y) bytes.append(reinterpret_cast<const char*>(image.Row(y)), rowBytes);
  return {};
}

std::string encodeJpeg(const TRgbImage& image, std::string& bytes) {
  // Cleared first because the libjpeg destination only appends; after a failure the string may
  // hold a partial stream.
  bytes.clear();
  char message[JMSG_LENGTH_MAX] = {};
  if (!encodeJpeg(image, &bytes, message)) return std::string("JPEG编码失败：") + message;
  return {};
}

std::string encodePng(const TRgbImage& image, std::string& bytes) {
  bytes.clear();
  char message[256] = {};
  if (!encodePng(image, &bytes, message, sizeof message)) return std::string("PNG编码失败：") + message;
  return {};
}

std::string encodeGif(const TRgbImage& image, std::string& bytes) {
  ff::FramePtr paletted;
  // quantise leaves paletted holding the graph's output frame, which stays owned here while
  // encodeGif reads it.
  if (std::string error = quantise(image, paletted); !error.empty()) return error;
  return encodeGif(paletted.get(), bytes);
}

}  // namespace vantoro::preview
