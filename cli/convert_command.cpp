#include "convert_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <tuple>

#include "add_file.h"
#include "job_session.h"
#include "batch_run.h"
#include "catalogue.h"
#include "clip_request.h"
#include "command_line.h"
#include "ff_logger.h"
#include "ffmpeg_engine.h"
#include "free_space.h"
#include "output_folder.h"
#include "start_plan.h"
#include "text_formats.h"
#include "track_choice.h"
#include "user_messages.h"

namespace vantoro {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;  // the signal that came, 0 before one

void onInterrupt(int sig) { g_interrupted = sig; }

// While a batch runs, Ctrl+C, a closed terminal (SIGHUP), kill (SIGTERM) and
// SIGQUIT stop it the same way: the running files end, their temporary files
// go, and the summary is printed. (A reader that went away, SIGPIPE, is
// ignored by the whole program.)
class InterruptSignals {
 public:
  InterruptSignals() {
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &m_previous[i]);
  }
  ~InterruptSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &m_previous[i], nullptr);
  }
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;
  bool interrupted() const { return g_interrupted != 0; }
  int signalNumber() const { return g_interrupted; }

 private:
  static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::array<struct sigaction, 4> m_previous{};
};

struct PresetPosition {
  int categoryIndex = -1;
  int presetIndex = -1;
};

PresetPosition findPreset(int number) {
  for (const Category& category : categories())
    for (const Preset& preset : category.presets)
      if (preset.number == number) return {category.index, preset.index};
  return {};
}

// Why the output folder cannot be used, in the command line's words.
std::string folderRefusal(const std::string& folder, const FolderCheck& check) {
  StartProblem problem;
  problem.what = StartProblem::What::OutputFolder;
  problem.path = folder;
  problem.kind = check.kind;
  problem.folderExists = check.exists;
  return startProblemText(problem, TextFace::CommandLine);
}

// The options choosing tracks.
struct TrackOption {
  const char* name;
  std::optional<std::string> ConvertCommand::*typed;
  TTrackInfo::Kind kind;
};
constexpr std::array<TrackOption, 3> kTrackOptions{{
    {"--audio-tracks", &ConvertCommand::audioTracks, TTrackInfo::Audio},
    {"--subtitles", &ConvertCommand::subtitleTracks, TTrackInfo::Subtitle},
    {"--burn-subtitle", &ConvertCommand::burnSubtitle, TTrackInfo::Subtitle},
}};

int trackCount(const std::vector<TTrackInfo>& tracks, TTrackInfo::Kind kind) {
  return static_cast<int>(
      std::count_if(tracks.begin(), tracks.end(), [kind](const TTrackInfo& t) { return t.TrackKind == kind; }));
}

// The job's choice of tracks as the three options say it, in their order.
std::array<TrackList, 3> choiceLists(const RowTrackChoice& choice) {
  TrackList burn;
  if (choice.burnSubtitle > 0) burn = TrackList{TrackList::Listed, {choice.burnSubtitle}};
  return {choice.audio, choice.subtitles, burn};
}

// Why a file cannot keep the tracks its job asks for: the reason and its
// detail, both empty when it has every track asked for.
std::pair<std::string, std::string> missingTracks(const Job& job) {
  const std::array<TrackList, 3> lists = choiceLists(job.trackChoice);
  for (size_t i = 0; i < kTrackOptions.size(); ++i) {
    const TrackOption& option = kTrackOptions[i];
    if (lists[i].mode != TrackList::Listed) continue;
    const int count = trackCount(job.tracks, option.kind);
    std::string missing;
    for (const int n : lists[i].numbers)
      if (n > count) missing += (missing.empty() ? "" : "、") + std::to_string(n);
    if (missing.empty()) continue;
    const char* word = option.kind == TTrackInfo::Audio ? "音轨" : "字幕";
    return {"选项 " + std::string(option.name) + " 指定的第 " + missing + " 条" + word + "不存在",
            count == 0 ? std::string("文件没有") + word : "文件只有 " + std::to_string(count) + " 条" + word};
  }
  return {};
}

