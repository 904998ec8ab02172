#include "convert_command.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <tuple>

#include "add_file.h"
#include "batch_run.h"
#include "catalogue.h"
#include "clip_request.h"
#include "command_line.h"
#include "ff_logger.h"
#include "ffmpeg_engine.h"
#include "free_space.h"
#include "output_folder.h"
#include "start_plan.h"
#include "task_records.h"
#include "text_formats.h"
#include "track_choice.h"
#include "user_messages.h"

namespace vantoro {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int) { g_interrupted = 1; }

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

// The options choosing tracks, each with the row's column it fills.
struct TrackOption {
  const char* name;
  std::optional<std::string> ConvertCommand::*typed;
  int column;
  TTrackInfo::Kind kind;
};
constexpr std::array<TrackOption, 3> kTrackOptions{{
    {"--audio-tracks", &ConvertCommand::audioTracks, kColAudioTracks, TTrackInfo::Audio},
    {"--subtitles", &ConvertCommand::subtitleTracks, kColSubtitleTracks, TTrackInfo::Subtitle},
    {"--burn-subtitle", &ConvertCommand::burnSubtitle, kColBurnSubtitle, TTrackInfo::Subtitle},
}};

int trackCount(const std::vector<TTrackInfo>& tracks, TTrackInfo::Kind kind) {
  return static_cast<int>(
      std::count_if(tracks.begin(), tracks.end(), [kind](const TTrackInfo& t) { return t.TrackKind == kind; }));
}

