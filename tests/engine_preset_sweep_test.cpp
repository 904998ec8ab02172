// Every classic preset of the catalogue at its preselected advanced choices converts a
// short clip into a file that plays back with the container, codecs, picture
// and sound the preset asks for (disc presets: the standard's values). Each
// preset's row is made as adding a file and selecting it makes it, and the
// batch converts the rows as Start does.

#ifdef VANTORO_HAVE_CATALOGUE

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "job_session.h"
#include "advanced_lists.h"
#include "batch_run.h"
#include "catalogue.h"
#include "engine_test_util.h"
#include "ffmpeg_engine.h"

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;
using enginetest::TerminateLog;

struct Expected {
  std::string demuxer;  // a part of the demuxer's name
  std::string videoCodec;  // decoder name; empty: no video
  int width = 0, height = 0;
  double fps = 0;
  std::string audioCodec;
  int sampleRate = 0, channels = 0;
};

// What the reader calls the codec an encoder writes.
std::string decodedName(const std::string& encoder) {
  static const std::map<std::string, std::string> names = {
      {"libx264", "h264"}, {"libxvid", "mpeg4"}, {"msmpeg4", "msmpeg4v3"}, {"libmp3lame", "mp3"},
      {"libfaac", "aac"}, {"libvorbis", "vorbis"}, {"libopencore_amrnb", "amr_nb"}};
  const auto it = names.find(encoder);
  return it == names.end() ? encoder : it->second;
}

std::string demuxerFor(const std::string& ext, bool disc) {
  static const std::map<std::string, std::string> demuxers = {
      {".avi", "avi"}, {".mp4", "mp4"}, {".mov", "mov"}, {".3gp", "3gp"}, {".m4a", "m4a"}, {".mkv", "matroska"},
      {".mpg", "mpeg"}, {".vob", "mpeg"}, {".asf", "asf"}, {".wmv", "asf"}, {".wma", "asf"}, {".rm", "rm"},
      {".ra", "rm"}, {".flv", "flv"}, {".mp3", "mp3"}, {".wav", "wav"}, {".aac", "aac"}, {".ac3", "ac3"},
      {".aiff", "aiff"}, {".mp2", "mp3"}, {".flac", "flac"}, {".ogg", "ogg"}, {".amr", "amr"}};
  return disc ? "mpeg" : demuxers.at(ext);
}

// Codecs a container uses when the preset names none.
std::string defaultVideo(const std::string& ext) {
  if (ext == ".mov") return "h264";
  if (ext == ".vob") return "mpeg2video";
  if (ext == ".mpg") return "mpeg1video";
  if (ext == ".flv") return "flv1";
  if (ext == ".rm") return "rv10";
  return "mpeg4";
}
std::string defaultAudio(const std::string& ext) {
  static const std::map<std::string, std::string> codecs = {
      {".mov", "aac"}, {".m4a", "aac"}, {".wav", "pcm_s16le"}, {".aiff", "pcm_s16be"}, {".mp2", "mp2"},
      {".mpg", "mp2"}, {".vob", "mp2"}, {".rm", "ac3"}, {".ra", "ac3"}};
  return codecs.at(ext);
}

double nearestMpegRate(double fps) {
  const double rates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  double best = rates[0];
  for (double r : rates)
    if (std::fabs(r - fps) < std::fabs(best - fps)) best = r;
  return best;
}