// "2（中文）": a track by its number and, when known, its language.
std::string trackLabel(const std::vector<TTrackInfo>& tracks, TTrackInfo::Kind kind, int number) {
  for (const TTrackInfo& t : tracks)
    if (t.TrackKind == kind && t.Number == number && !normalLanguage(t.Language).empty())
      return std::to_string(number) + "（" + languageName(t.Language) + "）";
  return std::to_string(number);
}

// What a job's own choice of tracks keeps of its file, for the dry run; ""
// when the job leaves it to the preset and the preferred languages.
std::string trackChoiceText(const Job& job) {
  const std::array<TrackList, 3> lists = choiceLists(job.trackChoice);
  std::string text;
  for (size_t i = 0; i < kTrackOptions.size(); ++i) {
    const TrackOption& option = kTrackOptions[i];
    const TrackList& list = lists[i];
    if (list.mode == TrackList::Rule) continue;
    const bool burn = i == 2;
    text += text.empty() ? "" : "；";
    text += burn ? "烧录字幕：" : option.kind == TTrackInfo::Audio ? "音轨：" : "字幕：";
    if (list.mode == TrackList::All)
      text += "全部（" + std::to_string(trackCount(job.tracks, option.kind)) + " 条）";
    else if (list.mode == TrackList::None)
      text += "不保留";
    for (size_t n = 0; n < list.numbers.size(); ++n)
      text += (n ? "、" : "") + trackLabel(job.tracks, option.kind, list.numbers[n]);
  }
  return text;
}

// "" when the outputs fit the output folder's disk, or when it cannot be told.
std::string spaceWarning(int64_t totalBytes, const std::string& folder) {
  const std::optional<int64_t> freeBytes = freeSpaceOf(folder);
  if (!freeBytes || totalBytes <= *freeBytes) return {};
  return "输出文件夹所在磁盘的剩余空间可能不够（需要约 " + sizeText(totalBytes) + "，剩余 " + sizeText(*freeBytes) + "）";
}

// --dry-run: the names the files would be written under, after the same
// checks as at a real start, and their estimated sizes; writes nothing.
int printDryRun(const JobSession& session, const ConvertCommand& command, bool folderExists, int skipped) {
  std::vector<JobRow> rows;
  for (const Job& job : session.jobs()) rows.push_back(jobRow(job));
  const StartPlan plan = planOutputsAtStart(rows, command.outputFolder, command.overwrite);
  if (!plan.ok) {
    std::cerr << startProblemText(plan.problem, TextFace::CommandLine) << "\n";
    return 2;
  }
  if (!command.quiet)
    std::printf("输出文件夹：%s%s\n", terminalSafe(command.outputFolder).c_str(),
                folderExists ? "" : "（尚不存在，转换时创建）");
  int64_t totalBytes = 0;
  int unknown = 0, planned = 0;
  for (int i = 0; i < session.size(); ++i) {
    const Job& job = session.job(i);
    const std::string input = terminalSafe(job.input);
    const std::string name = terminalSafe(plan.outputNames[static_cast<size_t>(i)]);
    if (outputPathTooLong(plan.outputPaths[static_cast<size_t>(i)])) {
      // The file system would refuse the output when it is written.
      std::fflush(stdout);
      std::cerr << "跳过  " << input << "\n      " << reasonInChinese(TFailureKind::NameTooLong) << "（" << name
                << "）\n";
      ++skipped;
      continue;
    }
    const std::optional<int64_t> bytes = job.estimate;
    if (bytes) totalBytes += *bytes;
    else ++unknown;
    ++planned;
    if (command.quiet) continue;
    std::printf("预计  %s -> %s (%s)\n", input.c_str(), name.c_str(), bytes ? sizeText(*bytes).c_str() : "未知");
    if (const std::string kept = trackChoiceText(job); !kept.empty()) std::printf("      %s\n", kept.c_str());
  }
  std::string total = sizeText(totalBytes);
  if (unknown > 0) total += "（" + std::to_string(unknown) + " 个文件的大小未知）";
  std::printf("共 %d 个文件：%d 个将转换，%d 个跳过，预计共 %s\n", planned + skipped, planned, skipped, total.c_str());
  std::fflush(stdout);
  if (const std::string warning = spaceWarning(totalBytes, command.outputFolder); !warning.empty())
    std::cerr << warning << "\n";
  return skipped > 0 ? 1 : 0;
}

}  // namespace

