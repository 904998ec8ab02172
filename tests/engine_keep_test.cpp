// What a file holds besides one picture and one sound - every audio track
// with its language and title, the subtitles, chapters, tags and a music
// file's cover - goes into every output whose container holds it, read back
// with the FFmpeg libraries; the tracks a person picks are the ones kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "ff_ptr.h"
#include "output_plan.h"
#include "track_choice.h"
#include "transcoder.h"

#ifdef VANTORO_HAVE_CATALOGUE
#include "job_session.h"
#include "batch_run.h"
#include "catalogue.h"
#include "ffmpeg_engine.h"
#include "owner_loop.h"
#endif

extern "C" {
#include <libavformat/avformat.h>
}

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;

struct Track {
  std::string codec;
  std::string language;
  std::string title;
  bool isDefault = false;
};

struct Chapter {
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::string title;
};

// What a written file holds, as a player finds it.
struct Held {
  std::string error;
  std::string format;
  std::map<std::string, std::string> tags;  // the file's, keys in lower case
  std::map<std::string, std::string> firstAudioTags;
  std::vector<Track> audio;
  std::vector<Track> subtitles;
  int videoStreams = 0;  // moving pictures, covers not counted
  std::string cover;     // the codec of the cover picture; "" when there is none
  std::vector<Chapter> chapters;

  // A tag of the file; Ogg keeps them with its stream.
  std::string tag(const std::string& key) const {
    if (auto it = tags.find(key); it != tags.end()) return it->second;
    if (auto it = firstAudioTags.find(key); it != firstAudioTags.end()) return it->second;
    return "";
  }
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::map<std::string, std::string> tagsOf(const AVDictionary* dict) {
  std::map<std::string, std::string> tags;
  for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX));)
    tags[lower(e->key)] = e->value;
  return tags;
}

Held heldIn(const std::string& path) {
  Held h;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0) {
    h.error = "cannot open " + path;
    return h;
  }
  ff::InputContextPtr ic(raw);
  if (avformat_find_stream_info(ic.get(), nullptr) < 0) {
    h.error = "no stream info";
    return h;
  }
  h.format = ic->iformat->name;
  h.tags = tagsOf(ic->metadata);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    const std::map<std::string, std::string> tags = tagsOf(st->metadata);
    const auto value = [&](const char* key) {
      const auto it = tags.find(key);
      return it == tags.end() ? std::string() : it->second;
    };
    const Track t{avcodec_get_name(st->codecpar->codec_id), value("language"), value("title"),
                  (st->disposition & AV_DISPOSITION_DEFAULT) != 0};
    switch (st->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
          h.cover = t.codec;
        else
          ++h.videoStreams;
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (h.audio.empty()) h.firstAudioTags = tags;
        h.audio.push_back(t);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        h.subtitles.push_back(t);
        break;
      default:
        break;
    }
  }
  for (unsigned i = 0; i < ic->nb_chapters; ++i) {
    const AVChapter* c = ic->chapters[i];
    const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
    h.chapters.push_back({av_rescale_q(c->start, c->time_base, {1, 1000}),
                          av_rescale_q(c->end, c->time_base, {1, 1000}), title ? title->value : ""});
  }
  return h;
}

// A film as people own them: two languages of sound with titles, two
// subtitles, chapters and a title.
testmedia::ClipSpec filmSpec(double seconds = 2.0) {
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = seconds;
  clipSpec.audioStreams = 2;
  clipSpec.audioLanguages = {"eng", "chi"};
  clipSpec.audioTitles = {"English", "中文"};
  clipSpec.subtitles = true;
  clipSpec.subtitleLanguages = {"eng", "chi"};
  clipSpec.tags = {{"title", "A Film"}, {"comment", "kept as it is"}};
  for (double at = 0; at < seconds; at += 1.0) clipSpec.chapterStartsSec.push_back(at);
  return clipSpec;
}

// A music file with its tags and a cover picture.
testmedia::ClipSpec songSpec(const std::string& encoder, const std::string& cover) {
  testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 1.5;
  clipSpec.video = false;
  clipSpec.audioEncoder = encoder;
  clipSpec.cover = cover;
  clipSpec.tags = {{"title", "A Song"}, {"artist", "Someone"}, {"album", "An Album"}};
  return clipSpec;
}

