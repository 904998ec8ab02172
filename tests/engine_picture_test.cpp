// The picture on its way to the encoder: turned upright, in its true colours,
// HDR brought down to an 8-bit screen, and a subtitle drawn into it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "engine_test_util.h"
#include "ff_logger.h"
#include "ff_ptr.h"
#include "picture_chain.h"
#include "transcoder.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace vantoro::engine {
namespace {

using enginetest::copyInto;
using enginetest::ScratchDir;

// Runs one conversion on the calling thread with no hooks. The options arrive by value, so setting
// FileName leaves the caller's copy alone.
TaskOutcome convert(const std::string& input, const std::string& output, TOutputOptions options) {
  options.FileName = output;
  TInputOptions in;
  in.FileName = input;
  return convertFile(in, options, TaskHooks{});
}

// What the presets H.264高画质MP4视频 (4005) and the stream copies (4200/4201) give a task.
TOutputOptions h264Mp4() {
  TOutputOptions o;
  o.FileExt = ".mp4";
  o.VideoCodec = "libx264";
  o.VideoCodecOptions = "preset=medium:profile=high:pixel_format=yuv420p";
  o.AudioCodec = "aac";
  o.AudioVolume = 256;
  return o;
}

// Mean absolute difference of two pictures' pixels, or how many differ by
// more than `over`, in the rows from `fromRow` down.
struct PictureDiff {
  // Mean absolute difference over every compared channel byte: B, G and R.
  double mean = 0;
  // Pixels whose largest channel difference exceeds the threshold. With over at 64, deltas of 10,
  // 70 and 5 count as one.
  int64_t over = 0;
};
PictureDiff diff(const testmedia::DecodedPicture& a, const testmedia::DecodedPicture& b, int fromRow, int over = 64) {
  PictureDiff d;
  // Pictures of different sizes, or an empty first one, give a mean of 1e9 and the largest count,
  // so any "less than" check fails.
  if (a.width != b.width || a.height != b.height || a.bgra.empty()) return {1e9, INT64_MAX};
  int64_t sum = 0, n = 0;
  for (int y = fromRow; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      int pixelMax = 0;
      for (int c = 0; c < 3; ++c) {
        // Byte c of pixel (x, y) in rows of width times 4 bytes. Since c runs from 0 to 2, the
        // alpha at offset 3 is never compared.
        const size_t i = (size_t(y) * a.width + x) * 4 + c;
        const int delta = std::abs(int(a.bgra[i]) - int(b.bgra[i]));
        sum += delta;
        ++n;
        pixelMax = std::max(pixelMax, delta);
      }
      d.over += pixelMax > over;
    }
  // The floor of 1 keeps the division defined when fromRow is at or past the last row.
  d.mean = double(sum) / std::max<int64_t>(1, n);
  return d;
}

TEST(PictureChain, TurnsAsTheDisplayMatrixSaysAndAddsNothingToOrdinaryPictures) {
  struct Case {
    const char* name;
    double rotation;  // av_display_rotation_set: clockwise degrees
    bool hflip;
    std::vector<std::string> filters;
    bool sideways;
  };
  // A flip together with a quarter turn collapses into one transpose: 90 degrees mirrored is
  // expected as cclock_flip, and 180 degrees as both flips.
  const Case cases[] = {
      {"none", 0, false, {}, false},
      {"phone held sideways", 90, false, {"transpose=dir=clock"}, true},
      {"the other way", -90, false, {"transpose=dir=cclock"}, true},
      {"upside down", 180, false, {"hflip", "vflip"}, false},
      {"mirrored", 0, true, {"hflip"}, false},
      {"sideways and mirrored", 90, true, {"transpose=dir=cclock_flip"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t m[9];
    av_display_rotation_set(m, c.rotation);
    // Lays the mirror onto the matrix that already holds the rotation.
    if (c.hflip) av_display_matrix_flip(m, 1, 0);
    const UprightTurn turn = uprightTurn(m);
    EXPECT_EQ(turn.filters, c.filters);
    EXPECT_EQ(turn.sideways, c.sideways);
  }
  // No display matrix means no turn at all.
  EXPECT_FALSE(uprightTurn(nullptr).any());

  // An ordinary picture goes to the scaler alone, untouched where nothing changes.
  const PictureSteps plain =
      pictureSteps(nullptr, AV_PIX_FMT_YUV420P, {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
                   AV_PIX_FMT_YUV420P);
  // An unchanged layout and range need no filter and no scaler options; the colour description
  // passes through as given.
  EXPECT_EQ(plain.beforeScale, "");
  EXPECT_EQ(plain.scaleOptions, "");
  EXPECT_EQ(plain.colour, (ColourDescription{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}));
  // An unspecified description stays unspecified rather than being filled in.
  EXPECT_EQ(pictureSteps(nullptr, AV_PIX_FMT_YUV420P, {}, AV_PIX_FMT_YUV420P).colour, ColourDescription{});
  // A JPEG-range picture into an ordinary layout is narrowed, and says so.
  const PictureSteps full = pictureSteps(nullptr, AV_PIX_FMT_YUVJ420P, {}, AV_PIX_FMT_YUV420P);
  // YUVJ420P is the full-range layout. Going to YUV420P, the scaler is told out_range=tv and the
  // output description says limited range.
  EXPECT_EQ(full.colour.range, AVCOL_RANGE_MPEG);
  EXPECT_NE(full.scaleOptions.find("out_range=tv"), std::string::npos);
  // HDR to a 10-bit encoder stays HDR.
  const ColourDescription pq{AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG};
  // 10-bit PQ into a 10-bit encoder gets no tone mapping and keeps the BT.2020 PQ description.
  const PictureSteps tenBit = pictureSteps(nullptr, AV_PIX_FMT_YUV420P10LE, pq, AV_PIX_FMT_YUV420P10LE);
  EXPECT_FALSE(tenBit.toneMapped);
  EXPECT_EQ(tenBit.colour, pq);
}

// A 3 x 2 grey picture numbered 0..5 row by row, put through the filters a
// conversion turns it with; its pixels read row by row, empty on failure.
std::vector<uint8_t> throughFilters(const std::vector<std::string>& filters) {
  // Filters are joined with commas. An empty list becomes null, FFmpeg's pass-through filter,
  // since the source must reach the sink through something.
  std::string chain;
  for (const std::string& f : filters) chain += (chain.empty() ? "" : ",") + f;
  if (chain.empty()) chain = "null";
  ff::FilterGraphPtr graph(avfilter_graph_alloc());
  AVFilterContext *src = nullptr, *sink = nullptr;
  // The source is described to match the frame built below: 3x2 grey, one picture.
  if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in",
                                   "video_size=3x2:pix_fmt=gray:time_base=1/25:pixel_aspect=1/1", nullptr,
                                   graph.get()) < 0 ||
      avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) < 0)
    return {};
  // A negative result is treated as failure, as is a graph that fails to configure.
  const int parsed = ff::linkChain(graph.get(), src, sink, chain.c_str());
  if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) return {};
  ff::FramePtr frame = ff::makeFrame();
  frame->format = AV_PIX_FMT_GRAY8;
  frame->width = 3;
  frame->height = 2;
  frame->pts = 0;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  // Pixel n sits at row n/3, column n%3, addressed through linesize because rows may be padded; n
  // = 4 lands at row 1, column 1.
  for (int n = 0; n < 6; ++n) frame->data[0][(n / 3) * frame->linesize[0] + n % 3] = n;
  // Sending the null frame ends the stream, so the sink can hand over the picture instead of
  // waiting for more.
  if (av_buffersrc_add_frame(src, frame.get()) < 0 || av_buffersrc_add_frame(src, nullptr) < 0) return {};
  ff::FramePtr out = ff::makeFrame();
  if (av_buffersink_get_frame(sink, out.get()) < 0) return {};
  std::vector<uint8_t> pixels;
  // Read by the output's own size, which a quarter turn makes 2 wide and 3 high.
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x) pixels.push_back(out->data[0][y * out->linesize[0] + x]);
  return pixels;
}

