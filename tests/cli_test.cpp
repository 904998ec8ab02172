// vantoro-cli convert as a user runs it: a process of its own, interrupted by
// signals, two of them writing into one folder, bad inputs among good ones,
// parts of files, a dry run, and the display on a terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_screen.h"
#include "engine_test_util.h"
#include "media_fixtures.h"
#include "probe_film_fixture.h"

namespace {

using vantoro::enginetest::ScratchDir;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How a process is started beyond its arguments.
struct RunIn {
  std::string folder;     // the working folder; the test's own when empty
  bool noReader = false;  // standard output is a pipe nobody reads (closed before the start)
};

// One vantoro-cli process: standard output through a pipe, so that a test can
// act on what it has printed; standard error into a file.
class CliRun {
 public:
  CliRun(const std::vector<std::string>& args, const std::string& errFile, const RunIn& in = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    if (in.noReader) {
      ::close(out[0]);
      out[0] = -1;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      if (out[0] >= 0) ::close(out[0]);
      if (!in.folder.empty() && ::chdir(in.folder.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv{const_cast<char*>(VANTORO_CLI_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(VANTORO_CLI_PATH, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    m_out = out[0];
    m_errFile = errFile;
  }
  ~CliRun() {
    if (m_pid > 0 && !m_waited) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
  }

  // Reads standard output until a line starts with `prefix`; false at its end.
  bool waitForLine(const std::string& prefix) {
    while (true) {
      for (const std::string& line : linesOf(m_stdout))
        if (line.rfind(prefix, 0) == 0) return true;
      if (!readSome()) return false;
    }
  }
  void signal(int sig) { ::kill(m_pid, sig); }
  // Waits for the end; the exit code, or 128 + the signal that ended it.
  int finish() {
    while (readSome()) {
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_waited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& out() const { return m_stdout; }
  std::string err() const { return readAll(m_errFile); }

 private:
  bool readSome() {
    if (m_out < 0) return false;
    char buf[4096];
    const ssize_t n = ::read(m_out, buf, sizeof buf);
    if (n <= 0) return false;
    m_stdout.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  bool m_waited = false;
  std::string m_stdout;
  std::string m_errFile;
};

// No report of AddressSanitizer or UndefinedBehaviorSanitizer (in a sanitizer build).
void expectNoSanitizerReport(const std::string& err) {
  EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
}

class Cli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new ScratchDir;
    vantoro::testmedia::ClipSpec shortSpec;
    shortSpec.seconds = 3;
    std::filesystem::create_directories(*s_dir / "a");
    std::filesystem::create_directories(*s_dir / "b");
    EXPECT_EQ(vantoro::testmedia::makeClip(*s_dir / "a/clip.mkv", shortSpec), "");
    EXPECT_EQ(vantoro::testmedia::makeClip(*s_dir / "b/clip.mkv", shortSpec), "");
    // Ten minutes of one small picture a second: cheap to make, and scaled
    // up to 25 pictures a second at 1280x720 it converts for a long while.
    vantoro::testmedia::ClipSpec longSpec;
    longSpec.width = 64;
    longSpec.height = 48;
    longSpec.fps = 1;
    longSpec.seconds = 600;
    longSpec.audio = false;
    for (const char* name : {"long1.mkv", "long2.mkv", "long3.mkv"})
      EXPECT_EQ(vantoro::testmedia::makeClip(*s_dir / name, longSpec), "");
    // Six seconds whose pictures show their numbers; the tone begins at 3 s.
    vantoro::testmedia::ClipSpec numbered;
    numbered.seconds = 6;
    numbered.numberedPictures = true;
    numbered.toneFromSec = 3;
    EXPECT_EQ(vantoro::testmedia::makeClip(*s_dir / "numbered.mkv", numbered), "");
    // Films with their tracks, chapters and tags: two audio tracks (English,
    // Chinese) and two subtitles; and one with a third audio track.
    EXPECT_EQ(vantoro::probetest::makeFilm(*s_dir / "film.mkv"), "");
    vantoro::probetest::FilmSpec three;
    three.audio.push_back({"jpn", "日本語", 0});
    EXPECT_EQ(vantoro::probetest::makeFilm(*s_dir / "film3.mkv", three), "");
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  static std::string input(const std::string& name) { return *s_dir / name; }
  std::string outFolder() {
    const std::string folder = m_work / "out";
    std::filesystem::create_directories(folder);
    return folder;
  }

  static inline ScratchDir* s_dir = nullptr;
  ScratchDir m_work;
};

TEST_F(Cli, AnInterruptStopsEveryFileLeavesNothingAndSumsUpLast) {
  // Ctrl+C, kill, a closed terminal and Ctrl+\ all stop the batch the same way.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir work;
    const std::string out = work / "out";
    CliRun run({"convert", "--preset", "1", "--resolution", "19", "--threads", "3", "--out", out, input("long1.mkv"),
                input("long2.mkv"), input("long3.mkv")},
               work / "err.txt");
    ASSERT_TRUE(run.waitForLine("[")) << run.out() << run.err();  // a progress line: converting
    run.signal(sig);
    EXPECT_EQ(run.finish(), 128 + sig) << run.err();  // as a shell reports it: 130 after Ctrl+C
    expectNoSanitizerReport(run.err());
    const std::vector<std::string> lines = linesOf(run.out());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("共 3 个文件：0 个完成，0 个失败，已停止", 0), 0u) << run.out();
    int stopped = 0;
    for (const std::string& line : lines) stopped += line.rfind("停止  ", 0) == 0;
    EXPECT_EQ(stopped, 3) << run.out();
    EXPECT_EQ(filesIn(out), std::vector<std::string>{});  // no output, no temporary file
  }
}

TEST_F(Cli, TwoRunsIntoOneFolderKeepEveryFileAndNameWhatTheyWrote) {
  const std::string out = outFolder();
  // Both start at once and take a while: both plan the same free name.
  CliRun first({"convert", "--preset", "1", "--resolution", "19", "--out", out, input("a/clip.mkv")},
               m_work / "err1.txt");
  CliRun second({"convert", "--preset", "1", "--resolution", "19", "--out", out, input("b/clip.mkv")},
                m_work / "err2.txt");
  std::vector<std::string> written;
  for (CliRun* run : {&first, &second}) {
    EXPECT_EQ(run->finish(), 0) << run->out() << run->err();
    expectNoSanitizerReport(run->err());
    std::smatch m;
    const std::string text = run->out();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("完成  \\S+ -> (\\S+) \\(")) && m.size() == 2) << text;
    written.push_back(m[1]);
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"clip.mp4", "clip_1.mp4"}));
  EXPECT_EQ(filesIn(out), written);
  for (const std::string& name : written)
    EXPECT_EQ(vantoro::testmedia::readBack(out + "/" + name).error, "") << name;
}

TEST_F(Cli, QuietSaysOnlyWhatWentWrongAndTheOneSummaryLine) {
  const std::string notMedia = m_work / "not media.mp4";
  std::ofstream(notMedia) << "just text, nothing to play\n";
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    const char* summary;  // the one line on stdout
    int exitCode;
  };
  const Case cases[] = {
      // A part past the clip's end converts to its end without a note.
      {"a run", {"--length", "10"}, "共 2 个文件：1 个完成，1 个失败", 1},
      {"a dry run", {"--dry-run"}, "共 2 个文件：1 个将转换，1 个跳过", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir work;
    std::vector<std::string> args{"convert", "--quiet", "--preset", "4005", "--out", work / "out"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.insert(args.end(), {notMedia, input("a/clip.mkv")});
    CliRun run(args, work / "err.txt");
    EXPECT_EQ(run.finish(), c.exitCode) << run.out() << run.err();
    expectNoSanitizerReport(run.err());
    const std::vector<std::string> lines = linesOf(run.out());
    ASSERT_EQ(lines.size(), 1u) << run.out();
    EXPECT_EQ(lines[0].rfind(c.summary, 0), 0u) << run.out();
    EXPECT_EQ(run.err(), "跳过  " + notMedia + "\n      不是可以识别的视频或音频文件（无法识别文件的格式）\n");
    EXPECT_EQ(std::filesystem::exists(work / "out/clip.mp4"), c.extra[0] != "--dry-run");
  }
}

TEST_F(Cli, BadInputsAreSkippedWithTheirOwnReasonAndNoLibraryChatter) {
  // A name holding other failures' words, and a file FFmpeg complains about.
  const std::string notMedia = m_work / "damaged disk full.mp4";
  std::ofstream(notMedia) << "just text, nothing to play\n";
  const std::string cut = m_work / "cut.mp4";
  vantoro::testmedia::makeClip(m_work / "whole.mp4");
  vantoro::testmedia::makeTruncatedCopy(m_work / "whole.mp4", cut, 0.3);
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "verbose" : "plain");
    std::vector<std::string> args{"convert", "--preset", "1", "--out", outFolder(), notMedia, cut, input("a/clip.mkv")};
    if (verbose) args.insert(args.begin() + 1, "--verbose");
    CliRun run(args, m_work / "err.txt");
    EXPECT_EQ(run.finish(), 1);
    const std::string err = run.err();
    expectNoSanitizerReport(err);
    EXPECT_NE(err.find("跳过  " + notMedia + "\n      不是可以识别的视频或音频文件（无法识别文件的格式）\n"),
              std::string::npos)
        << err;
    // Each file is named once, by its own line; FFmpeg's lines may name it again.
    if (!verbose)
      for (const std::string& file : {notMedia, cut}) {
        size_t named = 0;
        for (size_t at = err.find(file); at != std::string::npos; at = err.find(file, at + 1)) ++named;
        EXPECT_EQ(named, 1u) << err;
      }
    EXPECT_EQ(err.find("磁盘空间已满"), std::string::npos) << err;
    // FFmpeg's own lines, by the name of what spoke and never its address
    // ("mov,mp4,m4a,3gp,3g2,mj2: moov atom not found").
    EXPECT_EQ(err.find("mov,mp4,m4a,3gp,3g2,mj2: moov atom not found") != std::string::npos, verbose) << err;
    EXPECT_EQ(err.find(" @ 0x"), std::string::npos) << err;
    EXPECT_NE(run.out().find("共 3 个文件：1 个完成，2 个失败"), std::string::npos) << run.out();
  }
}

TEST_F(Cli, TemporaryFilesLeftByAKilledRunGoAtTheNextStart) {
  const std::string out = outFolder();
  CliRun killed({"convert", "--preset", "1", "--resolution", "19", "--out", out, input("long1.mkv")},
                m_work / "err1.txt");
  ASSERT_TRUE(killed.waitForLine("["));
  killed.signal(SIGKILL);  // nothing of the process cleans up
  killed.finish();
  std::vector<std::string> left = filesIn(out);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".vantoro-", 0), 0u) << left[0];

