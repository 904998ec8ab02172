// The later presets (H.265, AV1, VP9, H.264 by quality, lossless and Opus
// audio, stream copy, hardware encoders): how their options become a plan,
// and what their rows give when converted the way the window and the command
// line convert them (row -> records -> engine).

#ifdef VANTORO_HAVE_CATALOGUE

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "job_session.h"
#include "batch_run.h"
#include "catalogue.h"
#include "engine_test_util.h"
#include "ff_logger.h"
#include "ff_ptr.h"
#include "ffmpeg_engine.h"
#include "hardware_probe.h"
#include "output_plan.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;

// ---- plans ----

InputFacts facts(AVCodecID video, AVCodecID audio, int width = 320, int height = 240) {
  // Builds the input a plan is made for: 25 fps yuv420p video and 44100 Hz stereo s16 sound, with
  // each stream present exactly when its codec is not AV_CODEC_ID_NONE. The other fields are
  // filled either way, so an audio-only input still carries a 320x240 size.
  InputFacts in;
  in.hasVideo = video != AV_CODEC_ID_NONE;
  in.width = width;
  in.height = height;
  in.frameRate = {25, 1};
  in.pixelFormat = AV_PIX_FMT_YUV420P;
  in.videoCodec = video;
  in.hasAudio = audio != AV_CODEC_ID_NONE;
  in.sampleRate = 44100;
  in.channels = 2;
  in.sampleFormat = AV_SAMPLE_FMT_S16;
  in.audioCodec = audio;
  return in;
}

// Builds the options for one output; only the file name's extension differs between cases (a.mp4,
// a.mkv, a.mov), and AudioVolume is 256 in every option set built here.
TOutputOptions options(const std::string& name, const std::string& videoCodec, int quality = -1,
                       const std::string& codecOptions = "") {
  TOutputOptions o;
  o.FileName = "/tmp/out/" + name;
  o.VideoCodec = videoCodec;
  o.VideoQuality = quality;
  o.VideoCodecOptions = codecOptions;
  o.AudioVolume = 256;
  return o;
}

// Joins the plan's options as key=value pairs separated by ':' in list order, so
// {rc,vbr},{cq,23},{b,0} gives "rc=vbr:cq=23:b=0" and an empty list gives "". The expected strings
// therefore also pin the order in which the plan adds its options.
std::string optionText(const OptionList& list) {
  std::string text;
  for (const auto& [key, value] : list) text += (text.empty() ? "" : ":") + key + "=" + value;
  return text;
}

