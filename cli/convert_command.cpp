#include "convert_command.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "add_file.h"
#include "batch_run.h"
#include "ff_logger.h"
#include "ffmpeg_engine.h"
#include "catalogue.h"
#include "progress_text.h"
#include "text_formats.h"
#include "user_messages.h"

namespace vantoro {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int) { g_interrupted = 1; }

// While a batch runs, Ctrl+C, a closed terminal (SIGHUP), kill (SIGTERM) and
// SIGQUIT stop it the same way: the running files end, their temporary files
// go, and the summary is printed. A reader that went away (SIGPIPE) must not
// end the process before that either.
class InterruptSignals {
 public:
  InterruptSignals() {
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &m_previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &m_previousPipe);
  }
  ~InterruptSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &m_previous[i], nullptr);
    ::sigaction(SIGPIPE, &m_previousPipe, nullptr);
  }
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;
  bool interrupted() const { return g_interrupted != 0; }

 private:
  static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::array<struct sigaction, 4> m_previous{};
  struct sigaction m_previousPipe {};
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

// What the terminal shows while the batch runs: one line per running file,
// redrawn in place on a terminal, plain lines now and then otherwise. Progress
// and ends come on the main thread, log lines on any.
class ProgressPrinter {
 public:
  ProgressPrinter() : m_tty(isatty(STDOUT_FILENO)) {}

  // The rows of the batch, before it starts.
  void setRows(const std::vector<JobRow>& rows) {
    std::lock_guard lock(m_mutex);
    m_rows = rows;
  }
  // The names the files are written under, as the batch settled them at its start.
  void setOutputNames(const std::vector<std::string>& names) {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_rows.size() && i < names.size(); ++i) m_rows[i][kColOutputName] = names[i];
  }

  void progress(const TProgressInfo& info) {
    std::lock_guard lock(m_mutex);
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(m_rows.size())) return;
    JobRow& row = m_rows[info.TaskIndex];
    applyProgressToRow(row, info);
    m_running[info.TaskIndex] = true;
    if (m_tty) {
      redraw();
    } else {
      auto& last = m_lastPlain[info.TaskIndex];
      const auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::seconds(2)) return;
      last = now;
      std::printf("%s\n", line(info.TaskIndex).c_str());
      std::fflush(stdout);
    }
  }

  void ended(const TTerminateInfo& info) {
    std::lock_guard lock(m_mutex);
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(m_rows.size())) return;
    JobRow& row = m_rows[info.TaskIndex];
    if (info.Finished) {
      row[kColProgress] = "100%";
      // The name the file really got: the planned one may have been taken
      // while the task ran.
      if (!info.OutputFileName.empty()) row[kColOutputName] = fileNamePart(info.OutputFileName);
      std::error_code ec;
      const auto size = std::filesystem::file_size(std::filesystem::u8path(info.OutputFileName), ec);
      if (!ec) row[kColOutputSize] = sizeText(static_cast<int64_t>(size));
    }
    m_running.erase(info.TaskIndex);
    clearBlock();
    if (info.Exception)
      std::printf("失败  %s\n      %s（%s）\n", row[kColInput].c_str(), reasonInChinese(info.FailureKind).c_str(),
                  info.ExceptionMsg.c_str());
    else if (info.Finished)
      std::printf("完成  %s -> %s (%s)\n", row[kColInput].c_str(), row[kColOutputName].c_str(),
                  row[kColOutputSize].c_str());
    else
      std::printf("停止  %s\n", row[kColInput].c_str());
    if (m_tty) redraw();
    std::fflush(stdout);
  }

  // A log line between the progress lines, without tearing the redrawn block.
  void message(const std::string& text) {
    std::lock_guard lock(m_mutex);
    clearBlock();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    if (m_tty) redraw();
  }

  void finish() {
    std::lock_guard lock(m_mutex);
    clearBlock();
  }

 private:
  std::string line(int task) const {
    const JobRow& row = m_rows[task];
    std::string text = "[" + std::to_string(task + 1) + "] " + fileNamePart(row[kColInput]) + "  " +
                       row[kColProgress] + "  " + row[kColPosition] + "  " + row[kColOutputSize];
    if (!row[kColFps].empty()) text += "  " + row[kColFps] + " fps";
    return text;
  }

  void clearBlock() {
    if (!m_tty || m_drawn == 0) return;
    std::printf("\x1b[%dA\x1b[J", m_drawn);
    m_drawn = 0;
  }

  void redraw() {
    clearBlock();
    for (const auto& [task, running] : m_running) {
      if (!running) continue;
      std::printf("%s\x1b[K\n", line(task).c_str());
      ++m_drawn;
    }
    std::fflush(stdout);
  }

  std::mutex m_mutex;
  std::vector<JobRow> m_rows;
  bool m_tty;
  int m_drawn = 0;
  std::map<int, bool> m_running;
  std::map<int, std::chrono::steady_clock::time_point> m_lastPlain;
};

}  // namespace