  CliRun next({"convert", "--preset", "1", "--out", out, input("a/clip.mkv")}, m_work / "err2.txt");
  EXPECT_EQ(next.finish(), 0) << next.err();
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"clip.mp4"});
  EXPECT_NE(next.err().find("警告: 已删除中断的转换留下的临时文件“" + out + "/" + left[0] + "”"), std::string::npos)
      << next.err();
}

// Each line of a dry run's listing: the input, the output name, the estimate in MB.
struct Planned {
  std::string input, output;
  double megabytes = -1;
};

std::vector<Planned> plannedLines(const std::string& out) {
  std::vector<Planned> planned;
  const std::regex line("预计  (.+) -> (\\S+) \\(([0-9.]+)MB\\)");
  for (const std::string& text : linesOf(out)) {
    std::smatch m;
    if (std::regex_match(text, m, line)) planned.push_back({m[1], m[2], std::stod(m[3])});
  }
  return planned;
}

TEST_F(Cli, APartOfEachFileStartsAtItsStartAndLastsItsLength) {
  const std::string numbered = input("numbered.mkv");
  const std::string shortClip = input("a/clip.mkv");  // 3 s
  const int64_t toneUs = vantoro::testmedia::firstSoundUs(numbered);
  ASSERT_NEAR(static_cast<double>(toneUs), 3e6, 20e3);
  struct Case {
    const char* name;
    std::vector<std::string> times;
    int firstPicture;  // the picture on screen at the output's start, 25 a second
    double seconds;
    int64_t startUs;
    bool shortCut;  // the part runs past the end of the 3 s clip: it converts to its end
  };
  const Case cases[] = {
      {"start and length", {"--start", "00:00:02.5", "--length", "2"}, 62, 2.0, 2'500'000, true},
      {"start and end", {"--start", "2.5", "--end", "0:04.5"}, 62, 2.0, 2'500'000, true},
      {"end alone: from the start", {"--end", "1.5"}, 0, 1.5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir work;
    const std::string out = work / "out";
    std::vector<std::string> args{"convert", "--preset", "4005", "--out", out};
    args.insert(args.end(), c.times.begin(), c.times.end());
    args.insert(args.end(), {numbered, shortClip});
    CliRun run(args, work / "err.txt");
    EXPECT_EQ(run.finish(), 0) << run.out() << run.err();
    expectNoSanitizerReport(run.err());
    EXPECT_EQ(run.err().find("注意  " + shortClip + "\n      片段的结束超出了文件的长度，转换到文件结尾（文件长 00:00:03") !=
                  std::string::npos,
              c.shortCut)
        << run.err();
    const vantoro::testmedia::MediaFacts cut = vantoro::testmedia::readBack(out + "/clip.mp4");
    EXPECT_EQ(cut.error, "") << run.err();
    if (c.shortCut) EXPECT_NEAR(static_cast<double>(cut.videoFrames), 0.5 * 25, 1.0);

    const std::string written = out + "/numbered.mp4";
    const vantoro::testmedia::DecodedPicture first = vantoro::testmedia::pictureAt(written, 0);
    ASSERT_EQ(first.error, "") << run.out() << run.err();
    EXPECT_EQ(first.ptsUs, 0);
    EXPECT_EQ(vantoro::testmedia::pictureNumber(first), c.firstPicture);
    const vantoro::testmedia::MediaFacts facts = vantoro::testmedia::readBack(written);
    EXPECT_NEAR(static_cast<double>(facts.videoFrames), c.seconds * 25, 1.0);
    ASSERT_GT(facts.sampleRate, 0);
    EXPECT_NEAR(static_cast<double>(facts.audioSamples) / facts.sampleRate, c.seconds, 0.04);
    const int64_t soundUs = vantoro::testmedia::firstSoundUs(written);
    if (toneUs < c.startUs + c.seconds * 1e6) EXPECT_NEAR(static_cast<double>(soundUs), toneUs - c.startUs, 2000.0);
    else EXPECT_EQ(soundUs, -1);
    // With one file at a time, the files end in the order given.
    const std::string text = run.out();
    EXPECT_LT(text.find("完成  " + numbered), text.find("完成  " + shortClip)) << text;
  }
}

TEST_F(Cli, AMalformedTimeOrAnEmptyPartIsAnErrorOfTheCommandLine) {
  struct Case {
    std::vector<std::string> times;
    const char* says;
  };
  const Case cases[] = {
      {{"--start", "1:60"}, "--start：时间的格式不对"},
      {{"--length", "ten"}, "--length：时间的格式不对"},
      {{"--start", "5", "--end", "3"}, "片段的结束必须在开始之后"},
      {{"--length", "1", "--end", "3"}, "选项 --length 和 --end 不能同时使用\n用 --help 查看用法。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const std::string out = m_work / "never";
    std::vector<std::string> args{"convert", "--preset", "4005", "--out", out};
    args.insert(args.end(), c.times.begin(), c.times.end());
    args.push_back(input("a/clip.mkv"));
    CliRun run(args, m_work / "err.txt");
    EXPECT_EQ(run.finish(), 2);
    EXPECT_NE(run.err().find(c.says), std::string::npos) << run.err();
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(Cli, ADryRunNamesEveryOutputInTheOrderGivenWithItsEstimateAndWritesNothing) {
  const std::string numbered = input("numbered.mkv");
  const std::string a = input("a/clip.mkv"), b = input("b/clip.mkv");
  // The order given, not the alphabet's; a name taken on disk and one taken
  // by an earlier file get the next numbers, as at a real start.
  const std::string out = outFolder();
  std::ofstream(out + "/clip.mp4") << "someone else's file\n";
  CliRun whole({"convert", "--preset", "4005", "--dry-run", "--out", out, numbered, b, a}, m_work / "err1.txt");
  EXPECT_EQ(whole.finish(), 0) << whole.err();
  expectNoSanitizerReport(whole.err());
  const std::vector<Planned> planned = plannedLines(whole.out());
  ASSERT_EQ(planned.size(), 3u) << whole.out();
  EXPECT_EQ(planned[0].input, numbered);
  EXPECT_EQ(planned[0].output, "numbered.mp4");
  EXPECT_EQ(planned[1].input, b);
  EXPECT_EQ(planned[1].output, "clip_1.mp4");
  EXPECT_EQ(planned[2].input, a);
  EXPECT_EQ(planned[2].output.rfind("clip_", 0), 0u);
  EXPECT_NE(planned[2].output, planned[1].output);
  for (const Planned& p : planned) EXPECT_GT(p.megabytes, 0) << p.input;
  const std::vector<std::string> lines = linesOf(whole.out());
  EXPECT_EQ(lines.front(), "输出文件夹：" + out);
  EXPECT_EQ(lines.back().rfind("共 3 个文件：3 个将转换，0 个跳过，预计共 ", 0), 0u) << whole.out();
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"clip.mp4"});

  // The real run writes what the dry run said, in the same order.
  CliRun real({"convert", "--preset", "4005", "--out", out, numbered, b, a}, m_work / "err3.txt");
  EXPECT_EQ(real.finish(), 0) << real.err();
  std::vector<std::string> written;
  const std::regex done("完成  (.+) -> (\\S+) \\(.*");
  for (const std::string& text : linesOf(real.out())) {
    std::smatch m;
    if (std::regex_match(text, m, done)) written.push_back(m[1].str() + " -> " + m[2].str());
  }
  std::vector<std::string> said;
  for (const Planned& p : planned) said.push_back(p.input + " -> " + p.output);
  EXPECT_EQ(written, said) << real.out();

  // A part of each file: its estimate is for the part; a file the part starts
  // after the end of is skipped as in a real run; a missing folder stays missing.
  const std::string missing = m_work / "new/deeper";
  CliRun part({"convert", "--preset", "4005", "--dry-run", "--start", "3.5", "--length", "2", "--out", missing,
               numbered, a},
              m_work / "err2.txt");
  EXPECT_EQ(part.finish(), 1) << part.err();
  const std::vector<Planned> partPlanned = plannedLines(part.out());
  ASSERT_EQ(partPlanned.size(), 1u) << part.out();
  EXPECT_LT(partPlanned[0].megabytes, planned[0].megabytes * 0.6);
  EXPECT_EQ(linesOf(part.out()).front(), "输出文件夹：" + missing + "（尚不存在，转换时创建）");
  EXPECT_EQ(linesOf(part.out()).back().rfind("共 2 个文件：1 个将转换，1 个跳过", 0), 0u) << part.out();
  EXPECT_NE(part.err().find("跳过  " + a), std::string::npos) << part.err();
  EXPECT_FALSE(std::filesystem::exists(m_work / "new"));
}

TEST_F(Cli, OnATerminalTheBlockIsRedrawnInPlaceAndOnlyThePlainLinesStay) {
  const std::string out = outFolder();
  const std::string file = input("long1.mkv");
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const char* argv[] = {VANTORO_CLI_PATH, "convert", "--preset", "1", "--resolution", "19", "--out", out.c_str(),
                          file.c_str(), nullptr};
    ::execv(VANTORO_CLI_PATH, const_cast<char**>(argv));
    ::_exit(127);
  }
  std::string shown;
  const auto readSome = [&] {
    char buf[4096];
    const ssize_t n = ::read(terminal, buf, sizeof buf);
    if (n > 0) shown.append(buf, static_cast<size_t>(n));
    return n > 0;
  };
  // The file's line and the overall line, drawn at least once more after a report.
  while (shown.find("[1] long1.mkv") == std::string::npos || shown.find("总进度 ") == std::string::npos)
    if (!readSome()) break;
  // Ctrl+C typed: the terminal echoes "^C" where the cursor rests, and the
  // block drawn after it must still start at the line's beginning.
  ASSERT_EQ(::write(terminal, "\x03", 1), 1);
  while (readSome()) {
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << shown;
  EXPECT_NE(shown.find("\x1b["), std::string::npos);

  const std::vector<std::string> screen = vantoro::clitest::screenOf(shown);
  std::string text;
  for (const std::string& line : screen) text += line + "\n";
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.back().rfind("共 1 个文件：0 个完成，0 个失败，已停止", 0), 0u) << text;
  EXPECT_NE(text.find("停止  " + file + "\n"), std::string::npos) << text;
  for (const std::string& line : screen) {
    EXPECT_NE(line.rfind("[1] ", 0), 0u) << text;
    EXPECT_NE(line.rfind("总进度", 0), 0u) << text;
    if (line.find("停止  ") != std::string::npos) EXPECT_EQ(line.rfind("停止  ", 0), 0u) << text;  // nothing before it
  }
  // The last overall line drawn, while the stopped file ended, counts nothing
  // of it as converted.
  const size_t last = shown.rfind("总进度 ");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(shown.substr(last, std::string("总进度 0%").size()), "总进度 0%") << shown.substr(last, 40);
}

TEST_F(Cli, AnOutputFolderThatCannotBeMadeIsRefusedAlikeByADryRunAndARealRun) {
  // Each of these ended a real run with an uncaught error or was promised by
  // a dry run; both now say why, create nothing and end with 2.
  const std::string file = m_work / "file";
  std::ofstream(file) << "a regular file\n";
  std::string tooLong = m_work.path().string();
  for (int i = 0; i < 25; ++i) tooLong += "/" + std::string(200, 'd');
  struct Case {
    const char* name;
    std::string folder;
    const char* reason;
  };
  const Case cases[] = {
      {"a path longer than the system takes", tooLong, "路径超过 4095 字节，系统无法使用"},
      {"a folder name longer than a name may be", m_work / (std::string(300, 'n') + "/out"),
       "其中的文件夹名超过 255 字节，系统无法使用"},
      {"under a regular file", file + "/sub/out", "路径中有一部分不是文件夹"},
      {"a regular file itself", file, "路径中有一部分不是文件夹"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string said;
    for (const bool dry : {true, false}) {
      std::vector<std::string> args{"convert", "--preset", "4005", "--out", c.folder, input("a/clip.mkv")};
      if (dry) args.insert(args.begin() + 1, "--dry-run");
      CliRun run(args, m_work / "err.txt");
      EXPECT_EQ(run.finish(), 2) << (dry ? "dry run" : "real run");
      expectNoSanitizerReport(run.err());
      EXPECT_EQ(run.err(), "无法创建输出文件夹：" + c.folder + "（" + c.reason + "）\n");
      EXPECT_EQ(run.out(), "");
      if (dry)
        said = run.err();
      else
        EXPECT_EQ(run.err(), said);  // word for word the dry run's
    }
    EXPECT_EQ(filesIn(m_work.path().string()), (std::vector<std::string>{"err.txt", "file"}));
  }
}

TEST_F(Cli, AnOptionWithoutItsValueNeverTakesTheNextOptionForIt) {
  const std::string clip = input("a/clip.mkv");
  const char* valued[] = {"--out",         "--preset",     "--start",         "--length",     "--end",
                          "--priority",    "--resolution", "--video-bitrate", "--frame-rate", "--audio-bitrate",
                          "--sample-rate", "--aspect",     "--threads"};
  for (const char* option : valued) {
    SCOPED_TRACE(option);
    // Followed by another option, and last of all.
    std::vector<std::string> args{"convert", option, "--dry-run", clip};
    if (std::string(option) != "--preset") args.insert(args.begin() + 1, {"--preset", "4005"});
    for (const bool last : {false, true}) {
      std::vector<std::string> given = args;
      if (last) {
        given.erase(std::find(given.begin(), given.end(), option));
        given.push_back(option);
      }
      CliRun run(given, m_work / "err.txt", {m_work.path().string()});
      EXPECT_EQ(run.finish(), 2) << run.out();
      EXPECT_NE(run.err().find(std::string("选项 ") + option + " 缺少值"), std::string::npos) << run.err();
      EXPECT_EQ(filesIn(m_work.path().string()), std::vector<std::string>{"err.txt"});
    }
  }
  // A value that does begin with two dashes is given with "=".
  CliRun run({"convert", "--preset", "4005", "--out=--name", "--dry-run", clip}, m_work / "err.txt",
             {m_work.path().string()});
  EXPECT_EQ(run.finish(), 0) << run.err();
  EXPECT_EQ(linesOf(run.out()).front(), "输出文件夹：--name（尚不存在，转换时创建）");
}

TEST_F(Cli, ControlCharactersAndBadBytesInNamesReachTheTerminalEscaped) {
  // Names a terminal would act on, and a byte that is no UTF-8: the files
  // are converted under their own names, and printed harmless.
  const std::string red = m_work / "\x1b[31mred\n.mkv";
  const std::string bad = m_work / "bad\xff\xc2\x9bname.mkv";
  const std::string notMedia = m_work / "\x1b]0;title\x07.mkv";
  std::filesystem::copy_file(input("a/clip.mkv"), red);
  std::filesystem::copy_file(input("a/clip.mkv"), bad);
  std::ofstream(notMedia) << "just text\n";
  const std::string shownFolder = m_work.path().string() + "/";
  const std::string shownRed = shownFolder + "\\x1b[31mred\\n.mkv";
  const std::string shownBad = shownFolder + "bad\\xff\\u009bname.mkv";
  const std::string shownNotMedia = shownFolder + "\\x1b]0;title\\x07.mkv";
  const std::string out = outFolder();
  const auto expectHarmless = [](const std::string& text) {
    for (const char c : {'\x1b', '\x07', '\xff'}) EXPECT_EQ(text.find(c), std::string::npos) << text;
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  };
  const auto expectLinesBegin = [](const std::string& text, const std::vector<std::string>& beginnings) {
    for (const std::string& line : linesOf(text)) {
      bool known = false;
      for (const std::string& b : beginnings) known |= line.rfind(b, 0) == 0;
      EXPECT_TRUE(known) << "a line of a name's own making: " << line;
    }
  };

  CliRun dry({"convert", "--preset", "4005", "--dry-run", "--out", out, red, bad, notMedia}, m_work / "err.txt");
  EXPECT_EQ(dry.finish(), 1);
  expectHarmless(dry.out() + dry.err());
  EXPECT_NE(dry.out().find("预计  " + shownRed + " -> \\x1b[31mred\\n.mp4 ("), std::string::npos) << dry.out();
  EXPECT_NE(dry.out().find("预计  " + shownBad + " -> bad\\xff\\u009bname.mp4 ("), std::string::npos) << dry.out();
  EXPECT_NE(dry.err().find("跳过  " + shownNotMedia + "\n"), std::string::npos) << dry.err();
  expectLinesBegin(dry.out(), {"输出文件夹：", "预计  ", "共 "});
  expectLinesBegin(dry.err(), {"跳过  ", "      "});

  CliRun real({"convert", "--preset", "4005", "--out", out, red, bad}, m_work / "err.txt");
  EXPECT_EQ(real.finish(), 0) << real.err();
  expectHarmless(real.out() + real.err());
  EXPECT_NE(real.out().find("[1] \\x1b[31mred\\n.mkv  "), std::string::npos) << real.out();
  EXPECT_NE(real.out().find("完成  " + shownRed + " -> \\x1b[31mred\\n.mp4 ("), std::string::npos) << real.out();
  EXPECT_NE(real.out().find("完成  " + shownBad + " -> bad\\xff\\u009bname.mp4 ("), std::string::npos) << real.out();
  expectLinesBegin(real.out(), {"[1] ", "[2] ", "完成  ", "共 "});
  std::vector<std::string> written = filesIn(out);
  EXPECT_EQ(written, (std::vector<std::string>{"\x1b[31mred\n.mp4", "bad\xff\xc2\x9bname.mp4"}));

  CliRun probe({"probe", red, notMedia}, m_work / "err.txt");
  EXPECT_EQ(probe.finish(), 1);
  expectHarmless(probe.out() + probe.err());
  EXPECT_NE(probe.out().find(shownRed), std::string::npos) << probe.out();
  EXPECT_EQ(probe.err(), shownNotMedia + "：不是可以识别的视频或音频文件（无法识别文件的格式）\n");
}

TEST_F(Cli, AReaderThatLeftEndsNeitherTheBatchNorItsOwnExitCode) {
  // As after "| head -1": every line written from then on goes nowhere.
  const std::string out = outFolder();
  CliRun convert({"convert", "--preset", "4005", "--out", out, input("a/clip.mkv"), input("numbered.mkv")},
                 m_work / "err.txt", {.folder = {}, .noReader = true});
  EXPECT_EQ(convert.finish(), 0) << convert.err();
  expectNoSanitizerReport(convert.err());
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"clip.mp4", "numbered.mp4"}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"presets"}, {"presets", "--json"}, {"probe", input("a/clip.mkv")}}) {
    CliRun run(args, m_work / "err.txt", {.folder = {}, .noReader = true});
    EXPECT_EQ(run.finish(), 0) << args.back();
  }
}

