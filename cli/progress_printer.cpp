#include "progress_printer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "naming.h"
#include "progress_text.h"
#include "text_formats.h"
#include "user_messages.h"

namespace vantoro {

ProgressPrinter::ProgressPrinter(TerminalOutput output) : m_output(std::move(output)) {}

int64_t ProgressPrinter::now() const {
  if (m_output.nowMs) return m_output.nowMs();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ProgressPrinter::setRows(const std::vector<JobRow>& rows) {
  std::lock_guard lock(m_mutex);
  m_rows = rows;
}

void ProgressPrinter::setOutputNames(const std::vector<std::string>& names) {
  std::lock_guard lock(m_mutex);
  for (size_t i = 0; i < m_rows.size() && i < names.size(); ++i) m_rows[i][kColOutputName] = names[i];
}

void ProgressPrinter::started(std::function<std::string()> overallLine, std::function<int(int taskId)> rowOfTask) {
  std::lock_guard lock(m_mutex);
  m_overallLine = std::move(overallLine);
  m_rowOfTask = std::move(rowOfTask);
  if (m_overallLine) m_overallText = m_overallLine();
}

int ProgressPrinter::placeOfTask(int taskId) const {
  const int place = m_rowOfTask ? m_rowOfTask(taskId) : -1;
  return place >= 0 && place < static_cast<int>(m_rows.size()) ? place : -1;
}

void ProgressPrinter::progress(const TProgressInfo& info) {
  std::lock_guard lock(m_mutex);
  const int place = placeOfTask(info.TaskIndex);
  if (place < 0) return;
  applyProgressToRow(m_rows[static_cast<size_t>(place)], info);
  const bool firstReport = m_running.insert(place).second;
  if (m_output.quiet) return;
  const int64_t t = now();
  if (m_output.tty) {
    // A file that appears is shown at once; otherwise the terminal is not
    // flooded when many files report.
    if (!firstReport && m_lastDrawMs >= 0 && t - m_lastDrawMs < kRedrawMs) return;
    if (m_overallLine) m_overallText = m_overallLine();
    redraw();
    return;
  }
  const auto last = m_lastPlainMs.find(place);
  if (last != m_lastPlainMs.end() && t - last->second < kPlainEveryMs) return;
  m_lastPlainMs[place] = t;
  write(line(place) + "\n");
}

void ProgressPrinter::ended(const TTerminateInfo& info) {
  std::lock_guard lock(m_mutex);
  const int place = placeOfTask(info.TaskIndex);
  if (place < 0) return;
  JobRow& row = m_rows[static_cast<size_t>(place)];
  if (info.Finished) {
    row[kColProgress] = "100%";
    // The name the file really got: the planned one may have been taken
    // while the task ran.
    if (!info.OutputFileName.empty()) row[kColOutputName] = fileNamePart(info.OutputFileName);
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(info.OutputFileName), ec);
    if (!ec) row[kColOutputSize] = sizeText(static_cast<int64_t>(size));
  }
  m_running.erase(place);
  clearBlock();
  if (m_overallLine) m_overallText = m_overallLine();
  const std::string input = terminalSafe(row[kColInput]);
  if (info.Exception)
    failed("失败  " + input + "\n      " + reasonWithDetail(reasonInChinese(info.FailureKind), info.ExceptionMsg) +
           "\n");
  else if (m_output.quiet)
    return;
  else if (info.Finished)
    write("完成  " + input + " -> " + terminalSafe(row[kColOutputName]) + " (" + row[kColOutputSize] + ")\n");
  else
    write("停止  " + input + "\n");
  if (drawing()) redraw();
}

void ProgressPrinter::failedAtStart(int row, const FailedTask& failure) {
  std::lock_guard lock(m_mutex);
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  m_rows[static_cast<size_t>(row)][kColProgress] = "失败";
  clearBlock();
  failed("失败  " + terminalSafe(m_rows[static_cast<size_t>(row)][kColInput]) + "\n      " +
         reasonWithDetail(failureReason(failure), detailBeyondReason(failure.kind, failure.detail)) + "\n");
  if (drawing()) redraw();
}

void ProgressPrinter::message(const std::string& text) {
  std::lock_guard lock(m_mutex);
  clearBlock();
  if (!m_outGone) std::fflush(m_output.out);
  std::fprintf(m_output.err, "%s\n", terminalSafe(text).c_str());
  std::fflush(m_output.err);
  if (drawing() && m_overallLine) redraw();
}

void ProgressPrinter::tick() {
  std::lock_guard lock(m_mutex);
  if (!drawing() || !m_overallLine) return;
  if (m_lastDrawMs >= 0 && now() - m_lastDrawMs < kTickRedrawMs) return;
  m_overallText = m_overallLine();
  redraw();
}

void ProgressPrinter::finish() {
  std::lock_guard lock(m_mutex);
  clearBlock();
  m_overallLine = {};
}

std::string ProgressPrinter::line(int place) const {
  const JobRow& row = m_rows[static_cast<size_t>(place)];
  std::string text = "[" + std::to_string(place + 1) + "] " + terminalSafe(fileNamePart(row[kColInput])) + "  " +
                     row[kColProgress] + "  " + row[kColPosition] + "  " + row[kColOutputSize];
  if (!row[kColFps].empty()) text += "  " + row[kColFps] + " fps";
  return text;
}

void ProgressPrinter::failed(const std::string& text) {
  if (!m_output.quiet) return write(text);
  if (!m_outGone) std::fflush(m_output.out);
  std::fputs(text.c_str(), m_output.err);
  std::fflush(m_output.err);
}

void ProgressPrinter::write(const std::string& text) {
  if (m_outGone) return;
  std::fputs(text.c_str(), m_output.out);
  std::fflush(m_output.out);
  m_outGone = std::ferror(m_output.out) != 0;
}

void ProgressPrinter::clearBlock() {
  if (!m_output.tty || m_drawn == 0) return;
  write("\r\x1b[" + std::to_string(m_drawn) + "A\x1b[J");
  m_drawn = 0;
}

void ProgressPrinter::redraw() {
  // Up to the block's first line, each line written over (long lines cut at
  // the terminal's edge rather than wrapped, which would throw the count of
  // lines off), and whatever the block had below cleared. From the line's
  // start: the terminal may have echoed something ("^C") where the cursor was.
  std::string block = "\r";
  if (m_drawn > 0) block += "\x1b[" + std::to_string(m_drawn) + "A";
  block += "\x1b[?7l";
  int lines = 0;
  // A block taller than the terminal cannot be redrawn in place: the files
  // get the height less the overall line and the line the cursor rests on,
  // the last of it saying how many more run.
  const int height = m_output.heightLines ? m_output.heightLines() : 0;
  const int running = static_cast<int>(m_running.size());
  const int room = height > 0 ? std::max(1, height - 2) : running;
  const int shown = running > room ? room - 1 : running;
  for (const int place : m_running) {
    if (lines == shown) break;
    block += line(place) + "\x1b[K\n";
    ++lines;
  }
  if (running > shown) {
    block += "……另有 " + std::to_string(running - shown) + " 个文件正在转换\x1b[K\n";
    ++lines;
  }
  if (m_overallLine) {
    block += m_overallText + "\x1b[K\n";
    ++lines;
  }
  block += "\x1b[J\x1b[?7h";
  write(block);
  m_drawn = lines;
  m_lastDrawMs = now();
}

}  // namespace vantoro