int runConvert(const ConvertCommand& command, const TerminalOutput& terminal) {
  const PresetPosition position = findPreset(command.presetNumber);
  if (position.categoryIndex < 0) {
    std::cerr << "没有编号为 " << command.presetNumber << " 的预置方案（用 vantoro-cli presets 查看）\n";
    return 2;
  }
  AdvancedLists lists = advancedListsFor(command.presetNumber);
  for (int slot = 0; slot < kAdvancedSlotCount; ++slot) {
    const int choice = command.choices[slot];
    if (choice < 0) continue;
    if (choice >= static_cast<int>(lists[slot].items.size())) {
      std::cerr << kAdvancedOptions[slot] << " 只有 " << lists[slot].items.size() << " 个选项（0 到 "
                << lists[slot].items.size() - 1 << "）\n";
      return 2;
    }
    lists[slot].selected = choice;
  }
  const ClipRequestParse clip = parseClipRequest(command.start, command.length, command.end);
  if (!clip.error.empty()) {
    std::cerr << terminalSafe(clip.error) << "\n";
    return 2;
  }
  // The jobs' own choice of tracks, the same for every file.
  TrackChoiceEdit trackChoice;
  for (size_t i = 0; i < kTrackOptions.size(); ++i) {
    const std::optional<std::string>& typed = command.*kTrackOptions[i].typed;
    if (!typed) continue;
    const OptionValue value = trackOptionValue(kTrackOptions[i].name, *typed);
    if (!value.error.empty()) {
      std::cerr << terminalSafe(value.error, true) << "\n";
      return 2;
    }
    if (i == 2) trackChoice.burnSubtitle = value.value.empty() ? 0 : std::stoi(value.value);
    else (i == 0 ? trackChoice.audio : trackChoice.subtitles) = parseTrackList(value.value);
  }
  // For the files without their own choice: the languages given, else the
  // one the system speaks.
  const std::string spoken = systemLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  std::string audioLanguages = spoken, subtitleLanguages = spoken;
  for (const auto& [option, typed, chosen] :
       {std::tuple{"--audio-lang", &command.audioLanguages, &audioLanguages},
        std::tuple{"--subtitle-lang", &command.subtitleLanguages, &subtitleLanguages}}) {
    if (!*typed) continue;
    const OptionValue value = languageOptionValue(option, **typed);
    if (!value.error.empty()) {
      std::cerr << terminalSafe(value.error, true) << "\n";
      return 2;
    }
    *chosen = value.value;
  }

  // A dry run makes nothing, not even the folder, but refuses what a real run
  // refuses, in the same words; a real run makes the folder when it starts.
  const FolderCheck folder = checkOutputFolder(command.outputFolder);
  if (!folder.ok()) {
    std::cerr << folderRefusal(command.outputFolder, folder) << "\n";
    return 2;
  }

  // Everything the engine's and the session's handlers touch is made before
  // them and so outlives them: Stop(true) and the engine's destructor return
  // only after the last handler call has returned.
  TerminalOutput shown = terminal;
  shown.quiet = command.quiet;
  ProgressPrinter printer(shown);
  // From here on FFmpeg's own messages (probing included) go through the
  // logger; they are shown with --verbose only.
  engine::TFFLogger logger;
  logger.SetLogLevel(command.verbose ? llInfo : llWarning);
  logger.SetFFmpegLogLevel(command.verbose ? llInfo : llQuiet);
  logger.SetOnLog([&printer](uint32_t, TLogLevel level, const std::string& msg) {
    printer.message((level <= llError ? "错误: " : level == llWarning ? "警告: " : "") + msg);
  });

  engine::FFmpegEngine engine;
  if (!ensureMediaLibraries(engine, {}, [](const std::string& line) { std::cerr << line << "\n"; })) return 2;

  // The batch's reports come to this thread through its own loop.
  QueueLoop loop;
  SessionEvents events;
  events.progress = [&printer](int, const TProgressInfo& info) { printer.progress(info); };
  events.jobEnded = [&printer](int, const TTerminateInfo& info) { printer.ended(info); };
  JobSession session(engine, loop, std::move(events));
  session.setSettings({command.outputFolder, command.overwrite, command.priority, command.threads, audioLanguages,
                       subtitleLanguages});

  int skipped = 0;
  const auto skip = [&skipped](const std::string& file, std::string_view reason, const std::string& detail) {
    std::fflush(stdout);
    std::cerr << "跳过  " << terminalSafe(file) << "\n      " << reasonWithDetail(reason, detail) << "\n";
    ++skipped;
  };
  const LogFn quiet = [](const std::string&) {};
  const JobChoice choice{position.categoryIndex, position.presetIndex, selectedPositions(lists)};
  // Jobs, and so the lines printed, in the order the files were given.
  for (const std::string& file : command.files) {
    if (const std::optional<RefusedFile> refused = session.add(file, choice, quiet)) {
      skip(file, refused->reason, refused->detail);
      continue;
    }
    const int index = session.size() - 1;
    const int64_t durationUs = session.job(index).durationUs;
    if (const auto ends = clipEnds(clip.request, durationUs)) {
      const FittedPart fitted = session.setPart(index, ends);
      const std::string fileLength = "文件长 " + clipTimeText(std::max<int64_t>(durationUs, 0));
      if (fitted.error != ClipRangeError::None) {
        session.remove(index);
        skip(file, clipRangeErrorText(fitted.error), fileLength);
        continue;
      }
      if (fitted.cutAtEnd && !command.quiet)
        std::cerr << "注意  " << terminalSafe(file) << "\n      " << reasonWithDetail(kPartCutAtEndNote, fileLength) << "\n";
    }
    session.setTracks(index, trackChoice);
    if (const auto [reason, detail] = missingTracks(session.job(index)); !reason.empty()) {
      session.remove(index);
      skip(file, reason, detail);
      continue;
    }
  }
  if (session.size() == 0) {
    std::cerr << "没有可以转换的文件\n";
    return 1;
  }
  if (command.dryRun) return printDryRun(session, command, folder.exists, skipped);

  std::vector<JobRow> rows;
  for (const Job& job : session.jobs()) rows.push_back(jobRow(job));
  printer.setRows(rows);

  bool stopped = false;
  int stoppedBy = 0;  // the signal that stopped the batch
  const auto started = std::chrono::steady_clock::now();
  {
    const InterruptSignals signals;
    std::optional<StartOutcome> start;
    // A script cannot answer a question: the warning is printed and the files convert.
    session.start(
        [&](const std::string&, const std::function<void(bool)>& answer) {
          int64_t totalBytes = 0;
          for (const Job& job : session.jobs()) totalBytes += job.estimate.value_or(0);
          if (const std::string warning = spaceWarning(totalBytes, command.outputFolder); !warning.empty())
            printer.message("警告: " + warning);
          answer(true);
        },
        [&start](const std::optional<StartOutcome>& outcome) { start = outcome; });
    if (!start || !start->started()) {
      if (start) std::cerr << startProblemText(start->problem, TextFace::CommandLine) << "\n";
      return 2;
    }
    printer.setOutputNames(start->outputNames);
    printer.started([&session] { return session.batch().overallText(); },
                    [&session](int taskId) { return session.indexOfTask(taskId); });
    // Files gone or unreadable since they were listed: failed, the others convert.
    for (const SkippedInput& gone : start->skipped) printer.failedAtStart(gone.row, gone.failure);
    while (!loop.runUntil([&session] { return session.batch().state() == BatchState::Done; }, 100)) {
      printer.tick();
      if (signals.interrupted()) {
        // Unfinished outputs are removed, nothing half-written stays; every
        // file's last line is printed before this returns.
        session.stop(0);
        stopped = true;
        stoppedBy = signals.signalNumber();
        break;
      }
    }
  }
  printer.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  int finished = 0, failed = skipped;
  for (const Job& job : session.jobs()) {
    finished += job.status == QueuedStatus::Done;
    failed += job.status == QueuedStatus::Failed;
  }
  std::printf("共 %d 个文件：%d 个完成，%d 个失败%s，用时 %.1f 秒\n", session.size() + skipped, finished, failed,
              stopped ? "，已停止" : "", seconds);
  // As a shell reports a command a signal ended: 130 after Ctrl+C, 143 after kill.
  if (stoppedBy > 0) return 128 + stoppedBy;
  return (finished == session.size() && skipped == 0) ? 0 : 1;
}

}  // namespace vantoro