TEST_F(Cli, MessagesNameTheFilesAndTheOptionsOfTheCommandLine) {
  // Two files writing one output with --overwrite: named by their files, and
  // the way out is an option of this program, not of the window.
  const std::string a = input("a/clip.mkv"), b = input("b/clip.mkv");
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    std::vector<std::string> args{"convert", "--preset", "4005", "--overwrite", "--out", outFolder(), a, b};
    if (dry) args.insert(args.begin() + 1, "--dry-run");
    CliRun run(args, m_work / "err.txt");
    EXPECT_EQ(run.finish(), 2);
    const std::string err = run.err();
    EXPECT_EQ(err.find("行"), std::string::npos) << err;
    EXPECT_EQ(err.find("在选项中"), std::string::npos) << err;
    EXPECT_NE(err.find(a), std::string::npos) << err;
    EXPECT_NE(err.find(b), std::string::npos) << err;
    EXPECT_NE(err.find("--overwrite"), std::string::npos) << err;
  }
  // An advanced position out of range is named by its option.
  CliRun range({"convert", "--preset", "4005", "--video-bitrate", "13", a}, m_work / "err.txt");
  EXPECT_EQ(range.finish(), 2);
  EXPECT_EQ(range.err(), "--video-bitrate 只有 13 个选项（0 到 12）\n");
}