// A quality must land in each encoder's own option and clear the bitrate; an encoder without a
// quality mode keeps the bitrate and gets one warning instead.
TEST(FormatsPlan, QualityGoesToEachEncodersOwnOption) {
  struct Case {
    std::string encoder;
    std::string expectedOptions;  // "": the encoder has no quality mode; a warning says so
  };
  const Case cases[] = {
      {"libx264", "crf=23"},
      {"libx265", "crf=26"},
      {"libsvtav1", "crf=35"},
      {"libvpx-vp9", "crf=33:b=0"},
      {"h264_nvenc", "rc=vbr:cq=23:b=0"},
      {"hevc_qsv", "global_quality=26"},
      {"h264_vaapi", "qp=23"},
      {"mpeg4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    // The quality follows the encoder's scale: 26 for any name holding "265" or "hevc", 35 for
    // libsvtav1, 33 for libvpx-vp9, else 23. For example, hevc_qsv gets 26 and expects
    // global_quality=26, and h264_vaapi gets 23 and expects qp=23.
    const int quality = c.encoder.find("265") != std::string::npos || c.encoder.find("hevc") != std::string::npos ? 26
                        : c.encoder == "libsvtav1" ? 35
                        : c.encoder == "libvpx-vp9" ? 33
                                                     : 23;
    TOutputOptions o = options("a.mkv", c.encoder, quality);
    o.VideoBitrate = 1500000;  // a quality, when there is one, wins over a bitrate
    const EncodePlan p = makeEncodePlan(o, facts(AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2));
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(optionText(p.videoOptions), c.expectedOptions);
    // The bitrate survives only where no quality option was written: mpeg4 keeps 1500000, every
    // other case expects 0.
    EXPECT_EQ(p.videoBitrate, c.expectedOptions.empty() ? 1500000 : 0);
    // Exactly one of the two holds: either options were written or a warning explains why not.
    EXPECT_EQ(p.warnings.empty(), !c.expectedOptions.empty());
  }
}

// A pixel_format entry in the codec options is taken out of the option list and turned into the
// plan's own pixel format; what is wrong in it becomes a warning.
TEST(FormatsPlan, EncoderOptionsAndPixelFormat) {
  InputFacts in = facts(AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2);
  in.pixelFormat = AV_PIX_FMT_YUV444P;  // x264 would keep it: High 4:4:4, which phones do not play
  // A yuv444p input asked for yuv420p: the plan converts, and only preset=medium is left for the
  // encoder, with no warning.
  EncodePlan p = makeEncodePlan(options("a.mp4", "libx264", -1, "preset=medium:pixel_format=yuv420p"), in);
  EXPECT_EQ(p.pixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(optionText(p.videoOptions), "preset=medium");  // the engine makes the pixel format itself
  EXPECT_TRUE(p.warnings.empty());

  p = makeEncodePlan(options("a.mp4", "libx264"), in);
  EXPECT_EQ(p.pixelFormat, AV_PIX_FMT_YUV444P);  // without the option: as before

  // An asked-for format that libsvtav1 cannot take gives yuv420p and one warning rather than a
  // failed plan.
  p = makeEncodePlan(options("a.mkv", "libsvtav1", -1, "pixel_format=yuv444p"), in);
  EXPECT_EQ(p.pixelFormat, AV_PIX_FMT_YUV420P);  // SVT-AV1 takes only 4:2:0
  EXPECT_EQ(p.warnings.size(), 1u);

  // An unknown format name and a string with no key=value pair each give one warning; the second
  // leaves no video options at all.
  p = makeEncodePlan(options("a.mkv", "libx264", -1, "pixel_format=nonsense"), in);
  EXPECT_EQ(p.warnings.size(), 1u);
  p = makeEncodePlan(options("a.mkv", "libx264", -1, "no pairs here"), in);
  EXPECT_EQ(p.warnings.size(), 1u);
  EXPECT_TRUE(p.videoOptions.empty());

  // Format options travel separately from the codec options and reach formatOptions unchanged.
  TOutputOptions o = options("a.mp4", "libx264");
  o.FormatOptions = "movflags=+faststart";
  p = makeEncodePlan(o, in);
  EXPECT_EQ(optionText(p.formatOptions), "movflags=+faststart");
}

// For lossless encoders the sample format keeps the input's bit depth, in whatever layout the
// encoder takes: S32 into alac becomes S32P, S32P into flac becomes S32.
TEST(FormatsPlan, LosslessAudioKeepsTheInputsSamplePrecision) {
  struct Case {
    std::string file, encoder;
    AVSampleFormat input, expected;
  };
  const Case cases[] = {
      {"a.m4a", "alac", AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P},  // 24-bit sound: ALAC takes it planar
      {"a.m4a", "alac", AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P},
      {"a.flac", "flac", AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S32},
      {"a.flac", "flac", AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16},
      {"a.m4a", "alac", AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S32P},  // nothing alike: the encoder's first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder + " from " + av_get_sample_fmt_name(c.input));
    // No video codec, and DisableVideo below, so the plan is for sound alone and only the sample
    // format is checked.
    InputFacts in = facts(AV_CODEC_ID_NONE, AV_CODEC_ID_FLAC);
    in.sampleFormat = c.input;
    TOutputOptions o = options(c.file, "");
    o.AudioCodec = c.encoder;
    o.DisableVideo = true;
    const EncodePlan p = makeEncodePlan(o, in);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.sampleFormat, c.expected);
  }
}

// Sizes are first made even, then scaled up with the shape kept until both sides reach the
// encoder's minimum. For libsvtav1, 97x55 becomes 96x54, and 54 is raised to 64 by a factor of
// 64/54, so 96 becomes about 113.8, rounded to the even 114.
TEST(FormatsPlan, SmallPicturesAreEnlargedForEncodersThatRefuseThem) {
  struct Case {
    std::string encoder;
    int width, height;
    int expectWidth, expectHeight;
  };
  const Case cases[] = {
      {"libsvtav1", 97, 55, 114, 64},  // even first, then at least 64 on both sides, shape kept
      {"libsvtav1", 320, 240, 320, 240},
      {"libx265", 8, 8, 16, 16},
      {"libx265", 97, 55, 96, 54},
      {"libvpx-vp9", 33, 17, 32, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const EncodePlan p =
        makeEncodePlan(options("a.mkv", c.encoder), facts(AV_CODEC_ID_MPEG4, AV_CODEC_ID_NONE, c.width, c.height));
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.width, c.expectWidth);
    EXPECT_EQ(p.height, c.expectHeight);
  }
}

// Whether the plan's encoder opens for the plan's picture, as a task opens it.
bool encoderOpensForPlan(const EncodePlan& p) {
  ff::CodecContextPtr c(avcodec_alloc_context3(p.videoCodec));
  if (!c) return false;
  c->width = p.width;
  c->height = p.height;
  c->pix_fmt = p.pixelFormat;
  c->framerate = p.frameRate;
  // The time base is the inverse of the frame rate (25/1 gives 1/25), so pts 0 is the first
  // picture's time.
  c->time_base = av_inv_q(p.frameRate);
  c->thread_count = 1;
  ff::DictPtr opts;
  if (std::strcmp(p.videoCodec->name, "libsvtav1") == 0) av_dict_set(opts.ref(), "preset", "12", 0);
  if (std::strcmp(p.videoCodec->name, "libx265") == 0) av_dict_set(opts.ref(), "x265-params", "log-level=none", 0);
  // The dictionary is passed by address, so the encoder may take the entries it uses out of it.
  if (avcodec_open2(c.get(), p.videoCodec, opts.ref()) < 0) return false;
  // One picture and the end: SVT-AV1 lets go only of an encoder that had both.
  ff::FramePtr frame = ff::makeFrame();
  frame->width = p.width;
  frame->height = p.height;
  frame->format = p.pixelFormat;
  // An alignment of 0 lets FFmpeg choose the buffer alignment for the format.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
  // Fills each present plane, up to four, with 128. Planes after the first get half the rows,
  // rounded up, as 4:2:0 and NV12 chroma have: a height of 55 gives 28 chroma rows.
  for (int plane = 0; plane < 4 && frame->data[plane]; ++plane)
    std::memset(frame->data[plane], 128, size_t(frame->linesize[plane]) * (plane ? (p.height + 1) / 2 : p.height));
  frame->pts = 0;
  if (avcodec_send_frame(c.get(), frame.get()) < 0) return false;
  // A null frame starts draining; each packet is then received and dropped until the encoder
  // reports no more. The result of draining does not change the answer.
  avcodec_send_frame(c.get(), nullptr);
  ff::PacketPtr pkt = ff::makePacket();
  while (avcodec_receive_packet(c.get(), pkt.get()) >= 0) av_packet_unref(pkt.get());
  return true;
}

// Each plan must keep the encoder asked for, be even on both sides, open that encoder for real,
// and warn whenever its size differs from the input's.
TEST(FormatsPlan, PictureSizesStayWithinWhatEachEncoderTakes) {
  // A picture far too thin or too large for an encoder keeps as much of its
  // shape as the encoder's limits leave; whatever the input, the encoder
  // opens for the size planned.
  struct Case {
    std::string encoder;
    int width, height;
    int expectWidth, expectHeight;  // 0: only that the encoder opens
    std::string file = "a.mkv";
  };
  // An expected width of 0 (the wmv2 case) checks only that the encoder opens. For example,
  // libx264 at 30000x200 is capped to a width of 16384, and the height becomes 200 × 16384 / 30000
  // ≈ 109.2, made even to 110.
  const Case cases[] = {
      {"libx265", 8191, 2, 16384, 32},  // x265 takes no picture below 32 high beyond level 4.1's width
      {"libx265", 2, 8191, 32, 16384},
      {"libx265", 1, 1, 16, 16},
      {"libx265", 16384, 16, 16384, 32},
      {"libx265", 1921, 1081, 1920, 1080},
      {"libx265", 30000, 200, 16384, 110},
      {"libsvtav1", 8191, 2, 16384, 64},
      {"libsvtav1", 2, 8191, 64, 8704},  // SVT-AV1 takes pictures up to 8704 high
      {"libsvtav1", 1, 1, 64, 64},
      {"libsvtav1", 16384, 16, 16384, 64},
      {"libsvtav1", 1921, 1081, 1920, 1080},
      {"libx264", 8191, 2, 8190, 2},
      {"libx264", 1, 1, 2, 2},
      {"libx264", 30000, 200, 16384, 110},
      {"libx264", 200, 30000, 110, 16384},
      {"libvpx-vp9", 30000, 200, 16384, 110},
      {"libvpx-vp9", 1921, 1081, 1920, 1080},
      {"mpeg4", 16384, 16, 8190, 8},  // MPEG-4 part 2 writes its sizes in 13 bits
      {"mpeg4", 2, 8191, 2, 8190},
      {"libxvid", 16384, 16, 8190, 8},
      {"mpeg2video", 16384, 16, 16382, 16},
      {"mpeg2video", 8192, 2, 8190, 2},  // MPEG-2 cannot say a multiple of 4096
      {"mpeg2video", 2, 4096, 2, 4094},
      {"mpeg1video", 8191, 2, 4094, 2},
      {"mpeg1video", 1, 1, 2, 2},
      {"wmv2", 8191, 2, 0, 0, "a.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const EncodePlan p =
        makeEncodePlan(options(c.file, c.encoder), facts(AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_NONE, c.width, c.height));
    ASSERT_EQ(p.error, "");
    ASSERT_STREQ(p.videoCodec->name, c.encoder.c_str());
    if (c.expectWidth) {
      EXPECT_EQ(p.width, c.expectWidth);
      EXPECT_EQ(p.height, c.expectHeight);
    }
    EXPECT_EQ(p.width % 2, 0);
    EXPECT_EQ(p.height % 2, 0);
    EXPECT_TRUE(encoderOpensForPlan(p)) << p.width << "x" << p.height;
    // A size other than the input's is said.
    if (p.width != c.width || p.height != c.height) EXPECT_FALSE(p.warnings.empty());
  }
}

// Each stream is copied when the container can hold its codec (and, for raw pictures, its pixel
// layout); otherwise it is encoded with the container's usual encoder and a warning says so.
TEST(FormatsPlan, StreamCopyWhereTheContainerHoldsTheStreamElseItsUsualCodec) {
  struct Case {
    std::string file;
    AVCodecID video, audio;
    bool copyVideo, copyAudio;
    std::string videoEncoder, audioEncoder;  // when converted
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
  };
  const Case cases[] = {
      {"a.mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, true, true, "", ""},
      {"a.mp4", AV_CODEC_ID_HEVC, AV_CODEC_ID_OPUS, true, true, "", ""},
      {"a.mp4", AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_PCM_S16LE, false, false, "libx264", "aac"},
      {"a.mkv", AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_PCM_S16LE, true, true, "", ""},
      {"a.mkv", AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, false, false, "libx264", "aac"},
      // The MOV writer takes VP8, VP9, AV1, Opus, FLAC and TrueHD in MP4 only
      // (VP8 nowhere); MP4 takes FLAC and TrueHD only as an experiment.
      {"a.mov", AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS, false, false, "libx264", "aac"},
      {"a.mov", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, false, false, "libx264", "aac"},
      {"a.mov", AV_CODEC_ID_AV1, AV_CODEC_ID_FLAC, false, false, "libx264", "aac"},
      {"a.mov", AV_CODEC_ID_H264, AV_CODEC_ID_TRUEHD, true, false, "", "aac"},
      {"a.mp4", AV_CODEC_ID_VP9, AV_CODEC_ID_FLAC, true, false, "", "aac"},
      {"a.mp4", AV_CODEC_ID_AV1, AV_CODEC_ID_TRUEHD, true, false, "", "aac"},
      {"a.mov", AV_CODEC_ID_H263, AV_CODEC_ID_AMR_NB, true, true, "", ""},
      {"a.mkv", AV_CODEC_ID_AV1, AV_CODEC_ID_TRUEHD, true, true, "", ""},
      // Raw pictures: Matroska has no way to store them; MOV only in the
      // layouts it has a tag of its own for.
      {"a.mkv", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE, false, true, "libx264", ""},
      {"a.mov", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE, false, true, "libx264", ""},
      {"a.mov", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE, true, true, "", "", AV_PIX_FMT_BGR24},
      {"a.mov", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE, true, true, "", "", AV_PIX_FMT_UYVY422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + avcodec_get_name(c.video) + " " + av_get_pix_fmt_name(c.pixelFormat) + " " +
                 avcodec_get_name(c.audio));
    TOutputOptions o = options(c.file, "");
    // Copy is asked for both streams; the plan decides for each stream separately.
    o.CopyVideo = o.CopyAudio = true;
    InputFacts in = facts(c.video, c.audio);
    in.pixelFormat = c.pixelFormat;
    const EncodePlan p = makeEncodePlan(o, in);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.copyVideo, c.copyVideo);
    EXPECT_EQ(p.copyAudio, c.copyAudio);
    // The encoder is compared only when the plan chose one for the converted stream.
    if (!c.copyVideo && p.videoCodec) EXPECT_STREQ(p.videoCodec->name, c.videoEncoder.c_str());
    if (!c.copyAudio && p.audioCodec) EXPECT_STREQ(p.audioCodec->name, c.audioEncoder.c_str());
    // Each conversion is said in a log line.
    EXPECT_EQ(p.warnings.size(), size_t(!c.copyVideo) + size_t(!c.copyAudio));
    // Each warning carries the log's phrase for a codec the container cannot hold directly, the
    // same words the conversion tests search for.
    for (const std::string& w : p.warnings) EXPECT_NE(w.find("不能直接存放"), std::string::npos) << w;
  }
}

// A VAAPI plan needs its pictures uploaded to the device in NV12, and it names libx264 as the
// encoder to use when the hardware one fails.
TEST(FormatsPlan, HardwareEncodersHaveASoftwareFallback) {
  const InputFacts in = facts(AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2);
  EncodePlan p = makeEncodePlan(options("a.mp4", "h264_vaapi", 23), in);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.uploadDevice, AV_HWDEVICE_TYPE_VAAPI);  // VAAPI takes only pictures on its device
  EXPECT_EQ(p.pixelFormat, AV_PIX_FMT_NV12);
  ASSERT_NE(p.softwareFallback, nullptr);
  EXPECT_STREQ(p.softwareFallback->name, "libx264");

  // NVENC with a preset and a pixel format: the fallback options swap hevc_nvenc for libx265, keep
  // quality 26, and keep only the pixel_format entry. Re-planning them then gives crf=26.
  const TOutputOptions nvenc = options("a.mp4", "hevc_nvenc", 26, "preset=p4:pixel_format=yuv420p");
  p = makeEncodePlan(nvenc, in);
  EXPECT_EQ(p.uploadDevice, AV_HWDEVICE_TYPE_NONE);  // NVENC takes pictures from memory
  ASSERT_NE(p.softwareFallback, nullptr);
  const TOutputOptions fallback = softwareFallbackOptions(nvenc, p);
  EXPECT_EQ(fallback.VideoCodec, "libx265");
  EXPECT_EQ(fallback.VideoQuality, 26);  // the scales match: the same quality in software
  EXPECT_EQ(fallback.VideoCodecOptions, "pixel_format=yuv420p");  // "preset=p4" is NVENC's word
  p = makeEncodePlan(fallback, in);
  EXPECT_EQ(optionText(p.videoOptions), "crf=26");

  // A software encoder has no fallback, and asking for fallback options leaves its codec as it
  // was.
  p = makeEncodePlan(options("a.mp4", "libx264"), in);
  EXPECT_EQ(p.softwareFallback, nullptr);
  EXPECT_EQ(softwareFallbackOptions(options("a.mp4", "libx264"), p).VideoCodec, "libx264");
}

// ---- conversions through rows ----

// The engine's and FFmpeg's log lines of a batch.
class LogLines {
 public:
  // Sets the logger's level to llWarning and appends every line it reports. The mutex guards the
  // list between the logging callback and with().
  explicit LogLines(TFFLogger& logger) {
    logger.SetLogLevel(llWarning);
    logger.SetOnLog([this](uint32_t, TLogLevel, const std::string& line) {
      std::lock_guard lock(m_mutex);
      m_lines.push_back(line);
    });
  }
  // The lines that contain every one of the words.
  std::vector<std::string> with(std::initializer_list<std::string> words) {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> found;
    for (const std::string& line : m_lines)
      if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return line.find(w) != std::string::npos; }))
        found.push_back(line);
    return found;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// One file to convert with a preset number from the catalogue.