// A picture of 3 x 2 pixels numbered 0..5 row by row, turned as the display
// matrix says: the pixels land where the conversion's filters put them.
TEST(PictureChain, TurnsPixelsByQuarterTurnsAndFlips) {
  struct Case {
    const char* name;
    double rotation;  // av_display_rotation_set: clockwise degrees
    bool hflip, vflip;
    int width, height;  // upright
    std::vector<uint8_t> upright;
  };
  // Each row lists the upright pixels row by row. For 90 degrees the 2x3 result's rows are 3 0, 4
  // 1 and 5 2, so the source's first column, read bottom to top, becomes the first row.
  const Case cases[] = {
      {"none", 0, false, false, 3, 2, {0, 1, 2, 3, 4, 5}},
      {"phone held sideways", 90, false, false, 2, 3, {3, 0, 4, 1, 5, 2}},
      {"the other way", -90, false, false, 2, 3, {2, 5, 1, 4, 0, 3}},
      {"upside down", 180, false, false, 3, 2, {5, 4, 3, 2, 1, 0}},
      {"mirrored", 0, true, false, 3, 2, {2, 1, 0, 5, 4, 3}},
      {"upside down and mirrored", 0, false, true, 3, 2, {3, 4, 5, 0, 1, 2}},
      {"sideways and mirrored", 90, true, false, 2, 3, {0, 3, 1, 4, 2, 5}},
      {"the other way and mirrored", -90, true, false, 2, 3, {5, 2, 4, 1, 3, 0}},
      {"an odd angle is left as it is", 45, false, false, 3, 2, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t m[9];
    av_display_rotation_set(m, c.rotation);
    // Either flip is laid onto the rotation matrix; a vertical flip alone at 0 degrees is the
    // upside-down-and-mirrored case.
    if (c.hflip || c.vflip) av_display_matrix_flip(m, c.hflip, c.vflip);
    const UprightTurn turn = uprightTurn(m);
    int width = 3, height = 2;
    AVRational sar{1, 1};
    // Swaps width and height for a quarter turn. The sar is passed in too, though this test checks
    // only the size.
    turnSize(turn, width, height, sar);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // The 45-degree case turns nothing, so its filters are not run. For every other case the
    // filter chain and turnPixels must put the pixels in the same places.
    if (!turn.oddAngle) EXPECT_EQ(throughFilters(turn.filters), c.upright) << "not as a conversion turns it";
    // turnPixels is tried with 3-byte and 4-byte pixels, so moving a pixel must carry all of its
    // bytes together.
    for (int pixelBytes : {3, 4}) {
      SCOPED_TRACE(pixelBytes);
      // Rows padded as a scaler pads them; each pixel's bytes n, n+10, n+20, ...
      const int srcStride = 3 * pixelBytes + 5, dstStride = c.width * pixelBytes + 7;
      // The two fill bytes differ, so a write into the padding or a pixel never written shows up.
      std::vector<uint8_t> src(size_t(srcStride) * 2, 0xEE), dst(size_t(dstStride) * c.height, 0xDD);
      for (int n = 0; n < 6; ++n)
        for (int k = 0; k < pixelBytes; ++k) src[size_t(n / 3) * srcStride + (n % 3) * pixelBytes + k] = n + 10 * k;
      turnPixels(turn, src.data(), srcStride, 3, 2, pixelBytes, dst.data(), dstStride);
      std::vector<uint8_t> got;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const uint8_t* p = &dst[size_t(y) * dstStride + x * pixelBytes];
          for (int k = 1; k < pixelBytes; ++k) EXPECT_EQ(p[k], p[0] + 10 * k) << "a pixel's bytes came apart";
          got.push_back(p[0]);
        }
      EXPECT_EQ(got, c.upright);
      // The padding after each row is left alone.
      for (int y = 0; y < c.height; ++y) EXPECT_EQ(dst[size_t(y) * dstStride + c.width * pixelBytes], 0xDD);
    }
  }
}