const std::map<std::string, std::string> kTitleOf = {{"eng", "English"}, {"chi", "中文"}};

// The tracks are those of the languages, in that order. Where the container
// keeps no language (`kept` false), its title, if any, tells the track.
void expectLanguages(const std::vector<Track>& tracks, const std::vector<std::string>& languages, bool kept = true) {
  ASSERT_EQ(tracks.size(), languages.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (kept || (!tracks[i].language.empty() && tracks[i].language != "und"))
      EXPECT_TRUE(sameLanguage(tracks[i].language, languages[i])) << i << ": " << tracks[i].language;
    else if (!tracks[i].title.empty())
      EXPECT_EQ(tracks[i].title, kTitleOf.at(languages[i])) << i;
  }
}

struct Converted {
  TaskOutcome outcome;
  Held held;
};

Converted convert(const std::string& input, const std::string& output, TOutputOptions options,
                  const EncoderOpenFn& opener = {}) {
  options.FileName = output;
  TaskHooks hooks;
  hooks.openEncoder = opener;
  TInputOptions in;
  in.FileName = input;
  Converted c;
  c.outcome = convertFile(in, options, hooks);
  if (c.outcome.finished) c.held = heldIn(c.outcome.outputPath);
  return c;
}

TEST(KeepTracks, TheTracksPickedAreKeptInTheirOrderTheFirstTheDefault) {
  ScratchDir dir;
  const std::string film = enginetest::makeClipOrFail(dir / "film.mkv", filmSpec());
  struct Case {
    std::string audioTracks, subtitleTracks;
    int burn;
    std::vector<std::string> audio, subtitles;  // languages kept, in order
  };
  const Case cases[] = {
      {"", "", 0, {"eng"}, {"eng", "chi"}},     {"2", "", 0, {"chi"}, {"eng", "chi"}},
      {"2,1", "2", 0, {"chi", "eng"}, {"chi"}}, {"all", "none", 0, {"eng", "chi"}, {}},
      {"1", "all", 1, {"eng"}, {"chi"}},  // a subtitle drawn into the picture is not kept as a track too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audioTracks + " / " + c.subtitleTracks + " / " + std::to_string(c.burn));
    TOutputOptions o = enginetest::encodeInto(".mkv");
    o.AudioTracks = c.audioTracks;
    o.SubtitleTracks = c.subtitleTracks;
    o.BurnSubtitle = c.burn;
    const Converted out = convert(film, dir / "out.mkv", o);
    ASSERT_TRUE(out.outcome.finished) << out.outcome.message;
    expectLanguages(out.held.audio, c.audio);
    expectLanguages(out.held.subtitles, c.subtitles);
    for (size_t i = 0; i < out.held.audio.size(); ++i) {
      EXPECT_EQ(out.held.audio[i].isDefault, i == 0) << i;
      EXPECT_EQ(out.held.audio[i].title, kTitleOf.at(c.audio[i]));
    }
  }
}

TEST(KeepTracks, TheClassicRuleTakesThePreferredLanguageThenTheUsualTrack) {
  ScratchDir dir;
  const std::string film = enginetest::makeClipOrFail(dir / "film.mkv", filmSpec(1.0));
  struct Case {
    std::string preferred;
    std::string kept;
  };
  const Case cases[] = {{"chi;eng", "chi"}, {"fre;zho", "chi"}, {"eng", "eng"}, {"jpn", "eng"}, {"", "eng"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred);
    TOutputOptions o = enginetest::encodeInto(".mkv");
    o.PreferredAudioLanguages = c.preferred;
    const Converted out = convert(film, dir / "out.mkv", o);
    ASSERT_TRUE(out.outcome.finished) << out.outcome.message;
    expectLanguages(out.held.audio, {c.kept});
  }
}

