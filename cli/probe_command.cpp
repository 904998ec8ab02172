/*
 * Describes media files for the probe subcommand, as text or as JSON. runProbe runs worker
 * threads, each with its own TAVProbe, that take file indexes from a shared counter and fill the
 * result slot of that index. Once all threads have joined, the results are printed in the order
 * the files were given. probeJson builds one file's object, using streamJson, kindName and
 * dispositionJson for each stream, and values the file does not give become null.
 */
#include "probe_command.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "track_choice.h"
#include "user_messages.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vantoro {

namespace {

using nlohmann::ordered_json;

// Microseconds as seconds; null when not known.
ordered_json seconds(int64_t us, bool known) { return known ? ordered_json(us / 1e6) : ordered_json(nullptr); }

// An empty language or title reads as null rather than as an empty string.
ordered_json textOrNull(const std::string& text) { return text.empty() ? ordered_json(nullptr) : ordered_json(text); }

// A video stream holding an attached picture is named "cover"; any kind not listed here is
// "unknown".
const char* kindName(const engine::TStreamInfo& s) {
  switch (s.Kind) {
    case engine::TStreamKind::Video:
      return s.AttachedPicture ? "cover" : "video";
    case engine::TStreamKind::Audio:
      return "audio";
    case engine::TStreamKind::Subtitle:
      return "subtitle";
    case engine::TStreamKind::Data:
      return "data";
    case engine::TStreamKind::Attachment:
      return "attachment";
    default:
      return "unknown";
  }
}

// The stream's flags under the names the ffmpeg tools give them.
ordered_json dispositionJson(int disposition) {
  static constexpr struct {
    const char* name;
    int flag;
  } kFlags[] = {
      {"default", AV_DISPOSITION_DEFAULT},
      {"forced", AV_DISPOSITION_FORCED},
      {"attached_pic", AV_DISPOSITION_ATTACHED_PIC},
      {"original", AV_DISPOSITION_ORIGINAL},
      {"dub", AV_DISPOSITION_DUB},
      {"comment", AV_DISPOSITION_COMMENT},
      {"lyrics", AV_DISPOSITION_LYRICS},
      {"karaoke", AV_DISPOSITION_KARAOKE},
      {"hearing_impaired", AV_DISPOSITION_HEARING_IMPAIRED},
      {"visual_impaired", AV_DISPOSITION_VISUAL_IMPAIRED},
      {"captions", AV_DISPOSITION_CAPTIONS},
      {"descriptions", AV_DISPOSITION_DESCRIPTIONS},
  };
  ordered_json j = ordered_json::object();
  // Every key is written as true or false; e.g. DEFAULT|FORCED gives default and forced true and
  // the rest false.
  for (const auto& f : kFlags) j[f.name] = (disposition & f.flag) != 0;
  return j;
}

ordered_json streamJson(const engine::TStreamInfo& s) {
  ordered_json j;
  j["index"] = s.Index;
  j["kind"] = kindName(s);
  // Zero or a negative number shows as null.
  j["number"] = s.Number > 0 ? ordered_json(s.Number) : ordered_json(nullptr);
  j["codec"] = s.CodecName;
  j["language"] = textOrNull(s.Language);
  // A name is given only when normalLanguage finds something in the tag; otherwise null.
  j["language_name"] =
      normalLanguage(s.Language).empty() ? ordered_json(nullptr) : ordered_json(languageName(s.Language));
  j["title"] = textOrNull(s.Title);
  j["disposition"] = dispositionJson(s.Disposition);
  j["bit_rate"] = s.BitRate > 0 ? ordered_json(s.BitRate) : ordered_json(nullptr);
  // Microseconds become seconds, e.g. 1500000 gives 1.5; zero or a negative value is null.
  j["duration"] = seconds(s.Duration, s.Duration > 0);
  switch (s.Kind) {
    case engine::TStreamKind::Video:
      j["width"] = s.Width;
      j["height"] = s.Height;
      // Numerator over denominator, e.g. 24000/1001 gives about 23.976. It is null for a cover
      // picture or when either part is not positive, which also avoids dividing by zero.
      j["frame_rate"] = s.FrameRateNum > 0 && s.FrameRateDen > 0 && !s.AttachedPicture
                            ? ordered_json(double(s.FrameRateNum) / s.FrameRateDen)
                            : ordered_json(nullptr);
      break;
    case engine::TStreamKind::Audio:
      j["sample_rate"] = s.SampleRate;
      j["channels"] = s.Channels;
      break;
    case engine::TStreamKind::Subtitle:
      j["text"] = s.TextSubtitle;
      break;
    default:
      break;
  }
  return j;
}

}  // namespace