// One rotated input is converted once and copied twice. The Case table fixes each output's size,
// stored rotation and warning count.
TEST(Picture, APortraitVideoComesOutUprightWhenConvertedAndKeepsItsTurnWhenCopied) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.videoEncoder = "libx264";
  clipSpec.audioEncoder = "aac";
  clipSpec.rotation = 90;  // recorded on a phone held upright
  const std::string input = enginetest::makeClipOrFail(dir / "portrait.mp4", clipSpec);
  const testmedia::MediaFacts in = testmedia::readBack(input);
  // Only the size of the reported rotation is required here; its sign decides the direction of the
  // turn below.
  ASSERT_EQ(std::abs(in.rotation), 90);  // counter-clockwise, as players read it

  enginetest::LogCapture lines;
  struct Case {
    const char* name;
    TOutputOptions options;
    const char* out;
    int width, height, rotation;
    size_t rotationWarnings;
  };
  // Converting turns the pictures to 240x320 and stores no rotation. A copy into MP4 keeps 320x240
  // with the input's rotation, while a copy into MKV loses the rotation and warns once.
  const Case cases[] = {
      {"converted", h264Mp4(), "converted.mp4", 240, 320, 0, 0},
      {"copied into MP4", copyInto(".mp4"), "copied.mp4", 320, 240, in.rotation, 0},
      {"copied into MKV", copyInto(".mkv"), "copied.mkv", 320, 240, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TaskOutcome outcome = convert(input, dir / c.out, c.options);
    ASSERT_TRUE(outcome.finished) << outcome.message;
    const testmedia::MediaFacts f = testmedia::readBack(dir / c.out);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.rotation, c.rotation);
    // The warning is matched with the output's name in front, so each case counts only its own
    // line, although the capture spans all three conversions.
    EXPECT_EQ(lines.with(std::string(c.out) + "”：matroska 容器不能记录画面的旋转方向（90 度）").size(),
              c.rotationWarnings);
  }
  // The converted pictures are the stored ones turned as a player turns them.
  const testmedia::DecodedPicture stored = testmedia::pictureAt(input, 500'000);
  // Both pictures are taken 0.5 s into their files.
  const testmedia::DecodedPicture upright = testmedia::pictureAt(dir / "converted.mp4", 500'000);
  ASSERT_EQ(stored.error, "");
  ASSERT_EQ(upright.error, "");
  // A negative rotation means the stored pictures must be turned clockwise to stand upright.
  const bool clockwise = in.rotation < 0;
  // The correct direction must come within a mean of 6 and the opposite one must stay above 20, so
  // a turn the wrong way cannot pass.
  EXPECT_LT(diff(upright, testmedia::quarterTurned(stored, clockwise), 0).mean, 6.0);
  EXPECT_GT(diff(upright, testmedia::quarterTurned(stored, !clockwise), 0).mean, 20.0);
}

// The small pictures a conversion hands to the preview pane show a portrait
// video upright too: the stored pictures turned as a player turns them.
TEST(Picture, APortraitVideoIsPreviewedUprightWhileConverted) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.videoEncoder = "libx264";
  clipSpec.audio = false;
  clipSpec.rotation = 90;
  const std::string input = enginetest::makeClipOrFail(dir / "portrait.mp4", clipSpec);
  const testmedia::MediaFacts in = testmedia::readBack(input);
  ASSERT_EQ(std::abs(in.rotation), 90);

  std::vector<TPreviewFrame> frames;  // the worker is the calling thread
  TaskHooks hooks;
  // Always wanting a preview, so at least one picture should be delivered.
  hooks.previewWanted = [] { return true; };
  hooks.onPreview = [&](TPreviewFrame&& f) { frames.push_back(std::move(f)); };
  TInputOptions inOptions;
  inOptions.FileName = input;
  TOutputOptions outOptions = h264Mp4();
  outOptions.FileName = dir / "converted.mp4";
  const TaskOutcome outcome = convertFile(inOptions, outOptions, hooks);
  ASSERT_TRUE(outcome.finished) << outcome.message;
  ASSERT_FALSE(frames.empty());
  const TPreviewFrame& f = frames.front();
  // The first preview is already upright: 240 wide, 320 high, packed at 3 bytes per pixel.
  ASSERT_EQ(f.Width, 240);
  ASSERT_EQ(f.Height, 320);
  ASSERT_EQ(f.Rgb.size(), size_t(240) * 320 * 3);

  // Read as BGRA, as the stored pictures are, to compare.
  testmedia::DecodedPicture shown;
  shown.width = f.Width;
  shown.height = f.Height;
  // Each RGB triple becomes B, G, R and an opaque alpha, the byte order that diff compares.
  for (size_t i = 0; i < f.Rgb.size(); i += 3)
    shown.bgra.insert(shown.bgra.end(), {f.Rgb[i + 2], f.Rgb[i + 1], f.Rgb[i], 255});
  // Taken at the position the preview reports, so both pictures show the same moment.
  const testmedia::DecodedPicture stored = testmedia::pictureAt(input, f.PositionUs);
  ASSERT_EQ(stored.error, "");
  const bool clockwise = in.rotation < 0;
  // The same two-sided check as the conversion test, with a tighter bound of 3 for the correct
  // turn.
  EXPECT_LT(diff(shown, testmedia::quarterTurned(stored, clockwise), 0).mean, 3.0);
  EXPECT_GT(diff(shown, testmedia::quarterTurned(stored, !clockwise), 0).mean, 20.0);
}