struct Job {
  std::string input;
  int preset = 0;
};

// Both vectors are indexed by row position, not by the engine's task index.
struct BatchResult {
  std::vector<std::string> outputs;  // per job
  std::vector<TTerminateInfo> ends;  // per job
};

// A preset's category code is its number divided by 100: 4005 → 40, 4100 → 41, 4300 → 43. Returns
// that category's index, or -1 when no category has the code.
int categoryIndexOf(int presetNumber) {
  for (const Category& c : categories())
    if (c.code == presetNumber / 100) return c.index;
  return -1;
}

// Discards openJob's messages; the tests read results, not those lines.
const LogFn kNoLog = [](const std::string&) {};

// Converts the rows through the batch, as Start does.
BatchResult runRows(FFmpegEngine& engine, const std::vector<vantoro::Job>& rows, const std::string& folder) {
  // Each end starts with TaskIndex -2, so a row whose end never arrived can be told apart from one
  // that did.
  BatchResult result;
  TTerminateInfo none;
  none.TaskIndex = -2;  // no end reported
  result.ends.assign(rows.size(), none);
  QueueLoop owner;
  BatchEvents events;
  // The callback needs the batch to map task indexes to rows, but the batch takes the events at
  // construction, so the pointer is filled in just after and before start.
  const BatchRun* run = nullptr;  // the batch knows each task's row
  events.taskEnded = [&result, &run](const TTerminateInfo& info) {
    // A task the batch cannot place (a negative position) is dropped rather than written out of
    // range.
    if (const int row = run->positionOfTask(info.TaskIndex); row >= 0) result.ends[static_cast<size_t>(row)] = info;
  };
  BatchRun batch(engine, owner, std::move(events));
  run = &batch;
  // Two threads, so rows of one batch can run side by side.
  const StartOutcome start = batch.start(rows, {.outputFolder = folder, .threadCount = 2});
  EXPECT_TRUE(start.started()) << start.message;
  // On a refused start the outputs stay empty while the ends keep their -2 placeholders.
  if (!start.started()) return result;
  // Pumps the owner loop until the batch reports Done, with a bound of 600 * 1000.
  EXPECT_TRUE(owner.runUntil([&batch] { return batch.state() == BatchState::Done; }, 600 * 1000));
  // The paths come from start, so tests read the files at the names the batch gave when it began.
  result.outputs = start.outputPaths;
  return result;
}