TEST_F(Cli, ProbeListsTracksByKindWithLanguagesChaptersAndTagsAsTextAndAsJson) {
  const std::string film = input("film.mkv");
  CliRun text({"probe", film}, m_work / "err.txt");
  EXPECT_EQ(text.finish(), 0) << text.err();
  for (const char* line : {
           "，音轨 1，英语（eng），标题“English”，默认",
           "，音轨 2，中文（chi），标题“国语”",
           "：字幕：subrip，字幕 1，文字，中文（chi），标题“简体中文”，默认",
           "：字幕：subrip，字幕 2，文字，英语（eng），强制",
           "  章节 2：00:00:01.000 - 00:00:02.000，结尾",
           "  title：测试影片",
       })
    EXPECT_NE(text.out().find(line), std::string::npos) << line << "\n" << text.out();

  // One array, an object per file in the order given; a file that cannot be
  // read is an object with its reason, and the exit code says so.
  const std::string missing = m_work / "missing.mkv";
  CliRun json({"probe", "--json", film, missing}, m_work / "err.txt");
  EXPECT_EQ(json.finish(), 1) << json.err();
  expectNoSanitizerReport(json.err());
  const nlohmann::json all = nlohmann::json::parse(json.out());
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 2u);
  const nlohmann::json& f = all[0];
  EXPECT_EQ(f["file"], film);
  EXPECT_EQ(f["format"], "matroska,webm");
  EXPECT_NEAR(f["duration"].get<double>(), 2.0, 0.1);
  EXPECT_EQ(f["size"].get<int64_t>(), static_cast<int64_t>(std::filesystem::file_size(film)));
  EXPECT_EQ(f["tags"]["title"], "测试影片");
  const struct {
    const char* kind;
    int number;
    nlohmann::json language, title;
    bool isDefault, forced;
  } streams[] = {
      {"video", 1, nullptr, nullptr, false, false}, {"audio", 1, "eng", "English", true, false},
      {"audio", 2, "chi", "国语", false, false},    {"subtitle", 1, "chi", "简体中文", true, false},
      {"subtitle", 2, "eng", nullptr, false, true},
  };
  ASSERT_EQ(f["streams"].size(), std::size(streams)) << f.dump(1);
  for (size_t i = 0; i < std::size(streams); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& s = f["streams"][i];
    EXPECT_EQ(s["index"], i);
    EXPECT_EQ(s["kind"], streams[i].kind);
    EXPECT_EQ(s["number"], streams[i].number);
    EXPECT_EQ(s["language"], streams[i].language);
    EXPECT_EQ(s["title"], streams[i].title);
    EXPECT_EQ(s["disposition"]["default"], streams[i].isDefault);
    EXPECT_EQ(s["disposition"]["forced"], streams[i].forced);
    EXPECT_EQ(s["disposition"]["attached_pic"], false);
  }
  EXPECT_EQ(f["streams"][0]["width"], 160);
  EXPECT_EQ(f["streams"][0]["frame_rate"], 25.0);
  EXPECT_EQ(f["streams"][1]["channels"], 2);
  EXPECT_EQ(f["streams"][1]["sample_rate"], 44100);
  EXPECT_EQ(f["streams"][1]["language_name"], "英语");
  EXPECT_EQ(f["streams"][3]["text"], true);
  const nlohmann::json chapters = nlohmann::json::parse(R"([
      {"number": 1, "start": 0.0, "end": 1.0, "title": "开头"},
      {"number": 2, "start": 1.0, "end": 2.0, "title": "结尾"}])");
  EXPECT_EQ(f["chapters"], chapters);
  EXPECT_EQ(all[1], (nlohmann::json{{"file", missing}, {"error", "文件不存在"}}));
}