// Writes a second of test pattern in `format` with the colour description
// given, losslessly (FFV1 in Matroska): 10-bit PQ with BT.2020's colours is
// what an HDR10 film holds.
std::string makeDescribedClip(const std::string& path, AVPixelFormat format, const ColourDescription& colour) {
  // Returns an empty string on success, or else a word naming the step that failed. The testsrc
  // chain feeds the sink, whose frames are encoded to FFV1 with the given colour fields.
  ff::FilterGraphPtr graph(avfilter_graph_alloc());
  AVFilterContext* sink = nullptr;
  if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) < 0)
    return "sink";
  // The chain's open output is named out and tied to the sink, so parsing links testsrc and format
  // straight into it.
  AVFilterInOut* inputs = avfilter_inout_alloc();
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink;
  AVFilterInOut* outputs = nullptr;
  const int parsed = avfilter_graph_parse_ptr(
      graph.get(),
      ("testsrc=size=320x240:rate=25:duration=1,format=" + std::string(av_get_pix_fmt_name(format))).c_str(), &inputs,
      &outputs, nullptr);
  // Both lists are freed whether parsing worked or not.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) return "graph";
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "matroska", nullptr) < 0) return "container";
  ff::OutputContextPtr oc(raw);
  ff::CodecContextPtr enc(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_FFV1)));
  enc->width = 320;
  enc->height = 240;
  enc->pix_fmt = format;
  enc->time_base = {1, 25};
  // The colour fields are set on the encoder; avcodec_parameters_from_context carries them into
  // the stream's parameters below.
  enc->color_primaries = colour.primaries;
  enc->color_trc = colour.transfer;
  enc->colorspace = colour.matrix;
  enc->color_range = colour.range;
  if (avcodec_open2(enc.get(), enc->codec, nullptr) < 0) return "encoder";
  AVStream* st = avformat_new_stream(oc.get(), nullptr);
  avcodec_parameters_from_context(st->codecpar, enc.get());
  st->time_base = enc->time_base;
  // The file: prefix makes the path read as a local file, whatever characters the name holds.
  if (avio_open(&oc->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0) return "open";
  if (avformat_write_header(oc.get(), nullptr) < 0) return "header";
  ff::FramePtr frame = ff::makeFrame();
  ff::PacketPtr pkt = ff::makePacket();
  // When the sink yields no frame, more turns false and the null frame flushes the encoder. That
  // last pass drains the final packets before the loop ends.
  for (bool more = true; more;) {
    more = av_buffersink_get_frame(sink, frame.get()) >= 0;
    if (avcodec_send_frame(enc.get(), more ? frame.get() : nullptr) < 0) return "encode";
    av_frame_unref(frame.get());
    while (avcodec_receive_packet(enc.get(), pkt.get()) >= 0) {
      // Packets move from the encoder's 1/25 time base to the stream's, which the muxer may have
      // changed at write_header.
      av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(oc.get(), pkt.get()) < 0) return "write";
    }
  }
  // Failing either to write the trailer or to close the file reports "trailer".
  if (av_write_trailer(oc.get()) < 0 || avio_closep(&oc->pb) < 0) return "trailer";
  return {};
}