// Adds each file with its preset at the preset's preselected choices, as the
// window and `vantoro-cli convert` do, and converts the rows.
BatchResult convertRows(const std::vector<Job>& jobs, const std::string& folder, const EncoderOpenFn& opener = {}) {
  FFmpegEngine engine;
  std::vector<vantoro::Job> rows;
  for (const Job& job : jobs) {
    const Preset* preset = presetByNumber(job.preset);
    EXPECT_NE(preset, nullptr) << job.preset;
    if (!preset) return {};
    const AdvancedLists lists = advancedListsFor(job.preset);
    const OpenedJob opened = openJob(engine, job.input, {categoryIndexOf(job.preset), preset->index, selectedPositions(lists)},
                                     {folder}, kNoLog);
    EXPECT_TRUE(opened.job) << opened.refused.detail;
    if (opened.job) rows.push_back(*opened.job);
  }
  // An empty opener is the default; the hardware test passes one that refuses hardware encoders.
  engine.vcl().SetEncoderOpener(opener);
  return runRows(engine, rows, folder);
}

// The top-level boxes of an MP4, MOV or M4A file, in file order.
std::vector<std::string> topLevelBoxes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> boxes;
  unsigned char head[16];
  while (in.read(reinterpret_cast<char*>(head), 8)) {
    uint64_t size = (uint64_t(head[0]) << 24) | (uint64_t(head[1]) << 16) | (uint64_t(head[2]) << 8) | head[3];
    boxes.emplace_back(reinterpret_cast<char*>(head) + 4, 4);
    uint64_t headerSize = 8;
    // A size of 1 means a 64-bit size follows in the next 8 bytes, making the header 16 bytes
    // long.
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
      headerSize = 16;
    }
    // A size smaller than its header (0 included) cannot be skipped forward, so the walk stops
    // there.
    if (size < headerSize) break;
    // Seeking past the end makes the next read fail, which ends the loop.
    in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
  }
  return boxes;
}