Expected expectedFor(const Preset& preset, const TOutputOptions& o) {
  const PresetParams& p = preset.params;
  const std::string ext(p.out);
  Expected e;
  const bool disc = o.TargetType != ttIgnore;
  e.demuxer = demuxerFor(ext, disc);
  if (!o.DisableVideo) {
    e.videoCodec = disc ? (o.TargetType == ttVCD ? "mpeg1video" : "mpeg2video")
                        : o.VideoCodec.empty() ? defaultVideo(ext) : decodedName(o.VideoCodec);
    e.width = 320;
    e.height = 240;
    if (!o.FrameSize.empty()) std::sscanf(o.FrameSize.c_str(), "%d*%d", &e.width, &e.height);
    e.fps = o.FrameRate.empty() ? 25 : std::stod(o.FrameRate);
    if (e.videoCodec == "mpeg1video" || e.videoCodec == "mpeg2video") e.fps = nearestMpegRate(e.fps);
    if (disc) {
      e.fps = 25;
      const int widths[] = {0, 352, 480, 720};
      const bool allowed = (o.TargetType == ttDVD && (o.FrameSize == "720*576" || o.FrameSize == "704*576" ||
                                                       o.FrameSize == "352*576" || o.FrameSize == "352*288")) ||
                           (o.TargetType == ttSVCD && (o.FrameSize == "480*576" || o.FrameSize == "352*576"));
      if (!allowed) {
        e.width = widths[o.TargetType];
        e.height = o.TargetType == ttVCD ? 288 : 576;
      }
    }
  }
  e.audioCodec = disc ? (o.TargetType == ttDVD ? "ac3" : "mp2")
                      : o.AudioCodec.empty() ? defaultAudio(ext) : decodedName(o.AudioCodec);
  if ((ext == ".vob" || ext == ".mpg") && e.audioCodec == "aac") e.audioCodec = "mp2";  // AAC has no place there
  e.sampleRate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 44100;
  e.channels = o.AudioChannels > 0 ? o.AudioChannels : 2;
  if (disc) e.sampleRate = o.TargetType == ttDVD ? 48000 : 44100;
  if (e.audioCodec == "amr_nb") {
    e.sampleRate = 8000;
    e.channels = 1;
  }
  if (ext == ".flv" && e.audioCodec == "mp3" && e.sampleRate > 44100) e.sampleRate = 44100;
  return e;
}

TEST(PresetSweep, EveryPresetGivesAPlayableFileAsItAsks) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.4;
  const std::string clip = enginetest::makeClipOrFail(dir / "clip.mkv", clipSpec);

  struct Job {
    const Preset* preset;
    TOutputOptions options;  // as the engine got them from the row
    std::string output;
  };
  FFmpegEngine engine;
  std::vector<vantoro::Job> rows;
  std::vector<const Preset*> presets;
  // The later categories have a test of their own (engine_formats_test.cpp).
  for (const Category& category : categories().first(kClassicCategoryCount)) {
    for (const Preset& preset : category.presets) {
      const AdvancedLists lists = advancedListsFor(preset.number);
      const OutputNaming naming{dir.path().string()};
      OpenedJob opened = openJob(engine, clip, {category.index, preset.index, selectedPositions(lists)}, naming,
                                 [](const std::string&) {});
      ASSERT_TRUE(opened.job) << opened.refused.detail;
      opened.job->outputName = "p" + std::to_string(preset.number) + std::string(preset.params.out);
      rows.push_back(*opened.job);
      presets.push_back(&preset);
    }
  }
  ASSERT_EQ(rows.size(), static_cast<size_t>(kClassicPresetCount));

  QueueLoop owner;
  std::vector<TTerminateInfo> ends(rows.size());
  BatchEvents events;
  const BatchRun* run = nullptr;  // the batch knows each task's row
  events.taskEnded = [&ends, &run](const TTerminateInfo& info) {
    if (const int row = run->positionOfTask(info.TaskIndex); row >= 0) ends[static_cast<size_t>(row)] = info;
  };
  BatchRun batch(engine, owner, std::move(events));
  run = &batch;
  const StartOutcome start = batch.start(rows, {.outputFolder = dir.path().string(), .overwrite = true, .threadCount = 2});
  ASSERT_TRUE(start.started()) << start.message;
  std::vector<Job> jobs;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::optional<TOutputOptions> given = engine.vcl().OutputOptions(start.taskIds[i]);
    ASSERT_TRUE(given);
    jobs.push_back({presets[i], *given, start.outputPaths[i]});
  }
  ASSERT_TRUE(owner.runUntil([&] { return batch.state() == BatchState::Done; }, 1200 * 1000));

  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    SCOPED_TRACE("preset " + std::to_string(job.preset->number) + " " + job.output);
    const TTerminateInfo& end = ends[i];
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    const Expected e = expectedFor(*job.preset, job.options);
    const testmedia::MediaFacts f = testmedia::readBack(job.output);
    ASSERT_EQ(f.error, "");
    EXPECT_NE(f.format.find(e.demuxer), std::string::npos) << f.format;
    EXPECT_EQ(f.hasVideo, !e.videoCodec.empty());
    if (f.hasVideo && !e.videoCodec.empty()) {
      EXPECT_EQ(f.videoCodec, e.videoCodec);
      EXPECT_EQ(f.width, e.width);
      EXPECT_EQ(f.height, e.height);
      // ASF stamps in milliseconds, so its rate reads back a little off.
      EXPECT_NEAR(f.fps, e.fps, e.demuxer == "asf" ? 0.1 : 0.05);
      EXPECT_GT(f.videoFrames, 0);
    }
    ASSERT_TRUE(f.hasAudio);
    EXPECT_EQ(f.audioCodec, e.audioCodec);
    EXPECT_EQ(f.sampleRate, e.sampleRate);
    EXPECT_EQ(f.channels, e.channels);
    EXPECT_GT(f.audioSamples, 0);
  }
}

