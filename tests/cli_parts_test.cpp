// The command line's pieces without a process: the part of each file asked
// for with --start/--length/--end, what the terminal shows while a batch
// runs, on a terminal and into a pipe, and what a command line that cannot
// be understood is told.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>

#include "cli_screen.h"
#include "clip_request.h"
#include "command_line.h"
#include "progress_printer.h"

namespace vantoro {
namespace {

using clitest::screenOf;

constexpr int64_t kSec = 1'000'000;

// Each case parses the three option texts, turns them into ends for a file of durationUs, and fits
// those ends to the file. A durationUs of 0 is a file whose length is unknown.
TEST(CliClip, TimesAsGivenFitEachFile) {
  using T = std::optional<std::string>;
  // An empty range means no part is cut and the whole file converts. cutAtEnd is true when the
  // part was shortened to the file's end, which the program reports with a note.
  struct Case {
    T start, length, end;
    int64_t durationUs;
    std::optional<ClipRange> range;
    ClipRangeError error;
    bool cutAtEnd = false;
  };
  // Traces: "5" with length "2" in a 6 s file asks for 5 s to 7 s, so the part is cut to 5 s plus
  // 1 s and flagged. An end of "6.0005" is taken as the file's own 6 s end, so with start "1" the
  // part is 1 s long 5 s without a note. With no start, the same end covers the whole file, so
  // there is no part.
  const Case cases[] = {
      {"2.5", "2", {}, 6 * kSec, ClipRange{2'500'000, 2 * kSec}, ClipRangeError::None},
      {"00:00:02", {}, {}, 6 * kSec, ClipRange{2 * kSec, 4 * kSec}, ClipRangeError::None},  // to the end
      {{}, {}, "3", 6 * kSec, ClipRange{0, 3 * kSec}, ClipRangeError::None},                  // from the start
      {"1", {}, "0:03", 6 * kSec, ClipRange{kSec, 2 * kSec}, ClipRangeError::None},
      {"1", {}, "6.0005", 6 * kSec, ClipRange{kSec, 5 * kSec}, ClipRangeError::None},  // the end as a player rounds it
      {{}, {}, "6.0005", 6 * kSec, {}, ClipRangeError::None},  // the whole file is no part
      // Past the end: to the end of the file, with a note.
      {"5", "2", {}, 6 * kSec, ClipRange{5 * kSec, kSec}, ClipRangeError::None, true},
      {{}, {}, "7", 6 * kSec, {}, ClipRangeError::None, true},
      {"6", {}, {}, 6 * kSec, {}, ClipRangeError::StartPastEnd},
      {"100", "2", {}, 0, ClipRange{100 * kSec, 2 * kSec}, ClipRangeError::None},  // length unknown
      {{}, {}, {}, 6 * kSec, {}, ClipRangeError::None},                            // no part: the whole file
  };
  for (const Case& c : cases) {
    // An absent option shows as "-", so a failure names the exact triple it came from.
    SCOPED_TRACE(c.start.value_or("-") + " " + c.length.value_or("-") + " " + c.end.value_or("-"));
    const ClipRequestParse parsed = parseClipRequest(c.start, c.length, c.end);
    // Every text in this table parses; the refusals checked here come only from fitting to the
    // file.
    ASSERT_EQ(parsed.error, "");
    const auto ends = clipEnds(parsed.request, c.durationUs);
    // With no ends there is nothing to fit, so a default FittedPart stands in. The last case
    // expects exactly its defaults: no part, no error, no note.
    const FittedPart clip = ends ? fitClipRange(ends->first, ends->second, c.durationUs) : FittedPart{};
    EXPECT_EQ(clip.error, c.error);
    EXPECT_EQ(clip.part, c.range);
    EXPECT_EQ(clip.cutAtEnd, c.cutAtEnd);
  }
  // A start alone in a file of unknown length runs to its end, whatever that is.
  const auto ends = clipEnds(parseClipRequest("3", {}, {}).request, 0);
  ASSERT_TRUE(ends);
  const FittedPart open = fitClipRange(ends->first, ends->second, 0);
  ASSERT_TRUE(open.part);
  EXPECT_EQ(open.part->startUs, 3 * kSec);
  // An open end becomes a very large length rather than zero: more than 1000 hours, which is
  // 3.6e15 µs and still fits in int64_t.
  EXPECT_GT(open.part->lengthUs, 1000LL * 3600 * kSec);
}

// Each refusal comes from parsing alone, before any file is looked at. "1:60" has a seconds field
// of 60. "" is an empty time. A length of "0" and an end of "3" after a start of "5" are empty
// parts. An end of "0" with no start is empty from the very beginning.
TEST(CliClip, MalformedTimesAndEmptyPartsAreRefusedForTheWholeCommand) {
  using T = std::optional<std::string>;
  struct Case {
    T start, length, end;
    const char* says;
  };
  const Case cases[] = {
      {"1:60", {}, {}, "--start：时间的格式不对"}, {{}, "abc", {}, "--length：时间的格式不对"},
      {"1", {}, "-2", "--end：时间的格式不对"},    {"", {}, {}, "--start：时间的格式不对"},
      {"1", "0", {}, "片段的结束必须在开始之后"},  {"5", {}, "3", "片段的结束必须在开始之后"},
      {{}, {}, "0", "片段的结束必须在开始之后"},
  };
  for (const Case& c : cases) {
    const std::string error = parseClipRequest(c.start, c.length, c.end).error;
    // rfind at position 0 is a prefix test, so only the beginning of the message is fixed and any
    // detail after it may vary.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
  }
}

// A printer writing into memory, on a clock the test moves.
class Printed {
 public:
  // Both streams are memory streams. The printer's clock and terminal height are lambdas that read
  // this object's fields, so a test moves time or resizes the terminal by plain assignment.
  // Because those lambdas capture this, a Printed must stay where it was built.
  explicit Printed(bool tty, bool quiet = false) {
    m_out = open_memstream(&m_outBuf, &m_outSize);
    m_err = open_memstream(&m_errBuf, &m_errSize);
    printer.emplace(TerminalOutput{m_out, m_err, tty, [this] { return nowMs; }, [this] { return height; }, quiet});
    std::vector<JobRow> rows(4);
    // Row i's input is /in/ followed by the letter 'a' + i, so the four rows are a.mkv to d.mkv.
    for (size_t i = 0; i < rows.size(); ++i) rows[i][kColInput] = std::string("/in/") + char('a' + i) + ".mkv";
    // The duration is stored as decimal text in microseconds, here "10000000".
    for (JobRow& row : rows) row[kColMediaDuration] = std::to_string(10 * kSec);
    printer->setRows(rows);
    printer->setOutputNames({"a.mp4", "b.mp4", "c.mp4", "d.mp4"});
    // Both lambdas read the fields when they are called, not when they are passed. A test may
    // therefore replace overall or rowOfTask after construction.
    printer->started([this] { return overall; }, [this](int task) { return rowOfTask(task); });
  }
  // The printer is destroyed first, while both streams are still open. Each memstream is closed
  // before its buffer is freed, because the buffer is only final and the caller's to free after
  // fclose.
  ~Printed() {
    printer.reset();
    std::fclose(m_out);
    std::fclose(m_err);
    std::free(m_outBuf);
    std::free(m_errBuf);
  }
  // The total is always 10 s, so a doneUs of 2.5 s is shown as 25%.
  void progress(int task, int64_t doneUs) {
    TProgressInfo info;
    info.TaskIndex = task;
    info.CurrentDuration = doneUs;
    info.TotalDuration = 10 * kSec;
    printer->progress(info);
  }
  std::string out() {
    // A memstream updates its buffer pointer and size only on fflush or fclose. Without the flush
    // the text returned would be stale.
    std::fflush(m_out);
    return std::string(m_outBuf, m_outSize);
  }
  std::string err() {
    std::fflush(m_err);
    return std::string(m_errBuf, m_errSize);
  }
  // These are the lines a terminal would show after the cursor moves and erasures, not the raw
  // bytes.
  std::vector<std::string> screen() { return screenOf(out()); }