ordered_json probeJson(const engine::TAVProbe& probe) {
  const engine::TFileStreamInfo& info = probe.FileStreamInfo();
  ordered_json j;
  j["file"] = probe.FileName();
  j["format"] = info.FormatName;
  j["format_long_name"] = info.FormatLongName;
  j["duration"] = seconds(info.Duration, info.Duration > 0);
  // Always a number, so a start of 0 shows as 0, not null.
  j["start_time"] = seconds(info.StartTime, true);
  j["size"] = probe.FileSize();
  j["bit_rate"] = info.BitRate > 0 ? ordered_json(info.BitRate) : ordered_json(nullptr);
  ordered_json tags = ordered_json::object();
  for (const auto& [key, value] : info.Tags) tags[key] = value;
  j["tags"] = std::move(tags);
  ordered_json streams = ordered_json::array();
  for (const engine::TStreamInfo& s : info.Streams) streams.push_back(streamJson(s));
  j["streams"] = std::move(streams);
  ordered_json chapters = ordered_json::array();
  for (size_t i = 0; i < info.Chapters.size(); ++i) {
    const engine::TChapterInfo& c = info.Chapters[i];
    chapters.push_back({{"number", i + 1},
                        {"start", seconds(c.Start, true)},
                        {"end", seconds(c.End, true)},
                        {"title", textOrNull(c.Title)}});
  }
  j["chapters"] = std::move(chapters);
  return j;
}

int runProbe(const std::vector<std::string>& files, bool json) {
  // Files are probed side by side on every core; their descriptions are
  // printed in the order given.
  struct Result {
    bool ok = false;
    std::string text;
    ordered_json json;
  };
  // One slot per file, written only by the thread that took its index, so no lock guards the
  // slots.
  std::vector<Result> results(files.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    engine::TAVProbe probe;
    // The post-increment hands each index to exactly one thread; a thread stops once its index is
    // past the last file.
    for (size_t i = next++; i < files.size(); i = next++) {
      const bool ok = probe.LoadFile(files[i], {});
      // The probe's reason leaves the file to whoever shows it.
      const std::string reason =
          ok ? std::string() : reasonWithDetail(reasonInChinese(probe.LastErrorKind()), probe.LastErrMsg());
      // A failed file becomes an object with just its name and the reason.
      if (json)
        results[i] = {ok, {}, ok ? probeJson(probe) : ordered_json{{"file", files[i]}, {"error", reason}}};
      else
        results[i] = {ok, ok ? probe.FileInfoText() : files[i] + "：" + reason, {}};
    }
  };
  // At most one worker per file and one per core, with one core assumed when the count is unknown
  // (0); e.g. 3 files on 8 cores give two threads plus the caller.
  const size_t workers = std::min<size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency()));
  {
    // Each jthread joins when the pool leaves scope, so every result is set before any is read.
    std::vector<std::jthread> pool;
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
  }
  int failures = 0;
  for (const Result& r : results) failures += !r.ok;
  if (json) {
    ordered_json all = ordered_json::array();
    for (Result& r : results) all.push_back(std::move(r.json));
    // Names and tags that are not UTF-8 cannot be JSON strings: their bad
    // bytes become U+FFFD.
    std::cout << all.dump(2, ' ', false, ordered_json::error_handler_t::replace) << '\n';
    return failures ? 1 : 0;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // The text's own lines stay lines; a line break in the file's name does not.
    std::string text = results[i].text;
    const std::string name = terminalSafe(files[i]);
    // Replaces each raw occurrence of the name with its safe form, searching on past the
    // replacement so it is not matched again. An empty name is skipped, since it would be found
    // everywhere. The later pass keeps line breaks, so the name must lose its own first.
    for (size_t at = files[i].empty() ? std::string::npos : text.find(files[i]); at != std::string::npos;
         at = text.find(files[i], at + name.size()))
      text.replace(at, files[i].size(), name);
    (results[i].ok ? std::cout : std::cerr) << terminalSafe(text, true) << "\n";
  }
  return failures ? 1 : 0;
}

}  // namespace vantoro
