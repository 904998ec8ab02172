// vantoro-cli convert as a user runs it: a process of its own, interrupted by
// signals, two of them writing into one folder, bad inputs among good ones.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "media_fixtures.h"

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

// One vantoro-cli process: standard output through a pipe, so that a test can
// act on what it has printed; standard error into a file.
class CliRun {
 public:
  CliRun(const std::vector<std::string>& args, const std::string& errFile) {
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      ::close(out[0]);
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
    EXPECT_EQ(run.finish(), 1) << run.err();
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
    EXPECT_NE(err.find("跳过  " + notMedia + "\n      不是可以识别的视频或音频文件（"), std::string::npos) << err;
    EXPECT_EQ(err.find("磁盘空间已满"), std::string::npos) << err;
    // FFmpeg's own lines ("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x...] moov atom not found").
    EXPECT_EQ(err.find(" @ 0x") != std::string::npos, verbose) << err;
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
  EXPECT_NE(next.err().find("警告: removed " + out + "/" + left[0]), std::string::npos) << next.err();
}

}  // namespace