  int64_t nowMs = 0;
  int height = 0;  // the terminal's lines; 0: unknown
  // The batch's answer: which row a task id is. Ids 0 to 3 are rows 0 to 3 unless a test says otherwise.
  std::function<int(int)> rowOfTask = [](int task) { return task < 4 ? task : -1; };
  std::string overall = "总进度 0%　已用 00:00:00";  // what the batch says of itself
  // An optional lets the constructor build the printer after the streams exist, and lets the
  // destructor drop it before they close.
  std::optional<ProgressPrinter> printer;

 private:
  std::FILE* m_out = nullptr;
  std::FILE* m_err = nullptr;
  char* m_outBuf = nullptr;
  char* m_errBuf = nullptr;
  size_t m_outSize = 0, m_errSize = 0;
};

// Each line begins with its expected beginning, and there are as many.
void expectLinesBeginning(const std::vector<std::string>& lines, const std::vector<std::string>& beginnings) {
  std::string shown;
  for (const std::string& line : lines) shown += line + "\n";
  // A fatal assertion inside a helper returns only from the helper, so the calling test carries on
  // after a count mismatch.
  ASSERT_EQ(lines.size(), beginnings.size()) << shown;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(beginnings[i], 0), 0u) << shown;
}

TEST(CliDisplay, OnATerminalEachRunningFileAndTheWholeBatchAreRedrawnInPlace) {
  Printed p(true);
  // No file has reported yet, so the block is just the overall line.
  p.printer->tick();
  EXPECT_EQ(p.screen(), std::vector<std::string>{"总进度 0%　已用 00:00:00"});
  p.nowMs = 500;
  p.overall = "总进度 12%　已用 00:00:00";
  // 2.5 s of 10 s is 25%. The file's line, numbered from 1 and showing only the file name, is
  // drawn above the overall line.
  p.progress(0, 2'500'000);
  EXPECT_EQ(p.screen(), (std::vector<std::string>{p.screen()[0], "总进度 12%　已用 00:00:00"}));
  EXPECT_EQ(p.screen()[0].rfind("[1] a.mkv  25%", 0), 0u) << p.screen()[0];

  // The time moves on while nothing reports; redrawn once a second.
  p.overall = "总进度 12%　已用 00:00:01";
  p.nowMs = 1200;
  // The last draw was at 500 ms. At 1200 ms only 700 ms have passed, so the stale elapsed time
  // stays on screen; at 1600 ms, 1100 ms have passed and the line is redrawn.
  p.printer->tick();
  EXPECT_EQ(p.screen().back(), "总进度 12%　已用 00:00:00");
  p.nowMs = 1600;
  p.printer->tick();
  EXPECT_EQ(p.screen().back(), "总进度 12%　已用 00:00:01");

  p.nowMs = 4000;
  p.overall = "总进度 37%　已用 00:00:04　剩余约 00:00:07";
  // Task 1's first report adds row [2], making the block three lines tall.
  p.progress(1, 5 * kSec);
  std::vector<std::string> screen = p.screen();
  ASSERT_EQ(screen.size(), 3u);
  EXPECT_EQ(screen[1].rfind("[2] b.mkv  50%", 0), 0u) << screen[1];
  EXPECT_EQ(screen[2], p.overall);

  // Reports in quick succession are not all drawn.
  const size_t written = p.out().size();
  p.nowMs = 4050;
  // Only 50 ms have passed since the last draw, so not a single byte is written.
  p.progress(0, 3 * kSec);
  EXPECT_EQ(p.out().size(), written);

  // An end and a message go above the block; the block stays whole below them.
  p.nowMs = 5000;
  p.overall = "总进度 75%　已用 00:00:05　剩余约 00:00:02";
  TTerminateInfo end;
  end.TaskIndex = 0;
  end.Finished = true;
  // A finished task gives a "完成" line with its full input path and output name, printed above the
  // block. The message goes to the error stream and leaves standard output alone.
  p.printer->ended(end);
  p.printer->message("警告: something");
  EXPECT_EQ(p.err(), "警告: something\n");
  screen = p.screen();
  ASSERT_EQ(screen.size(), 3u);
  EXPECT_EQ(screen[0].rfind("完成  /in/a.mkv -> a.mp4", 0), 0u) << screen[0];
  EXPECT_EQ(screen[1].rfind("[2] b.mkv  50%", 0), 0u) << screen[1];
  EXPECT_EQ(screen[2], p.overall);

  // At the end only the plain lines are left.
  end.TaskIndex = 1;
  end.Finished = false;
  // An unfinished end reads "停止". After finish erases the block, only the lines that end files
  // remain.
  p.printer->ended(end);
  p.printer->finish();
  expectLinesBeginning(p.screen(), {"完成  /in/a.mkv -> a.mp4", "停止  /in/b.mkv"});
}

TEST(CliDisplay, ABlockTallerThanTheTerminalSaysHowManyMoreRun) {
  Printed p(true);
  // A height of 4 leaves room for three lines: one file, a line counting the other running files,
  // and the overall line.
  p.height = 4;  // two lines for files, the overall line, the cursor's
  for (int task = 0; task < 4; ++task) {
    // Each report comes a second after the last, so none is held back.
    p.nowMs += 1000;
    p.progress(task, kSec);
  }
  std::vector<std::string> screen = p.screen();
  ASSERT_EQ(screen.size(), 3u);
  EXPECT_EQ(screen[0].rfind("[1] a.mkv", 0), 0u) << screen[0];
  EXPECT_EQ(screen[1], "……另有 3 个文件正在转换");
  EXPECT_EQ(screen[2], p.overall);

  // Resized taller: every file again.
  p.height = 40;
  // Once the terminal has room, all four file lines and the overall line, five lines in all, are
  // drawn again.
  p.nowMs += 1000;
  p.progress(0, 2 * kSec);
  screen = p.screen();
  ASSERT_EQ(screen.size(), 5u);
  EXPECT_EQ(screen[3].rfind("[4] d.mkv", 0), 0u) << screen[3];
}

TEST(CliDisplay, IntoAPipeTheLinesArePlainAndSparse) {
  Printed p(false);
  // Each report's done time is the clock times 1000 µs, so the percentage is the clock divided by
  // 100 ms. Lines appear at 0, 2000 and 4100 ms (0%, 20%, 41%). The report at 1999 ms is 1 ms
  // short of two seconds, and the one at 2500 ms comes only 500 ms after the 2000 ms line.
  for (const int64_t at : {0, 1000, 1999, 2000, 2500, 4100}) {
    p.nowMs = at;
    p.progress(0, at * 1000);
  }
  // Task 1 has not printed before, so its first report at 10% appears even at 4100 ms.
  p.progress(1, kSec);  // another file has its own two seconds
  p.printer->tick();
  TTerminateInfo end;
  end.TaskIndex = 0;
  end.Finished = true;
  p.printer->ended(end);
  p.printer->finish();
  const std::string out = p.out();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find("总进度"), std::string::npos) << out;
  expectLinesBeginning(screenOf(out),
                       {"[1] a.mkv  0%", "[1] a.mkv  20%", "[1] a.mkv  41%", "[2] b.mkv  10%", "完成  /in/a.mkv"});
}