int runProbe(const std::vector<std::string>& files) {
  // Files are probed side by side on every core; their descriptions are
  // printed in the order given.
  struct Result {
    bool ok = false;
    std::string text;
  };
  std::vector<Result> results(files.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    engine::TAVProbe probe;
    for (size_t i = next++; i < files.size(); i = next++) {
      const bool ok = probe.LoadFile(files[i], {});
      results[i] = {ok, ok ? probe.FileInfoText() : probe.LastErrMsg()};
    }
  };
  const size_t workers = std::min<size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency()));
  {
    std::vector<std::jthread> pool;
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
  }
  int failures = 0;
  for (const Result& r : results) {
    if (r.ok) {
      std::cout << r.text << "\n";
    } else {
      std::cerr << r.text << "\n";
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

int runConvert(const ConvertCommand& command) {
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
      std::cerr << advancedSlotKey(static_cast<AdvancedSlot>(slot)) << " 只有 " << lists[slot].items.size()
                << " 个选项（0 到 " << lists[slot].items.size() - 1 << "）\n";
      return 2;
    }
    lists[slot].selected = choice;
  }

  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::u8path(command.outputFolder), ec);
  if (!std::filesystem::is_directory(std::filesystem::u8path(command.outputFolder))) {
    std::cerr << "无法创建输出文件夹：" << command.outputFolder << "\n";
    return 2;
  }

  // Everything the engine's and the batch's handlers touch is made before them
  // and so outlives them: Stop(true) and the engine's destructor return only
  // after the last handler call has returned.
  ProgressPrinter printer;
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
  CurrentSettings fields;
  const OutputNaming naming{command.outputFolder, command.overwrite, pathExists};
  for (const std::string& file : command.files) {
    const AddFileResult added =
        addInputFile(engine, fields, {file, position.categoryIndex, position.presetIndex, lists, naming}, quiet);
    if (added.outcome != AddOutcome::Added) {
      std::fflush(stdout);
      std::cerr << "跳过  " << file << "\n      " << reasonInChinese(added.kind) << "（" << added.reason << "）\n";
      ++failures;
      continue;
    }
    rows.push_back(added.row);
  }
  if (rows.empty()) {
    std::cerr << "没有可以转换的文件\n";
    return 1;
  }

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
    const StartOutcome start =
        batch.start(rows, {command.outputFolder, command.overwrite, command.priority, command.threads});
    if (!start.started()) {
      if (start.refusal == StartRefusal::OutputFolder)
        std::cerr << "无法创建输出文件夹：" << command.outputFolder << "\n";
      else
        std::cerr << start.message << "\n";
      return 2;
    }
    printer.setOutputNames(start.outputNames);
    while (!loop.runUntil([&batch] { return batch.state() == BatchState::Done; }, 100)) {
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