// True only when both boxes exist and moov comes first: ftyp, moov, mdat is true, while ftyp,
// mdat, moov is false.
bool indexInFront(const std::string& path) {
  const auto boxes = topLevelBoxes(path);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  return moov != boxes.end() && mdat != boxes.end() && moov < mdat;
}

// What a software preset's output must read back as. An empty video codec marks a sound-only
// preset, and an empty tag is compared as such.
struct Promise {
  int preset;
  std::string demuxer;  // a part of the demuxer's name
  std::string videoCodec, videoTag, videoProfile;
  std::string audioCodec;
  int sampleRate;  // 0: the input's
  bool fastStart;
};

// Presets 4000 to 4005 produce video; 4100 to 4103 produce sound alone (no video codec).
const Promise kSoftwarePresets[] = {
    {4000, "mp4", "hevc", "hvc1", "Main", "aac", 0, true},
    {4001, "matroska", "hevc", "", "Main", "aac", 0, false},
    {4002, "matroska", "av1", "", "Main", "opus", 48000, false},
    {4003, "mp4", "av1", "av01", "Main", "aac", 0, true},
    {4004, "webm", "vp9", "", "Profile 0", "opus", 48000, false},
    {4005, "mp4", "h264", "avc1", "High", "aac", 0, true},
    {4100, "flac", "", "", "", "flac", 0, false},
    {4101, "ogg", "", "", "", "opus", 48000, false},
    {4102, "m4a", "", "", "", "alac", 0, true},
    {4103, "m4a", "", "", "", "aac", 0, true},
};

TEST(FormatsConvert, EveryLaterPresetWritesWhatItPromises) {
  ScratchDir dir;
  struct Shape {
    std::string name;
    testmedia::ClipSpec clipSpec;
    int width, height;  // as the encoders need them: even
  };
  std::vector<Shape> shapes(3);
  shapes[0] = {"both.mkv", {}, 320, 240};
  // The 97x55 clip is expected at 96x54, its size made even.
  shapes[1] = {"odd.mkv", {}, 96, 54};  // 97x55, no sound
  shapes[1].clipSpec.width = 97;
  shapes[1].clipSpec.height = 55;
  shapes[1].clipSpec.audio = false;
  shapes[2] = {"sound.mkv", {}, 0, 0};
  shapes[2].clipSpec.video = false;
  for (Shape& s : shapes) {
    s.clipSpec.seconds = 0.6;
    enginetest::makeClipOrFail(dir / s.name, s.clipSpec);
  }

  struct Case {
    const Promise* promise;
    const Shape* shape;
  };
  std::vector<Case> cases;
  std::vector<Job> jobs;
  // Sound-only presets skip the silent odd.mkv; video presets skip the picture-less sound.mkv,
  // except 4000, which is fed sound alone. cases and jobs grow together, so one index serves both.
  for (const Promise& p : kSoftwarePresets) {
    for (const Shape& s : shapes) {
      if (p.videoCodec.empty()) {
        if (!s.clipSpec.audio) continue;  // audio presets need sound
      } else if (!s.clipSpec.video && p.preset != 4000) {
        continue;  // one video preset is fed sound alone
      }
      cases.push_back({&p, &s});
      jobs.push_back({dir / s.name, p.preset});
    }
  }
  ScratchDir out;
  const BatchResult result = convertRows(jobs, out.path().string());
  // One end is kept per row, so a row left out by convertRows shows up here as a size mismatch.
  ASSERT_EQ(result.ends.size(), cases.size());

  for (size_t i = 0; i < cases.size(); ++i) {
    const Promise& p = *cases[i].promise;
    const Shape& s = *cases[i].shape;
    SCOPED_TRACE(std::to_string(p.preset) + " from " + s.name + " -> " + result.outputs[i]);
    ASSERT_TRUE(result.ends[i].Finished) << result.ends[i].ExceptionMsg;
    const testmedia::MediaFacts in = testmedia::readBack(dir / s.name);
    const testmedia::MediaFacts f = testmedia::readBack(result.outputs[i]);
    ASSERT_EQ(f.error, "");
    EXPECT_NE(f.format.find(p.demuxer), std::string::npos) << f.format;
    EXPECT_EQ(f.decodeErrors, 0);
    EXPECT_NEAR(f.durationSec, in.durationSec, 0.1);
    // 4000 fed sound.mkv must write no video stream, since the input has none.
    const bool video = !p.videoCodec.empty() && s.clipSpec.video;
    EXPECT_EQ(f.hasVideo, video);
    if (video) {
      EXPECT_EQ(f.videoCodec, p.videoCodec);
      EXPECT_EQ(f.videoTag, p.videoTag);
      EXPECT_EQ(f.videoProfile, p.videoProfile);
      EXPECT_EQ(f.pixelFormat, "yuv420p");
      // Only AV1 below 64 on a side is enlarged: the 96x54 clip comes out at 114x64, as in the
      // plan test.
      const bool svt = p.videoCodec == "av1" && std::min(s.width, s.height) < 64;
      EXPECT_EQ(f.width, svt ? 114 : s.width);
      EXPECT_EQ(f.height, svt ? 64 : s.height);
      EXPECT_NEAR(f.fps, 25, 0.01);
      // The rate filter may repeat the last picture to fill the input's span.
      EXPECT_NEAR(f.videoFrames, in.videoFrames, 1);
    }
    EXPECT_EQ(f.hasAudio, s.clipSpec.audio);
    if (s.clipSpec.audio) {
      EXPECT_EQ(f.audioCodec, p.audioCodec);
      // A sample rate of 0 in the promise means the input's rate passes through.
      EXPECT_EQ(f.sampleRate, p.sampleRate ? p.sampleRate : in.sampleRate);
      EXPECT_EQ(f.channels, 2);
      EXPECT_GT(f.audioSamples, 0);
    }
    if (p.fastStart) EXPECT_TRUE(indexInFront(result.outputs[i]));
  }
}

// Reads the whole file and searches its raw bytes; x264 and x265 store their settings as text
// inside the stream.
bool fileContains(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(text) != std::string::npos;
}