struct VideoColour {
  // Empty when the file was read; otherwise it names the step that failed.
  std::string error;
  ColourDescription colour;
  double meanLuma = 0;  // of every picture after `chain`, 0..255
};

VideoColour failed(std::string why) {
  VideoColour v;
  v.error = std::move(why);
  return v;
}

// Decodes path's video through chain (then to 8-bit grey) and averages the light.
VideoColour videoColour(const std::string& path, const std::string& chain) {
  VideoColour v;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0) return failed("open");
  ff::InputContextPtr ic(raw);
  if (avformat_find_stream_info(ic.get(), nullptr) < 0) return failed("streams");
  const int vi = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (vi < 0) return failed("no video");
  const AVStream* st = ic->streams[vi];
  // The description is taken from the stream's parameters as the file declares them, before any
  // decoding.
  v.colour = {st->codecpar->color_primaries, st->codecpar->color_trc, st->codecpar->color_space,
              st->codecpar->color_range};
  ff::CodecContextPtr dec(avcodec_alloc_context3(avcodec_find_decoder(st->codecpar->codec_id)));
  avcodec_parameters_to_context(dec.get(), st->codecpar);
  if (avcodec_open2(dec.get(), dec->codec, nullptr) < 0) return failed("decoder");
  ff::FilterGraphPtr graph(avfilter_graph_alloc());
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  char args[256];
  // The decoder's size and pixel format, given as a number, and the stream's time base describe
  // the source frames.
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", dec->width,
                dec->height, dec->pix_fmt, st->time_base.num, st->time_base.den);
  if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph.get()) < 0 ||
      avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) < 0)
    return failed("filters");
  // format=gray is appended so that the sums below read 8-bit luma, one byte per pixel.
  const int parsed = ff::linkChain(graph.get(), src, sink, (chain + ",format=gray").c_str());
  if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) return failed("graph " + chain);
  ff::PacketPtr pkt = ff::makePacket();
  ff::FramePtr frame = ff::makeFrame();
  double sum = 0;
  int64_t n = 0;
  int refused = 0;
  // Sums every pixel of every frame the sink holds and counts them. Each frame is unreferenced so
  // the next one can be received into the same frame.
  auto pull = [&] {
    while (av_buffersink_get_frame(sink, frame.get()) >= 0) {
      for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
      n += int64_t(frame->width) * frame->height;
      av_frame_unref(frame.get());
    }
  };
  auto drain = [&] {
    while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
      // A frame the graph refuses is counted, and any refusal fails the whole reading.
      if (av_buffersrc_add_frame(src, frame.get()) < 0) ++refused;
      pull();
    }
  };
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    // Packets of other streams never reach the decoder.
    if (pkt->stream_index == vi) avcodec_send_packet(dec.get(), pkt.get());
    av_packet_unref(pkt.get());
    drain();
  }
  avcodec_send_packet(dec.get(), nullptr);
  drain();
  // Ending the filter input lets the graph release pictures it still holds before the final pull.
  if (av_buffersrc_add_frame(src, nullptr) < 0) ++refused;
  pull();
  if (refused) return failed("filters refused " + std::to_string(refused) + " pictures");
  // No pictures gives 0 rather than a division by zero.
  v.meanLuma = n ? sum / n : 0;
  return v;
}