TEST_F(Cli, ATrackNumberAFileLacksSkipsThatFileAndTheOthersConvert) {
  const std::string two = input("film.mkv"), three = input("film3.mkv");
  const std::string out = outFolder();
  CliRun run({"convert", "--preset", "4201", "--audio-tracks", "3", "--out", out, two, three}, m_work / "err.txt");
  EXPECT_EQ(run.finish(), 1) << run.err();
  expectNoSanitizerReport(run.err());
  EXPECT_NE(run.err().find("跳过  " + two + "\n      选项 --audio-tracks 指定的第 3 条音轨不存在（文件只有 2 条音轨）"),
            std::string::npos)
      << run.err();
  EXPECT_EQ(run.err().find(three), std::string::npos) << run.err();
  EXPECT_NE(run.out().find("完成  " + three), std::string::npos) << run.out();
  const std::vector<std::string> lines = linesOf(run.out());
  ASSERT_FALSE(lines.empty()) << run.err();
  EXPECT_EQ(lines.back().rfind("共 2 个文件：1 个完成，1 个失败", 0), 0u) << run.out();
  EXPECT_EQ(filesIn(out), std::vector<std::string>{"film3.mkv"});

  // Subtitles and the burnt one are counted alike; a file without any says so.
  CliRun subtitles(
      {"convert", "--preset", "4201", "--burn-subtitle", "3", "--dry-run", "--out", out, three, input("a/clip.mkv")},
      m_work / "err.txt");
  EXPECT_EQ(subtitles.finish(), 1);
  const std::string err = subtitles.err();
  EXPECT_NE(err.find("选项 --burn-subtitle 指定的第 3 条字幕不存在（文件只有 2 条字幕）"), std::string::npos) << err;
  EXPECT_NE(err.find("选项 --burn-subtitle 指定的第 3 条字幕不存在（文件没有字幕）"), std::string::npos) << err;
}