TEST(FormatsConvert, QualityAndBitrateEntriesBothReachTheEncoder) {
  // x264 and x265 write their settings into the stream, so the file tells
  // which rate control the row's choice gave them.
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.4;
  clipSpec.audio = false;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv", clipSpec);
  struct Case {
    int preset;
    int position;  // in the video bitrate list
    std::string quality;  // column 25
    std::string written;  // in the encoder's settings
  };
  // Positions 0 to 2 in the bitrate list are the quality entries high, medium and low, written as
  // a CRF. Other positions are plain bitrates and leave the quality column empty.
  const Case cases[] = {
      {4005, 0, "high", "crf=20.0"},   {4005, 1, "medium", "crf=23.0"}, {4005, 2, "low", "crf=26.0"},
      {4005, 3, "", "bitrate=1000"},   {4000, 1, "medium", "crf=26.0"}, {4000, 4, "", "bitrate=800"},
  };
  FFmpegEngine engine;
  std::vector<vantoro::Job> rows;
  ScratchDir out;
  const std::string folder = out.path().string();
  for (const Case& c : cases) {
    AdvancedLists lists = advancedListsFor(c.preset);
    // Overrides only the bitrate choice; the other lists keep their preselected positions.
    lists[static_cast<int>(AdvancedSlot::VideoBitrate)].selected = c.position;
    const OpenedJob opened =
        openJob(engine, clip, {categoryIndexOf(c.preset), c.preset % 100, selectedPositions(lists)}, {folder}, kNoLog);
    ASSERT_TRUE(opened.job);
    EXPECT_EQ(jobRow(*opened.job)[kColVideoQuality], c.quality);
    rows.push_back(*opened.job);
  }
  const BatchResult ran = runRows(engine, rows, folder);
  ASSERT_EQ(ran.outputs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::to_string(cases[i].preset) + " entry " + std::to_string(cases[i].position));
    ASSERT_TRUE(ran.ends[i].Finished);
    EXPECT_TRUE(fileContains(ran.outputs[i], cases[i].written));
    // A bitrate setting appears in the file exactly when no quality entry was chosen.
    EXPECT_EQ(fileContains(ran.outputs[i], "bitrate="), cases[i].quality.empty());
  }
}

TEST(FormatsConvert, RemuxCopiesThePacketsAsTheyAre) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 1.0;
  clipSpec.videoEncoder = "libx264";  // with B-frames between the key frames: decoding and presentation order differ
  clipSpec.audioEncoder = "aac";
  clipSpec.audioStreams = 2;
  clipSpec.subtitles = true;
  const std::string h264 = enginetest::makeClipOrFail(dir / "h264.mkv", clipSpec);
  clipSpec.videoEncoder = "libx265";
  clipSpec.audioStreams = 1;
  clipSpec.subtitles = false;
  clipSpec.rotation = 90;  // recorded upright on a phone held sideways
  const std::string hevcMp4 = enginetest::makeClipOrFail(dir / "hevc.mp4", clipSpec);
  // The MP4 must hold the rotation to begin with, or the later equality would prove nothing.
  ASSERT_NE(testmedia::readBack(hevcMp4).rotation, 0);
  const std::string hevc = enginetest::makeClipOrFail(dir / "hevc.mkv", clipSpec);

  struct Case {
    std::string input;
    int preset;
    std::string demuxer, tag;
    int audioStreams;
    int subtitleStreams;  // SubRip as it is in Matroska, as MP4 text in MP4 and MOV
  };
  // 4200 writes MP4, 4201 Matroska and 4202 MOV. Matroska has no tag to compare, and the H.264
  // clip carries two sound tracks and one subtitle while the HEVC clips carry one and none.
  const Case cases[] = {
      {h264, 4200, "mp4", "avc1", 2, 1},    {h264, 4201, "matroska", "", 2, 1}, {h264, 4202, "mov", "avc1", 2, 1},
      {hevc, 4200, "mp4", "hvc1", 1, 0},    {hevc, 4202, "mov", "hvc1", 1, 0},
      {hevcMp4, 4202, "mov", "hvc1", 1, 0}, {hevcMp4, 4200, "mp4", "hvc1", 1, 0},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) jobs.push_back({c.input, c.preset});
  ScratchDir out;
  TFFLogger logger;
  LogLines lines(logger);
  const BatchResult result = convertRows(jobs, out.path().string());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.input + " " + std::to_string(c.preset));
    ASSERT_TRUE(result.ends[i].Finished) << result.ends[i].ExceptionMsg;
    const testmedia::MediaFacts in = testmedia::readBack(c.input);
    const testmedia::MediaFacts f = testmedia::readBack(result.outputs[i]);
    ASSERT_EQ(f.error, "");
    EXPECT_NE(f.format.find(c.demuxer), std::string::npos) << f.format;
    // Equal checksums over the video packets mean every packet was copied byte for byte.
    EXPECT_EQ(testmedia::videoPacketChecksum(result.outputs[i]), testmedia::videoPacketChecksum(c.input));
    EXPECT_EQ(f.videoCodec, in.videoCodec);
    EXPECT_EQ(f.videoTag, c.tag);
    EXPECT_EQ(f.videoFrames, in.videoFrames);
    EXPECT_EQ(f.decodeErrors, 0);
    EXPECT_NEAR(f.fps, 25, 0.01);
    EXPECT_NEAR(f.durationSec, in.durationSec, 0.05);
    EXPECT_EQ(f.audioCodec, "aac");
    EXPECT_EQ(f.audioStreams, c.audioStreams);
    EXPECT_EQ(f.subtitleStreams, c.subtitleStreams);
    EXPECT_EQ(f.rotation, in.rotation);  // a phone's picture stays upright
    // Every subtitle goes along, none is left out.
    EXPECT_TRUE(lines.with({result.outputs[i], "略去"}).empty());
    EXPECT_EQ(f.audioSamples, in.audioSamples);
    // Only the MP4 and MOV outputs are checked for the index ahead of the data.
    if (c.demuxer != "matroska") EXPECT_TRUE(indexInFront(result.outputs[i]));
  }
  // Nothing had to be converted, and the writer found every time it needed.
  EXPECT_TRUE(lines.with({"，转换为 "}).empty());
  EXPECT_TRUE(lines.with({"Timestamps are unset"}).empty());
}