TEST(Picture, ColoursAreDescribedAsTheEncoderGetsThemAndHdrIsToneMappedForEightBits) {
  ScratchDir dir;
  const ColourDescription bt709{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
  ColourDescription bt709Full = bt709;
  bt709Full.range = AVCOL_RANGE_JPEG;
  const ColourDescription pq{AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG};
  const ColourDescription hlg{AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG};
  // The tone-mapping tail shared by the PQ and HLG references: linear light, float RGB, BT.709
  // primaries, the hable curve, then BT.709 limited-range yuv420p.
  const std::string toneMap =
      ":rin=tv:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
      "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
  struct Case {
    const char* name;
    AVPixelFormat format;
    ColourDescription in;
    ColourDescription out;
    std::string reference;  // the filters that make what the output should look like
  };
  // Every case expects a BT.709 limited-range output. The reference is the filter chain whose
  // result the output's brightness must match.
  const Case cases[] = {
      {"BT.709", AV_PIX_FMT_YUV420P, bt709, bt709, "null"},
      {"BT.709 in full range", AV_PIX_FMT_YUV420P, bt709Full, bt709, "scale=in_range=pc:out_range=tv"},
      {"PQ", AV_PIX_FMT_YUV420P10LE, pq, bt709, "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc" + toneMap},
      {"HLG", AV_PIX_FMT_YUV420P10LE, hlg, bt709, "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc" + toneMap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir / (std::string(c.name) + ".mkv");
    ASSERT_EQ(makeDescribedClip(input, c.format, c.in), "");
    const std::string converted = dir / (std::string(c.name) + ".mp4");
    const TaskOutcome outcome = convert(input, converted, h264Mp4());
    ASSERT_TRUE(outcome.finished) << outcome.message;
    const VideoColour out = videoColour(converted, "null");
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.colour, c.out);
    // As bright as the reference filters make it; HDR not as its signal
    // would look read as if it were BT.709, washed out.
    const VideoColour reference = videoColour(input, c.reference);
    ASSERT_EQ(reference.error, "");
    // The tolerance is 3% of the reference's mean luma: 3 for a mean of 100.
    EXPECT_NEAR(out.meanLuma, reference.meanLuma, reference.meanLuma * 0.03);
    // Only the 10-bit HDR inputs: read with no tone mapping, they differ from the reference by
    // over 20%, so the check above could not pass by leaving them untouched.
    if (c.format != AV_PIX_FMT_YUV420P) {
      const VideoColour washedOut = videoColour(input, "null");
      EXPECT_GT(std::fabs(washedOut.meanLuma - reference.meanLuma), reference.meanLuma * 0.2);
    }
  }
}

// A clip whose SubRip track shows "line N" from (N-1)/2 s for 0.4 s; its
// name holds what a filter description would take apart.
TEST(Picture, ABurntSubtitleIsDrawnWhereAndWhenItShowsAndFollowsThePart) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 3;
  clipSpec.subtitles = true;
  // The colon, quotes, brackets and semicolon are characters a filter description would split or
  // strip, so the burn must pass the name through intact.
  const std::string input = enginetest::makeClipOrFail(dir / "film: 'one', [two];.mkv", clipSpec);
  ASSERT_EQ(testmedia::readBack(input).subtitleStreams, 1);
  TOutputOptions burnt = h264Mp4();
  burnt.BurnSubtitle = 1;
  TOutputOptions part = h264Mp4();
  // Part times are in microseconds, and output times count from the part's start, so 0.05 s in the
  // part is 1.3 s in the input.
  part.TimeStart = 1'250'000;  // "line 3" shows at 1.0-1.4 s, "line 4" from 1.5 s
  part.TimeLength = 1'000'000;
  TOutputOptions burntPart = part;
  burntPart.BurnSubtitle = 1;
  // Copy options plus a burn; the checks below expect text drawn into these pictures.
  TOutputOptions copied = copyInto(".mp4");  // the pictures must be encoded to draw on them
  copied.BurnSubtitle = 1;
  struct Output {
    const char* name;
    TOutputOptions options;
  };
  const Output outputs[] = {{"plain.mp4", h264Mp4()},
                            {"burnt.mp4", burnt},
                            {"part.mp4", part},
                            {"burnt-part.mp4", burntPart},
                            {"copied.mp4", copied}};
  for (const Output& o : outputs) {
    const TaskOutcome outcome = convert(input, dir / o.name, o.options);
    ASSERT_TRUE(outcome.finished) << o.name << " " << outcome.message;
    // A burnt track is not kept as a track as well; without burning it is.
    EXPECT_EQ(testmedia::readBack(dir / o.name).subtitleStreams, o.options.BurnSubtitle > 0 ? 0 : 1) << o.name;
  }
  struct Check {
    const char* name;
    const char* with;
    const char* without;
    int64_t atUs;  // in the output
    bool text;
  };
  // Times are in the output. With lines at 0-0.4, 0.5-0.9, 1.0-1.4 and 1.5-1.9 s, both 0.45 s and
  // the part's 0.2 s (1.45 s in the input) fall between lines.
  const Check checks[] = {
      {"line 1", "burnt.mp4", "plain.mp4", 200'000, true},
      {"between the lines", "burnt.mp4", "plain.mp4", 450'000, false},
      {"line 2", "burnt.mp4", "plain.mp4", 700'000, true},
      {"line 2 onto copied pictures", "copied.mp4", "plain.mp4", 700'000, true},
      {"line 3 at the part's start", "burnt-part.mp4", "part.mp4", 50'000, true},
      {"between the lines of the part", "burnt-part.mp4", "part.mp4", 200'000, false},
      {"line 4 in the part", "burnt-part.mp4", "part.mp4", 400'000, true},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.name);
    const testmedia::DecodedPicture with = testmedia::pictureAt(dir / c.with, c.atUs);
    const testmedia::DecodedPicture without = testmedia::pictureAt(dir / c.without, c.atUs);
    ASSERT_EQ(with.error, "");
    // Subtitles are drawn at the bottom; above them the pictures are alike.
    const PictureDiff bottom = diff(with, without, with.height * 2 / 3);
    if (c.text)
      EXPECT_GT(bottom.over, 100);
    else
      EXPECT_LT(bottom.over, 20);
    // Differences above the bottom third (the whole-picture count minus the bottom count) must
    // stay under 20. The copied output is checked only at the bottom.
    if (std::string(c.with) != "copied.mp4") EXPECT_LT(diff(with, without, 0).over - bottom.over, 20);
  }
}

TEST(Picture, ASubtitleTheFileLacksCannotBeBurnt) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.subtitles = true;
  const std::string withOne = enginetest::makeClipOrFail(dir / "one.mkv", clipSpec);
  clipSpec.subtitles = false;
  const std::string withNone = enginetest::makeClipOrFail(dir / "none.mkv", clipSpec);
  struct Case {
    const std::string input;
    int number;
    const char* says;
  };
  // Numbers count from 1. Asking for the second subtitle of a file with one, or the first of a
  // file with none, fails with a message naming how many the file has.
  const Case cases[] = {
      {withOne, 2, "要烧录的第 2 个字幕不存在（文件中只有 1 个字幕）"},
      {withNone, 1, "要烧录的第 1 个字幕不存在（文件中没有字幕）"},
  };
  for (const Case& c : cases) {
    TOutputOptions o = h264Mp4();
    o.BurnSubtitle = c.number;
    const TaskOutcome outcome = convert(c.input, dir / "out.mp4", o);
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.kind, TFailureKind::Unsupported);
    EXPECT_EQ(outcome.message, c.says);
    // Only the two inputs remain in the directory, so a refused task leaves no partial output.
    EXPECT_EQ(dir.fileCount(), 2);  // nothing left behind
  }
}

}  // namespace
}  // namespace vantoro::engine
