#include "size_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "output_plan.h"
#include "track_choice.h"

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/samplefmt.h>
}

namespace vantoro::engine {
namespace {

AVCodecID codecIdOf(const std::string& name) {
  const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str());
  return d ? d->id : AV_CODEC_ID_NONE;
}

const TStreamInfo* streamAt(const TFileStreamInfo& input, int index) {
  for (const TStreamInfo& s : input.Streams)
    if (s.Index == index) return &s;
  return nullptr;
}

InputFacts factsOf(const TFileStreamInfo& input) {
  InputFacts f;
  if (const TStreamInfo* v = streamAt(input, input.BestVideoStream())) {
    f.hasVideo = v->Width > 0 && v->Height > 0;
    f.width = v->Width;
    f.height = v->Height;
    if (v->FrameRateNum > 0 && v->FrameRateDen > 0) f.frameRate = {v->FrameRateNum, v->FrameRateDen};
    if (v->SampleAspectNum > 0 && v->SampleAspectDen > 0) f.sampleAspect = {v->SampleAspectNum, v->SampleAspectDen};
    f.pixelFormat = AV_PIX_FMT_YUV420P;
    f.videoCodec = codecIdOf(v->CodecName);
  }
  if (const TStreamInfo* a = streamAt(input, input.BestAudioStream())) {
    f.hasAudio = a->SampleRate > 0;
    f.sampleRate = a->SampleRate;
    f.channels = a->Channels > 0 ? a->Channels : 2;
    f.audioCodec = codecIdOf(a->CodecName);
  }
  return f;
}

// Constant quality as bits per pixel of each picture, for pictures of
// ordinary camera or screen content at about 720p, by encoder and value on
// its own scale; each step of 6 on the CRF scales halves or doubles it.
struct QualityModel {
  const char* encoder;  // its name or the end of it
  int referenceValue;
  double referenceBitsPerPixel;
  double stepsPerHalving;
};
constexpr QualityModel kQualityModels[] = {
    {"libx264", 23, 0.060, 6},   {"libx265", 26, 0.040, 6},   {"libsvtav1", 35, 0.040, 8},
    {"libvpx-vp9", 33, 0.045, 8}, {"_nvenc", 23, 0.070, 6},    {"_qsv", 23, 0.070, 6},
    {"_vaapi", 23, 0.070, 6},
};

bool nameEndsWith(const char* name, const char* tail) {
  const size_t n = std::strlen(name), t = std::strlen(tail);
  return n >= t && std::strcmp(name + n - t, tail) == 0;
}

// The constant-quality value the plan gives its encoder, if any.
std::optional<int> qualityValue(const EncodePlan& plan) {
  for (const auto& [key, value] : plan.videoOptions)
    if (key == "crf" || key == "cq" || key == "global_quality" || key == "qp") return std::atoi(value.c_str());
  return std::nullopt;
}

// What an encoder writes per second at a constant quality.
double qualityBitsPerSecond(const EncodePlan& plan, int value) {
  const char* name = plan.videoCodec->name;
  QualityModel model = kQualityModels[0];
  for (const QualityModel& m : kQualityModels)
    if (std::strcmp(name, m.encoder) == 0 || (m.encoder[0] == '_' && nameEndsWith(name, m.encoder))) model = m;
  const double pixels = double(plan.width) * plan.height;
  // Larger pictures need fewer bits per pixel for the same look.
  const double sizeFactor = std::pow(pixels / (1280.0 * 720.0), -0.25);
  const double bpp = model.referenceBitsPerPixel * std::pow(2.0, (model.referenceValue - value) / model.stepsPerHalving);
  return bpp * sizeFactor * pixels * av_q2d(plan.frameRate);
}

// What an encoder without a bitrate or a quality writes: x264 and x265 use
// their default quality, the others FFmpeg's default bitrate.
double defaultVideoBitsPerSecond(const EncodePlan& plan) {
  const std::string name = plan.videoCodec->name;
  if (name == "libx264") return qualityBitsPerSecond(plan, 23);
  if (name == "libx265") return qualityBitsPerSecond(plan, 28);
  if (name == "libsvtav1") return qualityBitsPerSecond(plan, 35);
  return 200000;
}

// The older encoders (MPEG-1, MPEG-2, MPEG-4 Part 2, WMV, H.263, RealVideo)
// cannot go below their coarsest quantiser: a bitrate far below what the
// picture size needs is overshot. What they write there, per pixel, on calm
// pictures (4K MPEG-4 asked for 1.2 Mbit/s writes about 8).
double coarsestBitsPerSecond(const EncodePlan& plan) {
  switch (plan.videoCodec->id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_RV20:
      return 0.03 * plan.width * plan.height * av_q2d(plan.frameRate);
    default:
      return 0;
  }
}

double pcmBitsPerSecond(const EncodePlan& plan) {
  const int bytes = std::max(2, av_get_bytes_per_sample(plan.sampleFormat));
  return double(plan.sampleRate) * plan.channels * 8 * std::min(bytes, 3);
}

// Bitrates of the audio encoders when none is given, as they choose them.
double defaultAudioBitsPerSecond(const EncodePlan& plan) {
  switch (plan.audioCodec->id) {
    case AV_CODEC_ID_MP3: return 128000;
    case AV_CODEC_ID_AAC: return 64000.0 * plan.channels;
    case AV_CODEC_ID_OPUS: return 48000.0 * plan.channels;
    case AV_CODEC_ID_VORBIS: return 56000.0 * plan.channels;
    case AV_CODEC_ID_AC3: return plan.channels > 2 ? 448000 : 192000;
    case AV_CODEC_ID_MP2: return plan.channels > 1 ? 192000 : 96000;
    default: return 128000;
  }
}

// The input's sound, every stream; one whose bitrate the container does not
// keep counts as a usual 128 kbit/s.
double inputAudioBitsPerSecond(const TFileStreamInfo& input) {
  double sum = 0;
  for (const TStreamInfo& s : input.Streams)
    if (s.Kind == TStreamKind::Audio) sum += s.BitRate > 0 ? double(s.BitRate) : 128000.0;
  return sum;
}

double audioBitsPerSecond(const EncodePlan& plan, const TFileStreamInfo& input) {
  if (!plan.audio) return 0;
  // Every audio stream is copied: a film's languages, a commentary.
  if (plan.copyAudio) return inputAudioBitsPerSecond(input);
  const AVCodecDescriptor* d = avcodec_descriptor_get(plan.audioCodec->id);
  if (d && std::strncmp(d->name, "pcm_", 4) == 0) return pcmBitsPerSecond(plan);
  // Lossless: about 55 % of the plain samples for music and speech.
  if (plan.audioCodec->id == AV_CODEC_ID_FLAC || plan.audioCodec->id == AV_CODEC_ID_ALAC)
    return 0.55 * pcmBitsPerSecond(plan);
  if (plan.audioBitrate > 0) return double(plan.audioBitrate);
  return defaultAudioBitsPerSecond(plan);
}

double videoBitsPerSecond(const EncodePlan& plan, const TFileStreamInfo& input, int64_t inputFileBytes,
                          double audioInBits) {
  if (!plan.video) return 0;
  if (plan.copyVideo) {
    const TStreamInfo* v = streamAt(input, input.BestVideoStream());
    if (v && v->BitRate > 0) return double(v->BitRate);
    // Containers that keep no bitrate per stream: the file less its sound.
    const double seconds = input.Duration / 1e6;
    const double overall = input.BitRate > 0 ? double(input.BitRate) : inputFileBytes * 8.0 / seconds;
    return std::max(0.0, overall - audioInBits);
  }
  if (const std::optional<int> q = qualityValue(plan)) return qualityBitsPerSecond(plan, *q);
  const double asked = plan.videoBitrate > 0 ? double(plan.videoBitrate) : defaultVideoBitsPerSecond(plan);
  return std::max(asked, coarsestBitsPerSecond(plan));
}

// Pictures of sound per second, each a packet in the container.
double audioPacketsPerSecond(const EncodePlan& plan, const TFileStreamInfo& input) {
  if (!plan.audio) return 0;
  if (plan.copyAudio) return input.AudioStreamCount() * 40.0;
  int samples = 1024;
  switch (plan.audioCodec->id) {
    case AV_CODEC_ID_MP3: samples = plan.sampleRate >= 32000 ? 1152 : 576; break;
    case AV_CODEC_ID_MP2: samples = 1152; break;
    case AV_CODEC_ID_AC3: samples = 1536; break;
    case AV_CODEC_ID_OPUS: samples = 960; break;
    case AV_CODEC_ID_WMAV2: samples = 2048; break;
    case AV_CODEC_ID_FLAC: samples = 4608; break;
    case AV_CODEC_ID_ALAC: samples = 4096; break;
    case AV_CODEC_ID_AMR_NB: samples = 160; break;
    default: break;
  }
  return double(plan.sampleRate) / samples;
}

// How many audio tracks are encoded (see TOutputOptions::AudioTracks); a
// container that holds one keeps one.
int encodedAudioTracks(const TOutputOptions& output, const EncodePlan& plan, const TFileStreamInfo& input) {
  if (!plan.audio || plan.copyAudio || holdsOneAudioTrack(plan.format, plan.video)) return 1;
  const std::optional<TrackList> list = parseTrackList(output.AudioTracks);
  if (list && list->mode == TrackList::Listed) return std::max<int>(1, static_cast<int>(list->numbers.size()));
  if ((list && list->mode == TrackList::All) || output.KeepAllAudio) return std::max(1, input.AudioStreamCount());
  return 1;
}

// What a container adds: bytes per packet (headers, index entries), a share
// of the data (pack and page headers, padding) and bytes once (headers).
struct ContainerCost {
  const char* muxer;
  double perPacket;
  double share;
  double fixed;
};
constexpr ContainerCost kContainers[] = {
    {"mp4", 10, 0, 2000},      {"mov", 10, 0, 2000},      {"3gp", 10, 0, 1500},    {"ipod", 10, 0, 1500},
    {"matroska", 12, 0, 1500}, {"webm", 12, 0, 1500},     {"avi", 25, 0, 9000},    {"flv", 15, 0, 400},
    {"mpeg", 20, 0.02, 2048},  {"vob", 20, 0.02, 2048},   {"dvd", 20, 0.03, 2048}, {"svcd", 20, 0.03, 2324},
    {"asf", 20, 0.03, 5000},   {"asf_stream", 20, 0.03, 5000}, {"rm", 12, 0.02, 1000}, {"ogg", 4, 0.01, 4000},
    {"mp3", 0, 0, 500},        {"adts", 7, 0, 0},         {"ac3", 0, 0, 0},        {"mp2", 0, 0, 0},
    {"wav", 0, 0, 80},         {"aiff", 0, 0, 60},        {"flac", 12, 0, 9000},   {"amr", 0, 0, 6},
};

}  // namespace