TEST(FormatsConvert, RemuxConvertsAStreamTheContainerCannotHoldAndSaysSo) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 1.0;
  clipSpec.videoEncoder = "msmpeg4";
  clipSpec.audioEncoder = "pcm_s16le";
  const std::string avi = enginetest::makeClipOrFail(dir / "old.avi", clipSpec);
  ScratchDir out;
  TFFLogger logger;
  LogLines lines(logger);
  // The same AVI goes to MP4 and to Matroska; row 0 is the MP4 and row 1 the Matroska file.
  const BatchResult result = convertRows({{avi, 4200}, {avi, 4201}}, out.path().string());
  ASSERT_EQ(result.ends.size(), 2u);
  ASSERT_TRUE(result.ends[0].Finished) << result.ends[0].ExceptionMsg;
  ASSERT_TRUE(result.ends[1].Finished) << result.ends[1].ExceptionMsg;

  const testmedia::MediaFacts mp4 = testmedia::readBack(result.outputs[0]);
  EXPECT_EQ(mp4.videoCodec, "h264");
  EXPECT_EQ(mp4.audioCodec, "aac");
  EXPECT_EQ(mp4.decodeErrors, 0);
  EXPECT_NEAR(mp4.durationSec, 1.0, 0.1);
  // Exactly one line for this output names each conversion, with the container, the codec and the
  // encoder chosen.
  EXPECT_EQ(lines.with({result.outputs[0], "mp4 容器不能直接存放 msmpeg4v3 视频，转换为 libx264"}).size(), 1u);
  EXPECT_EQ(lines.with({result.outputs[0], "mp4 容器不能直接存放 pcm_s16le 音频，转换为 aac"}).size(), 1u);

  // Matroska holds both as they are.
  const testmedia::MediaFacts mkv = testmedia::readBack(result.outputs[1]);
  EXPECT_EQ(mkv.videoCodec, "msmpeg4v3");
  EXPECT_EQ(mkv.audioCodec, "pcm_s16le");
  // The Matroska copy keeps every video packet of the AVI unchanged.
  EXPECT_EQ(testmedia::videoPacketChecksum(result.outputs[1]), testmedia::videoPacketChecksum(avi));
  EXPECT_TRUE(lines.with({result.outputs[1], "不能直接存放"}).empty());
}

TEST(FormatsConvert, RemuxGivesAFilePlayersReadOrConvertsWhatTheContainerCannotHold) {
  ScratchDir dir;
  struct Input {
    std::string name;
    std::string video, audio;  // encoders
    int width = 160, height = 120;
    int sampleRate = 44100, channels = 2;
    int audioStreams = 1;
  };
  // Each input defaults to 160x120, 44100 Hz stereo and one sound track. An empty audio encoder
  // leaves ClipSpec's own choice, which the cases then expect to read back as mp2.
  const Input inputs[] = {
      {"raw.avi", "rawvideo", "pcm_s16le"},
      {"flac.mkv", "mpeg4", "flac"},
      {"opus.mkv", "mpeg4", "libopus", 160, 120, 48000, 2, 2},  // the second sound is converted too
      {"av1.mkv", "libsvtav1", ""},
      {"vp8.mkv", "libvpx", ""},
      {"vp9.mkv", "libvpx-vp9", ""},
      {"h263.3gp", "h263", "libopencore_amrnb", 176, 144, 8000, 1},
  };
  for (const Input& i : inputs) {
    testmedia::ClipSpec clipSpec;
    clipSpec.seconds = 0.4;
    clipSpec.width = i.width;
    clipSpec.height = i.height;
    clipSpec.videoEncoder = i.video;
    clipSpec.audioEncoder = i.audio;
    clipSpec.sampleRate = i.sampleRate;
    clipSpec.channels = i.channels;
    clipSpec.audioStreams = i.audioStreams;
    enginetest::makeClipOrFail(dir / i.name, clipSpec);
  }
  struct Case {
    std::string input;
    int preset;
    std::string videoCodec, audioCodec;  // of the output
    std::string converted;               // the log line's "不能直接存放 ..." words; "" when all is copied
  };
  // The converted words name the one stream each row must convert; H.263 with AMR in MOV needs no
  // conversion, so that row is a pure copy.
  const Case cases[] = {
      {"raw.avi", 4201, "h264", "pcm_s16le", "不能直接存放 rawvideo 视频"},
      {"raw.avi", 4202, "h264", "pcm_s16le", "不能直接存放 rawvideo 视频"},
      {"flac.mkv", 4200, "mpeg4", "aac", "不能直接存放 flac 音频"},
      {"opus.mkv", 4202, "mpeg4", "aac", "不能直接存放 opus 音频"},
      {"av1.mkv", 4202, "h264", "mp2", "不能直接存放 av1 视频"},
      {"vp8.mkv", 4202, "h264", "mp2", "不能直接存放 vp8 视频"},
      {"vp9.mkv", 4202, "h264", "mp2", "不能直接存放 vp9 视频"},
      {"h263.3gp", 4202, "h263", "amr_nb", ""},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) jobs.push_back({dir / c.input, c.preset});
  ScratchDir out;
  TFFLogger logger;
  LogLines lines(logger);
  const BatchResult result = convertRows(jobs, out.path().string());
  ASSERT_EQ(result.ends.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.input + " " + std::to_string(c.preset));
    ASSERT_TRUE(result.ends[i].Finished) << result.ends[i].ExceptionMsg;
    const testmedia::MediaFacts in = testmedia::readBack(dir / c.input);
    const testmedia::MediaFacts f = testmedia::readBack(result.outputs[i]);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.decodeErrors, 0);
    EXPECT_EQ(f.videoCodec, c.videoCodec);
    EXPECT_NEAR(f.videoFrames, in.videoFrames, 1);
    // Converting a picture keeps its width: no row here is rescaled.
    EXPECT_EQ(f.width, in.width);
    EXPECT_EQ(f.audioCodec, c.audioCodec);
    // The track count is kept, so both Opus tracks of opus.mkv come out as AAC.
    EXPECT_EQ(f.audioStreams, in.audioStreams);
    EXPECT_GT(f.audioSamples, 0);
    if (c.converted.empty()) {
      EXPECT_EQ(testmedia::videoPacketChecksum(result.outputs[i]), testmedia::videoPacketChecksum(dir / c.input));
      EXPECT_TRUE(lines.with({result.outputs[i], "不能直接存放"}).empty());
    } else {
      // Exactly one line must name this output, the stream converted, and the ", convert to"
      // phrase.
      EXPECT_EQ(lines.with({result.outputs[i], c.converted, "，转换为 "}).size(), 1u);
    }
  }
  // A further track the container cannot hold is converted as the first is, and kept.
  EXPECT_TRUE(lines.with({"已略去"}).empty());
}

