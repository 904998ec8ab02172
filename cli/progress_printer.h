#pragma once
// What the terminal shows while a batch runs. On a terminal, one line per
// running file and the batch's overall line ("总进度 42%　已用 00:01:10　剩余约
// 00:03:10") are redrawn in place with ANSI cursor movement; each file's end
// and every message is printed above them as a plain line, so that the block
// disappears when the batch ends. Written to a pipe or a file, the lines are
// plain: a file's progress at most every two seconds, its end, the messages.
//
// Progress, ends and ticks come on the batch owner's thread, messages on any;
// the overall line is read on the owner's thread only.
//
// Names are printed made safe for a terminal (see terminalSafe). Once a write
// to `out` fails (its reader went away), nothing more is written there; the
// messages still go to `err`.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "failure_summary.h"
#include "job_row.h"
#include "records.h"

namespace vantoro {

struct TerminalOutput {
  std::FILE* out = stdout;  // progress and results
  std::FILE* err = stderr;  // messages
  bool tty = false;         // out is a terminal: redraw in place
  std::function<int64_t()> nowMs;  // a steady clock; the system's when empty
  // The terminal's height in lines, asked at each redraw (it may be resized);
  // 0 or empty: unknown, every running file is shown.
  std::function<int()> heightLines;
  // Only what went wrong, on err: no progress, no line for a file converted
  // or stopped (the caller prints the one summary line).
  bool quiet = false;
};

class ProgressPrinter {
 public:
  explicit ProgressPrinter(TerminalOutput output);

  // The rows of the batch, before it starts.
  void setRows(const std::vector<JobRow>& rows);
  // The names the files are written under, as the batch settled them at its start.
  void setOutputNames(const std::vector<std::string>& names);
  // The batch started; `overallLine` tells how far it is as a whole, and
  // `rowOfTask` which row a task is, by the task's id (-1: none of them).
  void started(std::function<std::string()> overallLine, std::function<int(int taskId)> rowOfTask);

  // Reports of the batch, naming their task by its id.
  void progress(const TProgressInfo& info);
  void ended(const TTerminateInfo& info);
  // The row's input could not be opened when the batch started: it failed
  // without a task.
  void failedAtStart(int row, const FailedTask& failure);
  // A log line between the progress lines, without tearing the redrawn block.
  void message(const std::string& text);
  // Called now and then while waiting, so that the time shown moves on while
  // no report comes.
  void tick();
  // The block goes; what is left on the terminal are the plain lines.
  void finish();

  // Shortest gap between two redraws for reports, and between two for ticks.
  static constexpr int64_t kRedrawMs = 100;
  static constexpr int64_t kTickRedrawMs = 1000;
  // Plain output: a file's progress line at most this often.
  static constexpr int64_t kPlainEveryMs = 2000;

 private:
  int64_t now() const;
  int placeOfTask(int taskId) const;    // the place of its row; -1 for none
  std::string line(int place) const;    // of the row at that place
  void write(const std::string& text);  // to out, unless a write there failed
  void failed(const std::string& text);  // a file's failure: to out, or to err when quiet
  void clearBlock();
  void redraw();
  bool drawing() const { return m_output.tty && !m_output.quiet; }  // the block redrawn in place

  TerminalOutput m_output;
  std::mutex m_mutex;
  std::vector<JobRow> m_rows;
  std::set<int> m_running;                     // places of the rows whose tasks reported and have not ended
  std::map<int, int64_t> m_lastPlainMs;        // by place
  std::function<std::string()> m_overallLine;  // set while the batch runs
  std::function<int(int)> m_rowOfTask;
  std::string m_overallText;                   // as last read on the owner's thread
  int64_t m_lastDrawMs = -1;
  int m_drawn = 0;  // lines of the block on screen
  bool m_outGone = false;
};

}  // namespace vantoro