// The engine's ids are not the rows' places: the batch tells which row each is.
TEST(CliDisplay, EachReportGoesToTheRowOfItsTask) {
  for (const bool tty : {false, true}) {
    SCOPED_TRACE(tty ? "terminal" : "pipe");
    Printed p(tty);
    const std::map<int, int> rows{{7, 0}, {3, 1}, {12, 2}, {5, 3}};
    // Ids outside the map give -1, so their reports are dropped. Task 12 is row 2, which is "[3]
    // c.mkv"; task 3 is row 1, which is b.mkv.
    p.rowOfTask = [&rows](int task) { return rows.contains(task) ? rows.at(task) : -1; };
    p.progress(12, 4 * kSec);
    ASSERT_FALSE(p.screen().empty());
    EXPECT_EQ(p.screen()[0].rfind("[3] c.mkv  40%", 0), 0u) << p.out();
    const size_t written = p.out().size();
    p.nowMs += 3000;
    // Neither id 2 nor id 0 is a key of the map, so even three seconds later nothing is written.
    p.progress(2, 9 * kSec);  // no task of the batch
    p.progress(0, 9 * kSec);
    EXPECT_EQ(p.out().size(), written);
    TTerminateInfo end;
    end.TaskIndex = 3;
    end.Finished = false;
    p.printer->ended(end);
    p.printer->finish();
    // On a terminal, c's progress line is erased with the block. In a pipe, the plain line already
    // printed stays.
    expectLinesBeginning(p.screen(), tty ? std::vector<std::string>{"停止  /in/b.mkv"}
                                         : std::vector<std::string>{"[3] c.mkv  40%", "停止  /in/b.mkv"});
  }
}