TEST_F(Cli, TheTracksChosenReachEveryRowAndAValueThatIsNoListIsAUsageError) {
  const std::string film = input("film.mkv"), film3 = input("film3.mkv");
  const std::string out = outFolder();
  struct Case {
    std::vector<std::string> options;
    const char* kept;  // the dry run's line under each file
  };
  const Case cases[] = {
      {{"--audio-tracks", "2,1", "--subtitles", "none"}, "      音轨：2（中文）、1（英语）；字幕：不保留"},
      {{"--subtitles", " 2 , 1", "--burn-subtitle", "1"}, "      字幕：2（英语）、1（中文）；烧录字幕：1（中文）"},
      {{"--audio-tracks", "ALL", "--subtitles", "all"}, "      音轨：全部（2 条）；字幕：全部（2 条）"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"convert", "--preset", "4201", "--dry-run", "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(film);
    CliRun run(args, m_work / "err.txt");
    EXPECT_EQ(run.finish(), 0) << run.err();
    const std::vector<std::string> lines = linesOf(run.out());
    const auto planned =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("预计  ", 0) == 0; });
    ASSERT_NE(planned, lines.end()) << run.out();
    ASSERT_NE(planned + 1, lines.end()) << run.out();
    EXPECT_EQ(planned[1], c.kept) << run.out();
  }
  // Without a choice of its own the file follows the preset: no line.
  CliRun plain({"convert", "--preset", "4201", "--dry-run", "--out", out, film}, m_work / "err.txt");
  EXPECT_EQ(plain.finish(), 0) << plain.err();
  EXPECT_EQ(linesOf(plain.out()).size(), 3u) << plain.out();

  const struct {
    std::vector<std::string> options;
    const char* named;
  } bad[] = {
      {{"--audio-tracks", "0"}, "--audio-tracks"},
      {{"--audio-tracks", "none"}, "--audio-tracks"},
      {{"--audio-tracks", "1,1"}, "--audio-tracks"},
      {{"--subtitles", "first"}, "--subtitles"},
      {{"--subtitles", ""}, "--subtitles"},
      {{"--burn-subtitle", "1,2"}, "--burn-subtitle"},
      {{"--burn-subtitle", "all"}, "--burn-subtitle"},
      {{"--audio-lang", "english"}, "--audio-lang"},
      {{"--subtitle-lang", ";"}, "--subtitle-lang"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    std::vector<std::string> args{"convert", "--preset", "4201", "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {film, film3});
    CliRun run(args, m_work / "err.txt");
    EXPECT_EQ(run.finish(), 2);
    EXPECT_EQ(run.err().rfind(std::string("选项 ") + c.named + " ", 0), 0u) << run.err();
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{});
  }
}

}  // namespace