TEST(KeepTracks, ATrackTheFileLacksFailsTheTaskAndSaysHowManyThereAre) {
  ScratchDir dir;
  const std::string film = enginetest::makeClipOrFail(dir / "film.mkv", filmSpec(1.0));
  struct Case {
    std::string audioTracks, subtitleTracks;
    std::string said;
  };
  const Case cases[] = {
      {"3", "", "文件中没有第 3 条音轨（文件共有 2 条音轨）"},
      {"1,4", "", "文件中没有第 4 条音轨（文件共有 2 条音轨）"},
      {"", "5", "文件中没有第 5 条字幕（文件共有 2 条字幕）"},
  };
  for (const Case& c : cases) {
    TOutputOptions o = enginetest::encodeInto(".mkv");
    o.AudioTracks = c.audioTracks;
    o.SubtitleTracks = c.subtitleTracks;
    const Converted out = convert(film, dir / "out.mkv", o);
    EXPECT_FALSE(out.outcome.finished);
    EXPECT_EQ(out.outcome.kind, TFailureKind::NothingToConvert);
    EXPECT_EQ(out.outcome.message, c.said);
    EXPECT_EQ(dir.fileCount(), 1);  // nothing left behind
  }
}

TEST(KeepChapters, APartKeepsTheChaptersInsideItCutAndCountedFromItsStart) {
  ScratchDir dir;
  const std::string film = enginetest::makeClipOrFail(dir / "film.mkv", filmSpec(4.0));
  // The copy starts at the key frame before 1.5 s.
  int64_t keyMs = 0;
  for (const int64_t us : testmedia::keyFrameTimesUs(film))
    if (us <= 1500000) keyMs = us / 1000;
  ASSERT_GT(keyMs, 1000);
  struct Case {
    const char* name;
    TOutputOptions options;
    int64_t startMs;
  };
  const Case cases[] = {{"encoded.mkv", enginetest::encodeInto(".mkv"), 1500},
                        {"encoded.mp4", enginetest::mp4Options(), 1500},
                        {"copied.mkv", enginetest::copyInto(".mkv"), keyMs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOutputOptions o = c.options;
    o.TimeStart = 1500 * int64_t(1000);
    o.TimeLength = 1000 * int64_t(1000);  // to 2.5 s: the second chapter's end and the third's start
    const Converted out = convert(film, dir / c.name, o);
    ASSERT_TRUE(out.outcome.finished) << out.outcome.message;
    const std::vector<Chapter>& got = out.held.chapters;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].title, "Chapter 2");
    EXPECT_EQ(got[0].startMs, 0);
    EXPECT_NEAR(got[0].endMs, 2000 - c.startMs, 1);
    EXPECT_EQ(got[1].title, "Chapter 3");
    EXPECT_NEAR(got[1].startMs, 2000 - c.startMs, 1);
    if (std::string(c.name).ends_with(".mkv")) EXPECT_NEAR(got[1].endMs, 2500 - c.startMs, 1);
    // The subtitles shown in the part come along, from its start.
    EXPECT_EQ(out.held.subtitles.size(), 2u);
  }
}

TEST(KeepSubtitles, EachContainerTakesTextAsItsOwnKindAndPicturesWhereItHoldsThem) {
  struct Case {
    const char* muxer;
    AVCodecID codec;
    AVCodecID becomes;  // AV_CODEC_ID_NONE: left out
  };
  const Case cases[] = {
      {"mp4", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_MOV_TEXT},
      {"mp4", AV_CODEC_ID_ASS, AV_CODEC_ID_MOV_TEXT},
      {"mp4", AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_MOV_TEXT},
      {"mp4", AV_CODEC_ID_DVD_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE},
      {"mp4", AV_CODEC_ID_HDMV_PGS_SUBTITLE, AV_CODEC_ID_NONE},
      {"mov", AV_CODEC_ID_WEBVTT, AV_CODEC_ID_MOV_TEXT},
      {"3gp", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_MOV_TEXT},
      {"matroska", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_SUBRIP},
      {"matroska", AV_CODEC_ID_ASS, AV_CODEC_ID_ASS},
      {"matroska", AV_CODEC_ID_WEBVTT, AV_CODEC_ID_WEBVTT},
      {"matroska", AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_SUBRIP},
      {"matroska", AV_CODEC_ID_HDMV_PGS_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE},
      {"matroska", AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_DVB_SUBTITLE},
      {"webm", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_WEBVTT},
      {"webm", AV_CODEC_ID_HDMV_PGS_SUBTITLE, AV_CODEC_ID_NONE},
      {"vob", AV_CODEC_ID_DVD_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE},
      {"vob", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_NONE},
      {"avi", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_NONE},
      {"asf", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_NONE},
      {"flv", AV_CODEC_ID_SUBRIP, AV_CODEC_ID_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.muxer) + " " + avcodec_get_name(c.codec));
    const AVOutputFormat* format = av_guess_format(c.muxer, nullptr, nullptr);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(avcodec_get_name(subtitleTarget(format, c.codec)), std::string(avcodec_get_name(c.becomes)));
  }
}