// A file gone or unreadable by the start fails at once, in the words a
// failed conversion has; the files still converting are drawn again below.
TEST(CliDisplay, AFileThatCouldNotBeOpenedAtTheStartIsAFailedFile) {
  for (const bool tty : {false, true}) {
    SCOPED_TRACE(tty ? "terminal" : "pipe");
    Printed p(tty);
    p.progress(0, 2 * kSec);
    // The first argument is the row. For a missing file the fixed wording replaces the given text.
    // The permission case keeps its own words. A file that is not media gets fixed wording with
    // the given text in parentheses after it.
    p.printer->failedAtStart(1, {"/in/b.mkv", TFailureKind::NotFound, "文件不存在", true});
    p.printer->failedAtStart(2, {"/in/c.mkv", TFailureKind::PermissionDenied, "没有访问权限", true});
    p.printer->failedAtStart(3, {"/in/d.mkv", TFailureKind::NotMedia, "无法识别文件的格式", true});
    // Row 9 lies beyond the four rows, so nothing at all is printed for it.
    p.printer->failedAtStart(9, {"/in/none.mkv", TFailureKind::NotFound, "", true});  // no such row
    const std::string out = p.out();
    EXPECT_NE(out.find("失败  /in/b.mkv\n      找不到输入文件\n"), std::string::npos) << out;
    EXPECT_NE(out.find("失败  /in/c.mkv\n      没有访问权限\n"), std::string::npos) << out;
    EXPECT_NE(out.find("失败  /in/d.mkv\n      不是可以识别的视频或音频文件（无法识别文件的格式）\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("none.mkv"), std::string::npos) << out;
    p.printer->finish();
  }
}

TEST(CliDisplay, QuietPrintsOnlyFailuresAndOnTheErrorStream) {
  for (const bool tty : {false, true}) {
    SCOPED_TRACE(tty ? "terminal" : "pipe");
    // quiet is set: standard output stays empty, and only the two failures reach the error stream,
    // each with its reason on an indented line.
    Printed p(tty, true);
    p.progress(0, 2 * kSec);
    p.progress(1, 3 * kSec);
    p.printer->tick();
    TTerminateInfo done;
    done.TaskIndex = 0;
    done.Finished = true;
    p.printer->ended(done);
    TTerminateInfo failed;
    failed.TaskIndex = 1;
    // The Exception flag makes this end a failure, where Finished made task 0's end a completion.
    failed.Exception = true;
    failed.FailureKind = TFailureKind::Damaged;
    p.printer->ended(failed);
    p.printer->failedAtStart(2, {"/in/c.mkv", TFailureKind::NotFound, "文件不存在", true});
    p.printer->finish();
    EXPECT_EQ(p.out(), "");
    const std::string err = p.err();
    EXPECT_EQ(err.find("/in/a.mkv"), std::string::npos) << err;
    EXPECT_EQ(err.rfind("失败  /in/b.mkv\n      ", 0), 0u) << err;
    EXPECT_NE(err.find("失败  /in/c.mkv\n      找不到输入文件\n"), std::string::npos) << err;
  }
}

TEST(CliDisplay, OnceTheReaderIsGoneNothingMoreIsWrittenThereButMessagesStillGo) {
  // A stream whose every write fails as a pipe without a reader does.
  struct Sink {
    int writes = 0;
  };
  // fopencookie routes the stream's writes to io.write. Each call counts itself and fails with
  // EPIPE, as writing to a pipe with no reader does.
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char*, size_t) -> ssize_t {
    ++static_cast<Sink*>(cookie)->writes;
    errno = EPIPE;
    return -1;
  };
  for (const bool tty : {false, true}) {
    SCOPED_TRACE(tty ? "terminal" : "pipe");
    Sink sink;
    std::FILE* out = fopencookie(&sink, "w", io);
    char* errBuf = nullptr;
    size_t errSize = 0;
    std::FILE* err = open_memstream(&errBuf, &errSize);
    int64_t nowMs = 0;
    {
      // No height function is given here.
      ProgressPrinter printer(TerminalOutput{out, err, tty, [&nowMs] { return nowMs; }, {}});
      std::vector<JobRow> rows(2);
      rows[0][kColInput] = "/in/a.mkv";
      rows[1][kColInput] = "/in/b.mkv";
      printer.setRows(rows);
      // Task ids are the rows themselves.
      printer.started([] { return std::string("总进度 0%"); }, [](int task) { return task; });
      for (int step = 0; step < 5; ++step) {
        // Steps are three seconds apart and alternate between tasks 0 and 1, so no report is held
        // back for being too soon.
        nowMs += 3000;
        TProgressInfo info;
        info.TaskIndex = step % 2;
        info.CurrentDuration = step * kSec;
        printer.progress(info);
        printer.tick();
      }
      TTerminateInfo end;
      end.TaskIndex = 0;
      end.Finished = true;
      printer.ended(end);
      printer.message("警告: still told");
      printer.finish();
    }
    // This is checked after the printer's scope has closed, so anything its destructor wrote is
    // counted too. Exactly one write was attempted: after the first failure, progress, ticks, the
    // end and finish write nothing more.
    EXPECT_EQ(sink.writes, 1);
    std::fclose(err);
    EXPECT_EQ(std::string(errBuf, errSize), "警告: still told\n");
    std::free(errBuf);
    std::fclose(out);
  }
}

// The parser's complaints, as it words them, in the program's language.
TEST(CliUsage, TheParsersComplaintsAreSaidInChineseWithTheOptionsAndValuesTheyName) {
  // Each row is an error kind with the parser's English message, and the text it must become. A
  // range up to the largest double is reported as "may not be negative". A set check lists its
  // names. An unknown kind falls back to the raw message in parentheses.
  const struct {
    const char* error;
    const char* what;
    const char* said;
  } cases[] = {
      {"RequiredError", "A subcommand is required", "缺少子命令：presets、probe 或 convert"},
      {"RequiredError", "--preset is required", "缺少选项 --preset"},
      {"RequiredError", "files is required", "没有给出文件"},
      {"ExcludesError", "--length excludes --end", "选项 --length 和 --end 不能同时使用"},
      {"ValidationError", "--threads: Value 20 not in range 1 to 19", "选项 --threads 的值“20”不在 1 到 19 之间"},
      {"ValidationError",
       "--resolution: Value -1 not in range 0.000000 to 1797693134862315708145274237317043567980.000000",
       "选项 --resolution 的值“-1”不能是负数"},
      {"ValidationError", "--priority: Check high value in {idle->0,lower->2,lowest->1,normal->3} OR {0,2,1,3} FAILED",
       "选项 --priority 的值“high”不在可选的值之中：idle、lower、lowest、normal"},
      {"ConversionError", "Could not convert: --preset = x", "选项 --preset 的值“x”不是数"},
      {"ExtrasError", "The following argument was not expected: extra", "多余的参数：extra"},
      {"ExtrasError", "The following arguments were not expected: a b", "多余的参数：a b"},
      {"ArgumentMismatch", "--out: 1 required TEXT missing", "命令行有误（--out: 1 required TEXT missing）"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(usageErrorText(c.error, c.what), std::string(c.said) + "\n用 --help 查看用法。") << c.what;
}

// The values of the options choosing tracks, as the rows store them.
TEST(CliUsage, TrackOptionsTakeTheirOwnListsAndNameThemselvesWhenRefused) {
  // Spaces around numbers are dropped and "NONE" becomes "none". Numbers must be positive,
  // distinct and have nothing empty between commas. --audio-tracks refuses "none". --burn-subtitle
  // takes a single number only.
  const struct {
    const char* option;
    const char* text;
    const char* value;  // nullptr: refused
  } cases[] = {
      {"--audio-tracks", "all", "all"},     {"--audio-tracks", " 2 ,1", "2,1"},  {"--audio-tracks", "3", "3"},
      {"--audio-tracks", "none", nullptr},  {"--audio-tracks", "", nullptr},     {"--audio-tracks", "0", nullptr},
      {"--audio-tracks", "1,1", nullptr},   {"--audio-tracks", "-1", nullptr},   {"--audio-tracks", "1,", nullptr},
      {"--subtitles", "NONE", "none"},      {"--subtitles", "all", "all"},       {"--subtitles", "1,3", "1,3"},
      {"--subtitles", "one", nullptr},      {"--burn-subtitle", "2", "2"},       {"--burn-subtitle", "1,2", nullptr},
      {"--burn-subtitle", "none", nullptr}, {"--burn-subtitle", "all", nullptr}, {"--burn-subtitle", "0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.text);
    const OptionValue v = trackOptionValue(c.option, c.text);
    if (c.value) {
      EXPECT_EQ(v.value, c.value);
      EXPECT_EQ(v.error, "");
    } else {
      // A refusal quotes the option and the exact text it was given.
      EXPECT_EQ(v.error.rfind(std::string("选项 ") + c.option + " 的值“" + c.text + "”不是", 0), 0u) << v.error;
      EXPECT_NE(v.error.find("用 --help 查看用法。"), std::string::npos) << v.error;
    }
  }
}

// Two-letter codes and "ZHO" become three-letter codes, separators may be ',' or ';', and the
// values are joined with ';'. A duplicate after mapping is dropped: "eng;en" gives "eng". An
// unknown word, a lone separator or an empty text is refused.
TEST(CliUsage, PreferredLanguagesComeFromTheOptionsElseFromTheSystemsLanguage) {
  const struct {
    const char* text;
    const char* value;  // nullptr: refused
  } given[] = {
      {"chi;eng", "chi;eng"}, {"zh,en", "chi;eng"}, {"ZHO; jpn", "chi;jpn"}, {"eng;en", "eng"},
      {"english", nullptr},   {";", nullptr},       {"", nullptr},
  };
  for (const auto& c : given) {
    SCOPED_TRACE(c.text);
    const OptionValue v = languageOptionValue("--audio-lang", c.text);
    EXPECT_EQ(v.value, c.value ? c.value : "");
    EXPECT_EQ(v.error.empty(), c.value != nullptr) << v.error;
    if (!c.value) EXPECT_EQ(v.error.rfind("选项 --audio-lang ", 0), 0u) << v.error;
  }
  // LC_ALL before LC_MESSAGES before LANG, as the C library reads them.
  const struct {
    // The first variable that is set and not empty wins. An empty LC_ALL passes to LC_MESSAGES,
    // giving "jpn". "C" is set and wins over LANG, yet gives the default "chi", as does nothing
    // set at all.
    const char *all, *messages, *lang, *language;
  } system[] = {
      {nullptr, nullptr, "en_US.UTF-8", "eng"}, {"", "ja_JP.UTF-8", "en_US.UTF-8", "jpn"},
      {"de_DE", "ja_JP", "en_US", "ger"},       {nullptr, nullptr, nullptr, "chi"},
      {"C", nullptr, "en_US", "chi"},
  };
  // Unset variables show as "-" in the failure message.
  for (const auto& c : system)
    EXPECT_EQ(systemLanguage(c.all, c.messages, c.lang), c.language)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
}

}  // namespace
}  // namespace vantoro