// Pictures of 8191x2, 2x8191 and 1x1 into presets 4000 and 4002. A row may be refused, but only as
// a size the output cannot take; what finishes must be even and within 16384.
TEST(FormatsConvert, PicturesOfExtremeShapesConvertWithinTheEncodersLimits) {
  ScratchDir dir;
  struct Shape {
    std::string name;
    int width, height;
  };
  const Shape shapes[] = {{"thin.avi", 8191, 2}, {"tall.avi", 2, 8191}, {"dot.avi", 1, 1}};
  for (const Shape& s : shapes) {
    testmedia::ClipSpec clipSpec;
    clipSpec.seconds = 0.2;
    clipSpec.width = s.width;
    clipSpec.height = s.height;
    clipSpec.videoEncoder = "rawvideo";
    clipSpec.audio = false;
    enginetest::makeClipOrFail(dir / s.name, clipSpec);
  }
  std::vector<Job> jobs;
  // Jobs are listed preset by preset, so row i is preset block i / 3 and shape i % 3.
  for (const int preset : {4000, 4002})
    for (const Shape& s : shapes) jobs.push_back({dir / s.name, preset});
  ScratchDir out;
  const BatchResult result = convertRows(jobs, out.path().string());
  ASSERT_EQ(result.ends.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].input + " " + std::to_string(jobs[i].preset));
    const TTerminateInfo& end = result.ends[i];
    // A refusal is allowed, but it must be of kind Unsupported.
    if (!end.Finished) {
      // Refused, then as a size this output cannot take, not as an encoder's fault.
      EXPECT_EQ(end.FailureKind, TFailureKind::Unsupported) << end.ExceptionMsg;
      continue;
    }
    const testmedia::MediaFacts f = testmedia::readBack(result.outputs[i]);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.decodeErrors, 0);
    EXPECT_GT(f.videoFrames, 0);
    EXPECT_LE(std::max(f.width, f.height), 16384);
    EXPECT_EQ(f.width % 2, 0);
    EXPECT_EQ(f.height % 2, 0);
  }
}

// An opener under which no hardware encoder opens, as on a machine without
// the card; software encoders open as usual.
int refuseHardware(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** options) {
  if (isHardwareEncoder(codec)) return AVERROR(ENODEV);
  return avcodec_open2(ctx, codec, options);
}

TEST(FormatsConvert, AHardwareEncoderThatWillNotOpenLeavesTheRowToSoftware) {
  ScratchDir dir;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv", testmedia::ClipSpec{320, 240, 25, 0.6});
  struct Case {
    int preset;
    std::string hardware, software, codec;
  };
  const Case cases[] = {
      {4300, "h264_nvenc", "libx264", "h264"},
      {4301, "hevc_nvenc", "libx265", "hevc"},
      {4303, "hevc_qsv", "libx265", "hevc"},
      {4304, "h264_vaapi", "libx264", "h264"},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) jobs.push_back({clip, c.preset});
  ScratchDir out;
  TFFLogger logger;
  LogLines lines(logger);
  // The refusing opener is set on the engine for the whole batch, so every hardware row must reach
  // its software fallback.
  const BatchResult result = convertRows(jobs, out.path().string(), refuseHardware);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.hardware);
    ASSERT_TRUE(result.ends[i].Finished) << result.ends[i].ExceptionMsg;
    const testmedia::MediaFacts f = testmedia::readBack(result.outputs[i]);
    EXPECT_EQ(f.videoCodec, c.codec);
    EXPECT_EQ(f.videoTag, c.codec == "hevc" ? "hvc1" : "avc1");
    EXPECT_EQ(f.pixelFormat, "yuv420p");
    EXPECT_EQ(f.audioCodec, "aac");
    EXPECT_EQ(f.decodeErrors, 0);
    EXPECT_TRUE(indexInFront(result.outputs[i]));
    // Exactly one line per output names the hardware encoder that failed and the software encoder
    // used instead.
    EXPECT_EQ(lines.with({result.outputs[i], "硬件编码器 " + c.hardware, "改用 " + c.software}).size(), 1u);
  }
}

// Probing keeps only names that open under the given opener: the unknown name and the refused
// hardware names drop out, and an opener that refuses everything leaves nothing.
TEST(HardwareProbe, OnlyEncodersThatOpenAreNamed) {
  const std::vector<std::string> names = {"h264_nvenc", "no_such_encoder", "libx264", "hevc_vaapi"};
  EXPECT_EQ(probeHardwareEncoders(names, refuseHardware), (std::vector<std::string>{"libx264"}));
  const auto refuseAll = [](AVCodecContext*, const AVCodec*, AVDictionary**) { return AVERROR(ENODEV); };
  EXPECT_TRUE(probeHardwareEncoders(names, refuseAll).empty());

  // The real answer, asked once per process, names only encoders of the
  // catalogue, and the category of hardware presets is offered exactly when
  // there is one (on a machine without such a card: hidden).
  const std::vector<std::string> catalogueNames = hardwareEncoderNames();
  // The answer is computed once per process: a second call with an empty list returns the same
  // vector, by address.
  const std::vector<std::string>& here = hardwareEncodersOnThisMachine(catalogueNames);
  for (const std::string& name : here)
    EXPECT_NE(std::find(catalogueNames.begin(), catalogueNames.end(), name), catalogueNames.end()) << name;
  EXPECT_EQ(&hardwareEncodersOnThisMachine({}), &here);
  // The hardware category is the last one; it is shown exactly when at least one hardware encoder
  // opened here.
  const Category& hardware = categories().back();
  ASSERT_TRUE(hardware.needsHardware);
  EXPECT_EQ(categoryShown(hardware, here), !here.empty());
  // Prints how many hardware encoders opened on this machine, since the result varies from machine
  // to machine.
  std::printf("hardware encoders that open here: %zu\n", here.size());
}

}  // namespace
}  // namespace vantoro::engine

#endif