// Why a file cannot keep the tracks its row asks for: the reason and its
// detail, both empty when it has every track asked for.
std::pair<std::string, std::string> missingTracks(const JobRow& row, const std::vector<TTrackInfo>& tracks) {
  for (const TrackOption& option : kTrackOptions) {
    const std::optional<TrackList> list = parseTrackList(row[option.column]);
    if (!list || list->mode != TrackList::Listed) continue;
    const int count = trackCount(tracks, option.kind);
    std::string missing;
    for (const int n : list->numbers)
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

// What a row's own choice of tracks keeps of its file, for the dry run; ""
// when the row leaves it to the preset and the preferred languages.
std::string trackChoiceText(const JobRow& row, const std::vector<TTrackInfo>& tracks) {
  std::string text;
  for (const TrackOption& option : kTrackOptions) {
    const std::optional<TrackList> list = parseTrackList(row[option.column]);
    if (!list || list->mode == TrackList::Rule) continue;
    const bool burn = option.column == kColBurnSubtitle;
    text += text.empty() ? "" : "；";
    text += burn ? "烧录字幕：" : option.kind == TTrackInfo::Audio ? "音轨：" : "字幕：";
    if (list->mode == TrackList::All)
      text += "全部（" + std::to_string(trackCount(tracks, option.kind)) + " 条）";
    else if (list->mode == TrackList::None)
      text += "不保留";
    for (size_t i = 0; i < list->numbers.size(); ++i)
      text += (i ? "、" : "") + trackLabel(tracks, option.kind, list->numbers[i]);
  }
  return text;
}

// --dry-run: the names the files would be written under, after the same
// checks as at a real start, and their estimated sizes; writes nothing.
int printDryRun(const engine::MediaEngine& engine, const std::vector<JobRow>& rows,
                const std::vector<std::vector<TTrackInfo>>& tracks, const ConvertCommand& command, bool folderExists,
                int skipped) {
  const StartPlan plan = planOutputsAtStart(rows, command.outputFolder, command.overwrite);
  if (!plan.ok) {
    std::cerr << startProblemText(plan.problem, TextFace::CommandLine) << "\n";
    return 2;
  }
  std::printf("输出文件夹：%s%s\n", terminalSafe(command.outputFolder).c_str(),
              folderExists ? "" : "（尚不存在，转换时创建）");
  int64_t totalBytes = 0;
  int unknown = 0, planned = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string input = terminalSafe(rows[i][kColInput]);
    const std::string name = terminalSafe(plan.outputNames[i]);
    if (outputPathTooLong(plan.outputPaths[i])) {
      // The file system would refuse the output when it is written.
      std::fflush(stdout);
      std::cerr << "跳过  " << input << "\n      " << reasonInChinese(TFailureKind::NameTooLong) << "（" << name
                << "）\n";
      ++skipped;
      continue;
    }
    TOutputOptions options = outputOptionsFromRow(rows[i]);
    options.FileName = plan.outputPaths[i];
    const std::optional<int> task = taskIdOf(rows[i]);
    const std::optional<int64_t> bytes = task ? engine.EstimateOutputBytes(*task, options) : std::nullopt;
    if (bytes) totalBytes += *bytes;
    else ++unknown;
    ++planned;
    std::printf("预计  %s -> %s (%s)\n", input.c_str(), name.c_str(), bytes ? sizeText(*bytes).c_str() : "未知");
    if (const std::string kept = trackChoiceText(rows[i], tracks[i]); !kept.empty())
      std::printf("      %s\n", kept.c_str());
  }
  std::string total = sizeText(totalBytes);
  if (unknown > 0) total += "（" + std::to_string(unknown) + " 个文件的大小未知）";
  std::printf("共 %d 个文件：%d 个将转换，%d 个跳过，预计共 %s\n", planned + skipped, planned, skipped, total.c_str());
  std::fflush(stdout);
  if (const std::optional<int64_t> freeBytes = freeSpaceOf(command.outputFolder); freeBytes && totalBytes > *freeBytes)
    std::cerr << "输出文件夹所在磁盘的剩余空间可能不够（需要约 " << sizeText(totalBytes) << "，剩余 "
              << sizeText(*freeBytes) << "）\n";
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
  // The rows' own choice of tracks, the same for every file.
  std::array<std::string, kTrackOptions.size()> trackChoice;
  for (size_t i = 0; i < kTrackOptions.size(); ++i) {
    const std::optional<std::string>& typed = command.*kTrackOptions[i].typed;
    if (!typed) continue;
    const OptionValue value = trackOptionValue(kTrackOptions[i].name, *typed);
    if (!value.error.empty()) {
      std::cerr << terminalSafe(value.error, true) << "\n";
      return 2;
    }
    trackChoice[i] = value.value;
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
  // refuses, in the same words.
  const FolderCheck folder =
      command.dryRun ? checkOutputFolder(command.outputFolder) : makeOutputFolder(command.outputFolder);
  if (!folder.ok()) {
    std::cerr << folderRefusal(command.outputFolder, folder) << "\n";
    return 2;
  }

  // Everything the engine's and the batch's handlers touch is made before them
  // and so outlives them: Stop(true) and the engine's destructor return only
  // after the last handler call has returned.
  ProgressPrinter printer(terminal);
  // From here on FFmpeg's own messages (probing included) go through the
  // logger; they are shown with --verbose only.
  engine::TFFLogger logger;
  logger.SetLogLevel(command.verbose ? llInfo : llWarning);
  logger.SetFFmpegLogLevel(command.verbose ? llInfo : llQuiet);
  logger.SetOnLog([&printer](uint32_t, TLogLevel level, const std::string& msg) {
    printer.message((level <= llError ? "错误: " : level == llWarning ? "警告: " : "") + msg);
  });
  int finished = 0, failed = 0;

  engine::FFmpegEngine engine;
  const LogFn quiet = [](const std::string&) {};
  if (!ensureMediaLibraries(engine, {}, [](const std::string& line) { std::cerr << line << "\n"; })) return 2;

  int failures = 0;
  std::vector<JobRow> rows;
  std::vector<std::vector<TTrackInfo>> rowTracks;
  CurrentSettings fields;
  const OutputNaming naming{command.outputFolder, command.overwrite, pathExists};
  const auto skip = [&failures](const std::string& file, std::string_view reason, const std::string& detail) {
    std::fflush(stdout);
    std::cerr << "跳过  " << terminalSafe(file) << "\n      " << reasonWithDetail(reason, detail) << "\n";
    ++failures;
  };
  // Rows, and so tasks and the lines printed, in the order the files were given.
  for (const std::string& file : command.files) {
    AddFileResult added =
        addInputFile(engine, fields, {file, position.categoryIndex, position.presetIndex, lists, naming}, quiet);
    if (added.outcome != AddOutcome::Added) {
      skip(file, reasonInChinese(added.kind), added.reason);
      continue;
    }
    if (clip.request.any()) {
      const int64_t durationUs = mediaDurationOf(added.row).value_or(0);
      const FileClip part = clipForFile(clip.request, durationUs);
      if (part.error != ClipRangeError::None) {
        engine.RemoveTask(added.taskId);  // the last one: the rows before keep their tasks
        skip(file, clipRangeErrorText(part.error), "文件长 " + clipTimeText(durationUs));
        continue;
      }
      setClipRange(added.row, part.range);
    }
    for (size_t i = 0; i < kTrackOptions.size(); ++i) added.row[kTrackOptions[i].column] = trackChoice[i];
    if (const auto [reason, detail] = missingTracks(added.row, added.tracks); !reason.empty()) {
      engine.RemoveTask(added.taskId);
      skip(file, reason, detail);
      continue;
    }
    rows.push_back(added.row);
    rowTracks.push_back(std::move(added.tracks));
  }
  if (rows.empty()) {
    std::cerr << "没有可以转换的文件\n";
    return 1;
  }
  if (command.dryRun) return printDryRun(engine, rows, rowTracks, command, folder.exists, failures);

  printer.setRows(rows);
  // The batch's reports come to this thread through its own loop.
  QueueLoop loop;
  BatchEvents events;
  events.progress = [&printer](const TProgressInfo& info) { printer.progress(info); };
  events.taskEnded = [&](const TTerminateInfo& info) {
    printer.ended(info);
    if (info.Exception) ++failed;
    else if (info.Finished) ++finished;
  };
  BatchRun batch(engine, loop, std::move(events));

  bool stopped = false;
  const auto started = std::chrono::steady_clock::now();
  {
    const InterruptSignals signals;
    const StartOutcome start = batch.start(rows, {command.outputFolder, command.overwrite, command.priority,
                                                  command.threads, audioLanguages, subtitleLanguages});
    if (!start.started()) {
      std::cerr << startProblemText(start.problem, TextFace::CommandLine) << "\n";
      return 2;
    }
    printer.setOutputNames(start.outputNames);
    printer.started([&batch] { return batch.overallText(); },
                    [&batch](int task) { return batch.positionOfTask(task); });
    while (!loop.runUntil([&batch] { return batch.state() == BatchState::Done; }, 100)) {
      printer.tick();
      if (signals.interrupted()) {
        // Unfinished outputs are removed, nothing half-written stays; every
        // file's last line is printed before this returns.
        batch.stop(0);
        stopped = true;
        break;
      }
    }
  }
  printer.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int total = static_cast<int>(rows.size());
  std::printf("共 %d 个文件：%d 个完成，%d 个失败%s，用时 %.1f 秒\n", total + failures, finished, failed + failures,
              stopped ? "，已停止" : "", seconds);
  return (finished == total && failures == 0) ? 0 : 1;
}

}  // namespace vantoro