std::optional<int64_t> estimateOutputBytes(const TOutputOptions& output, const TFileStreamInfo& input,
                                           int64_t inputFileBytes) {
  if (input.Duration <= 0) return std::nullopt;
  // The part converted, as the conversion takes it.
  const int64_t startUs = output.TimeStart != kNoTimestamp && output.TimeStart > 0 ? output.TimeStart : 0;
  if (startUs >= input.Duration) return std::nullopt;
  int64_t lengthUs = input.Duration - startUs;
  if (output.TimeLength != kNoTimestamp && output.TimeLength > 0) lengthUs = std::min(lengthUs, output.TimeLength);
  const double seconds = lengthUs / 1e6;

  const EncodePlan plan = makeEncodePlan(output, factsOf(input));
  if (!plan.error.empty() || !plan.format) return std::nullopt;

  const int audioTracks = encodedAudioTracks(output, plan, input);
  const double audio = audioBitsPerSecond(plan, input) * audioTracks;
  const double video = videoBitsPerSecond(plan, input, inputFileBytes, inputAudioBitsPerSecond(input));

  const char* muxer = plan.format->name;
  // A VCD is written at its constant mux rate, padded.
  if (std::strcmp(muxer, "vcd") == 0) return static_cast<int64_t>(std::llround(plan.muxRate / 8.0 * seconds));
  ContainerCost cost{"", 10, 0, 1000};
  for (const ContainerCost& c : kContainers)
    if (std::strcmp(c.muxer, muxer) == 0) cost = c;
  const double videoPackets = plan.video ? av_q2d(plan.frameRate) : 0;
  const double packets = (videoPackets + audioPacketsPerSecond(plan, input) * audioTracks) * seconds;
  const double data = (video + audio) / 8 * seconds;
  return static_cast<int64_t>(std::llround(data * (1 + cost.share) + packets * cost.perPacket + cost.fixed));
}

}  // namespace vantoro::engine