TEST(KeepSubtitles, APartWithNoSubtitleInItStillConverts) {
  ScratchDir dir;
  const std::string film = enginetest::makeClipOrFail(dir / "film.mkv", filmSpec(2.0));
  // The lines show from every half second for 0.4 s: none between 0.42 s and 0.48 s.
  for (const TOutputOptions& given : {enginetest::mp4Options(), enginetest::encodeInto(".mkv")}) {
    SCOPED_TRACE(given.FileExt);
    TOutputOptions o = given;
    o.TimeStart = 420 * int64_t(1000);
    o.TimeLength = 60 * int64_t(1000);
    const Converted out = convert(film, dir / ("part" + given.FileExt), o);
    ASSERT_TRUE(out.outcome.finished) << out.outcome.message;
    EXPECT_EQ(out.held.audio.size(), 1u);
  }
}

TEST(KeepSubtitles, ASubtitleThatCannotBeConvertedIsLeftOutAndTheFileStillConverts) {
  ScratchDir dir;
  const std::string film = enginetest::makeClipOrFail(dir / "film.mkv", filmSpec(1.0));
  enginetest::LogCapture log;
  const EncoderOpenFn refuseText = [](AVCodecContext* e, const AVCodec* codec, AVDictionary** opts) {
    return codec->id == AV_CODEC_ID_MOV_TEXT ? AVERROR(ENOSYS) : avcodec_open2(e, codec, opts);
  };
  const Converted out = convert(film, dir / "out.mp4", enginetest::mp4Options(), refuseText);
  ASSERT_TRUE(out.outcome.finished) << out.outcome.message;
  EXPECT_TRUE(out.held.subtitles.empty());
  EXPECT_EQ(out.held.audio.size(), 1u);
  // Said once, naming both tracks and why.
  const std::vector<std::string> said = log.with("略去了字幕 1（subrip：无法打开 mov_text 编码器");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("字幕 2（subrip："), std::string::npos) << said[0];
}

#ifdef VANTORO_HAVE_CATALOGUE

int categoryIndexOf(int presetNumber) {
  for (const Category& c : categories())
    if (c.code == presetNumber / 100) return c.index;
  return -1;
}

struct Job {
  std::string input;
  int preset = 0;
};

struct BatchResult {
  std::vector<std::string> outputs;
  std::vector<TTerminateInfo> ends;
};

// Adds each file with its preset at the preset's preselected choices and
// converts the rows through the batch, as the window and the command line do.
BatchResult convertRows(const std::vector<Job>& jobs, const std::string& folder, const BatchSettings& settings) {
  FFmpegEngine engine;
  std::vector<vantoro::Job> rows;
  for (const Job& job : jobs) {
    const Preset* preset = presetByNumber(job.preset);
    EXPECT_NE(preset, nullptr) << job.preset;
    if (!preset) return {};
    const OpenedJob opened =
        openJob(engine, job.input,
                {categoryIndexOf(job.preset), preset->index, selectedPositions(advancedListsFor(job.preset))}, {folder},
                [](const std::string&) {});
    EXPECT_TRUE(opened.job) << opened.refused.detail;
    if (opened.job) rows.push_back(*opened.job);
  }
  BatchResult result;
  TTerminateInfo none;
  none.TaskIndex = -2;
  result.ends.assign(rows.size(), none);
  QueueLoop owner;
  BatchEvents events;
  const BatchRun* run = nullptr;  // the batch knows each task's row
  events.taskEnded = [&result, &run](const TTerminateInfo& info) {
    if (const int row = run->positionOfTask(info.TaskIndex); row >= 0) result.ends[static_cast<size_t>(row)] = info;
  };
  BatchRun batch(engine, owner, std::move(events));
  run = &batch;
  const StartOutcome start = batch.start(rows, settings);
  EXPECT_TRUE(start.started()) << start.message;
  if (!start.started()) return result;
  EXPECT_TRUE(owner.runUntil([&batch] { return batch.state() == BatchState::Done; }, 900 * 1000));
  result.outputs = start.outputPaths;
  return result;
}