// Each sample-rate and audio-bitrate entry of each preset's advanced lists
// starts, converts and gives a file that plays: the encoder and the container
// both take the value, or the nearest one they take. The sound alone decides
// this, so a short sound without a picture is converted once per distinct
// combination of container, codec and values.
TEST(PresetSweep, EverySampleRateAndAudioBitrateEntryConverts) {
  ScratchDir dir;
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.2;
  clipSpec.video = false;
  const std::string clip = enginetest::makeClipOrFail(dir / "sound.mkv", clipSpec);

  struct Job {
    std::string what;  // preset and entry, for the failure message
    TOutputOptions options;
    std::string output;
  };
  std::vector<Job> jobs;
  std::map<std::string, size_t> seen;  // distinct combinations
  const std::string folder = dir.path().string();
  for (const Category& category : categories()) {
    for (const Preset& preset : category.presets) {
      const AdvancedLists offered = advancedListsFor(preset.number);
      for (const AdvancedSlot slot : {AdvancedSlot::SampleRate, AdvancedSlot::AudioBitrate}) {
        const AdvancedList& list = offered[static_cast<int>(slot)];
        for (size_t entry = 0; entry < list.items.size(); ++entry) {
          AdvancedLists lists = offered;
          lists[static_cast<int>(slot)].selected = static_cast<int>(entry);
          vantoro::Job job;
          job.input = clip;
          job.categoryIndex = category.index;
          job.presetIndex = preset.index;
          job.positions = selectedPositions(lists);
          const TOutputOptions o = outputOptionsFor(job);
          const std::string key = o.FileExt + "|" + std::string(preset.params.out) + "|" + o.AudioCodec + "|" +
                                  std::to_string(o.AudioSampleRate) + "|" + std::to_string(o.AudioBitrate) + "|" +
                                  std::to_string(o.AudioChannels) + "|" + std::to_string(o.TargetType) + "|" +
                                  std::to_string(o.NormType);
          if (!seen.emplace(key, jobs.size()).second) continue;
          const std::string output = dir / ("j" + std::to_string(jobs.size()) + std::string(preset.params.out));
          jobs.push_back({"preset " + std::to_string(preset.number) + " " + list.items[entry], o, output});
        }
      }
    }
  }
  TerminateLog log;
  TFFmpegVCL vcl;
  for (size_t i = 0; i < jobs.size(); ++i) {
    ASSERT_EQ(vcl.AddTask(clip, nullptr), static_cast<int>(i));
    ASSERT_TRUE(vcl.SetOutputFile(static_cast<int>(i), jobs[i].output, &jobs[i].options)) << vcl.LastErrMsg();
  }
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(2));
  ASSERT_TRUE(log.waitForBatchEnd(std::chrono::seconds(1200)));
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].what);
    const TTerminateInfo end = log.of(static_cast<int>(i));
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    if (!end.Finished) continue;
    const testmedia::MediaFacts f = testmedia::readBack(jobs[i].output);
    EXPECT_EQ(f.error, "");
    EXPECT_GT(f.audioSamples, 0);
  }
}

}  // namespace
}  // namespace vantoro::engine

#endif