// A film and two music files through a preset of every container family:
// each output holds what its container can of the tracks, tags, chapters,
// subtitles and cover, and the log names the subtitles left out.
TEST(KeepEverything, EachContainerFamilyHoldsWhatItCanOfTheFile) {
  ScratchDir dir;
  const std::string film = enginetest::makeClipOrFail(dir / "film.mkv", filmSpec());
  const std::string mp3 = enginetest::makeClipOrFail(dir / "song.mp3", songSpec("libmp3lame", "mjpeg"));
  const std::string flac = enginetest::makeClipOrFail(dir / "song.flac", songSpec("flac", "png"));
  // A cover of another kind, in a Matroska file's attachments.
  const std::string mka = enginetest::makeClipOrFail(dir / "song.mka", songSpec("flac", "tiff"));
  ASSERT_EQ(heldIn(mka).cover, "tiff");
  ASSERT_EQ(heldIn(mp3).cover, "mjpeg");
  ASSERT_EQ(heldIn(flac).cover, "png");
  ASSERT_EQ(heldIn(film).chapters.size(), 2u);

  enum Chapters { NoChapters, TwoChapters, AnyChapters };
  struct Case {
    std::string input;
    int preset;
    std::string demuxer;
    std::vector<std::string> audio;  // languages kept, in order; the first the default track
    std::string subtitleCodec;       // both subtitles, converted to this; "" none, and the log says so
    Chapters chapters;
    bool tags;          // the title (and a song's artist and album) kept
    bool encoderTag;    // "encoder" names this program
    std::string cover;  // a song's cover
  };
  const std::vector<std::string> chi{"chi"}, both{"eng", "chi"};
  const Case cases[] = {
      {film, 202, "mp4", chi, "mov_text", TwoChapters, true, true, ""},        // H.264 MP4, classic
      {film, 4005, "mp4", both, "mov_text", TwoChapters, true, true, ""},      // H.264 MP4 by quality
      {film, 4200, "mp4", both, "mov_text", TwoChapters, true, true, ""},      // stream copy into MP4
      {film, 209, "matroska", chi, "subrip", TwoChapters, true, true, ""},     // MKV, classic
      {film, 4201, "matroska", both, "subrip", TwoChapters, true, true, ""},   // stream copy into MKV
      {film, 4004, "matroska", both, "webvtt", TwoChapters, true, false, ""},  // VP9 WebM
      {film, 200, "avi", chi, "", NoChapters, true, false, ""},
      {film, 206, "asf", chi, "", AnyChapters, true, false, ""},   // WMV
      {film, 208, "mpeg", chi, "", NoChapters, false, false, ""},  // MPEG-2 program stream
      {film, 100, "mp3", chi, "", AnyChapters, true, true, ""},
      {film, 104, "m4a", chi, "", TwoChapters, true, false, ""},
      {film, 110, "flac", chi, "", AnyChapters, true, false, ""},
      {film, 4101, "ogg", chi, "", AnyChapters, true, false, ""},     // Opus
      {mp3, 4103, "m4a", {""}, "", NoChapters, true, true, "mjpeg"},  // AAC in M4A
      {mp3, 110, "flac", {""}, "", NoChapters, true, false, "mjpeg"},
      {flac, 100, "mp3", {""}, "", NoChapters, true, true, "png"},
      {flac, 4101, "ogg", {""}, "", NoChapters, true, false, ""},   // Opus holds no cover here
      {mka, 4103, "m4a", {""}, "", NoChapters, true, true, "png"},  // made a PNG picture
      {mka, 100, "mp3", {""}, "", NoChapters, true, true, "png"},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) jobs.push_back({c.input, c.preset});
  ScratchDir out;
  enginetest::LogCapture log;
  BatchSettings settings{out.path().string(), false, tpNormal, 2, "chi;eng", "chi"};
  const BatchResult result = convertRows(jobs, out.path().string(), settings);
  ASSERT_EQ(result.ends.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.input + " " + std::to_string(c.preset));
    ASSERT_TRUE(result.ends[i].Finished) << result.ends[i].ExceptionMsg;
    const std::string& output = result.outputs[i];
    const Held h = heldIn(output);
    ASSERT_EQ(h.error, "");
    EXPECT_NE(h.format.find(c.demuxer), std::string::npos) << h.format;
    const bool isFilm = c.input == film;
    // Sound: the tracks kept, with their languages and the first as the default.
    ASSERT_EQ(h.audio.size(), c.audio.size());
    const bool keepsLanguages = c.demuxer == "matroska" || c.demuxer == "mp4" || c.demuxer == "m4a";
    if (isFilm) expectLanguages(h.audio, c.audio, keepsLanguages);
    if (h.audio.size() > 1) {
      EXPECT_TRUE(h.audio[0].isDefault);
      EXPECT_FALSE(h.audio[1].isDefault);
    }
    if (c.demuxer == "matroska" && isFilm)
      for (size_t k = 0; k < h.audio.size(); ++k) EXPECT_EQ(h.audio[k].title, kTitleOf.at(c.audio[k]));
    // Subtitles: both, the preferred language's the default one; or none, and the log says which were left out.
    if (isFilm && !c.subtitleCodec.empty()) {
      ASSERT_EQ(h.subtitles.size(), 2u);
      expectLanguages(h.subtitles, both);
      for (const Track& t : h.subtitles) EXPECT_EQ(t.codec, c.subtitleCodec);
      EXPECT_FALSE(h.subtitles[0].isDefault);
      EXPECT_TRUE(h.subtitles[1].isDefault);
      EXPECT_TRUE(log.with(output + "”：略去了").empty());
    } else {
      EXPECT_TRUE(h.subtitles.empty());
      const size_t said = log.with(output + "”：略去了字幕 1（subrip：").size();
      EXPECT_EQ(said, size_t(isFilm));
    }
    // Chapters with their titles.
    if (c.chapters == TwoChapters) {
      ASSERT_EQ(h.chapters.size(), 2u);
      EXPECT_EQ(h.chapters[0].title, "Chapter 1");
      EXPECT_EQ(h.chapters[1].title, "Chapter 2");
      EXPECT_NEAR(h.chapters[1].startMs, 1000, 1);
    } else if (c.chapters == NoChapters) {
      EXPECT_TRUE(h.chapters.empty());
    }
    // Tags: those of the input, under the container's keys; none invented.
    if (c.tags) {
      EXPECT_EQ(h.tag("title"), isFilm ? "A Film" : "A Song");
      EXPECT_EQ(h.tag("artist"), isFilm ? "" : "Someone");
      if (!isFilm && c.demuxer != "avi") EXPECT_EQ(h.tag("album"), "An Album");
    }
    if (c.encoderTag) EXPECT_EQ(h.tag("encoder").rfind("Vantoro ", 0), 0u) << h.tag("encoder");
    // A cover stays a cover: never a video stream.
    EXPECT_EQ(h.cover, c.cover);
    const bool soundOnly = c.demuxer == "mp3" || c.demuxer == "m4a" || c.demuxer == "flac" || c.demuxer == "ogg";
    EXPECT_EQ(h.videoStreams, isFilm && !soundOnly ? 1 : 0);
  }
}

#endif  // VANTORO_HAVE_CATALOGUE

}  // namespace
}  // namespace vantoro::engine
