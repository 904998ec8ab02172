// Files around a conversion: the temporary output, its lock, the final step
// that never replaces a file by surprise, and what interrupted runs left.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_test_util.h"
#include "ff_logger.h"
#include "ffmpeg_vcl.h"
#include "file_util.h"

namespace vantoro::engine {
namespace {

using enginetest::ScratchDir;
using enginetest::TerminateLog;

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> namesIn(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// As the program marks its temporary outputs when it creates them.
void markAsOurs(const std::string& path) {
  ASSERT_EQ(::setxattr(path.c_str(), kTempOutputMarker, "1", 1, 0), 0) << path << ": " << std::strerror(errno);
}

::testing::AssertionResult createIn(TempOutput& temp, const ScratchDir& dir) {
  std::string reason;
  TFailureKind kind = TFailureKind::None;
  if (temp.create(dir.path().string(), reason, kind)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << reason;
}

TEST(OutputPlacement, WithoutOverwriteNoFileIsEverReplaced) {
  // Both ways: the file system's no-replace rename, and link + unlink where
  // that rename is missing.
  for (const NoReplaceMethod method : {NoReplaceMethod::Best, NoReplaceMethod::LinkOnly}) {
    SCOPED_TRACE(method == NoReplaceMethod::Best ? "rename" : "link");
    struct Case {
      std::vector<std::string> taken;
      std::string expected;
      std::string target = "clip.mp4";
    };
    const Case cases[] = {
        {{}, "clip.mp4"},
        {{"clip.mp4"}, "clip_1.mp4"},
        {{"clip.mp4", "clip_1.mp4"}, "clip_2.mp4"},
        {{"clip.mp4", "clip_2.mp4"}, "clip_1.mp4"},
        // A numbered name planned at the start and taken since: the next
        // number of its base, not a number on top of the number.
        {{"clip.mp4", "clip_1.mp4"}, "clip_2.mp4", "clip_1.mp4"},
        {{"clip.mp4", "clip_1.mp4", "clip_2.mp4", "clip_3.mp4"}, "clip_4.mp4", "clip_3.mp4"},
        // Digits that are part of the name stay.
        {{"clip.mp4", "clip_2019.mp4"}, "clip_2019_1.mp4", "clip_2019.mp4"},
        {{"clip_1.mp4"}, "clip_1_1.mp4", "clip_1.mp4"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target + " -> " + c.expected);
      ScratchDir dir;
      for (const std::string& name : c.taken) write(dir / name, "the user's " + name);
      write(dir / "finished.part", "converted");
      const PlaceResult r = moveIntoPlace(dir / "finished.part", dir / c.target, false, {}, method);
      EXPECT_EQ(r.path, dir / c.expected) << r.reason;
      EXPECT_EQ(read(dir / c.expected), "converted");
      for (const std::string& name : c.taken) EXPECT_EQ(read(dir / name), "the user's " + name);
      EXPECT_FALSE(std::filesystem::exists(dir / "finished.part"));
      EXPECT_EQ(dir.fileCount(), static_cast<int>(c.taken.size()) + 1);
    }
  }
}

TEST(OutputPlacement, OverwriteReplacesAFileButNeverAnInput) {
  ScratchDir dir;
  write(dir / "old.mp4", "old");
  write(dir / "new.part", "new");
  PlaceResult r = moveIntoPlace(dir / "new.part", dir / "old.mp4", true, {});
  EXPECT_EQ(r.path, dir / "old.mp4");
  EXPECT_EQ(read(dir / "old.mp4"), "new");

  write(dir / "input.mkv", "the input");
  write(dir / "new.part", "new");
  r = moveIntoPlace(dir / "new.part", dir / "input.mkv", true, {*fileIdentity(dir / "input.mkv")});
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.kind, TFailureKind::OutputIsInput);
  EXPECT_EQ(read(dir / "input.mkv"), "the input");
}

TEST(TempFiles, NameIsShortOfFixedLengthAndLockedWhileHeld) {
  ScratchDir dir;
  TempOutput temp;
  ASSERT_TRUE(createIn(temp, dir));
  const std::string name = std::filesystem::path(temp.path()).filename().string();
  EXPECT_TRUE(isTempOutputName(name)) << name;
  EXPECT_LE(name.size(), 32u);
  // A regular file of the usual permissions, marked as ours from the start.
  struct stat st {};
  ASSERT_EQ(::lstat(temp.path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
  EXPECT_GE(::getxattr(temp.path().c_str(), kTempOutputMarker, nullptr, 0), 0) << std::strerror(errno);
  // Another open of the file cannot take the lock.
  const int fd = ::open(temp.path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  const std::string path = temp.path();
  temp.discard();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempFiles, OnlyUnlockedFilesOfTheTemporaryNameAreRemoved) {
  ScratchDir dir;
  TempOutput held;
  ASSERT_TRUE(createIn(held, dir));
  const std::string heldName = std::filesystem::path(held.path()).filename().string();
  const std::string orphan = ".vantoro-0123456789ab.part";
  ASSERT_TRUE(isTempOutputName(orphan));
  write(dir / orphan, "half a file");
  markAsOurs(dir / orphan);
  // Names that only look alike belong to someone else, marked or not.
  const std::vector<std::string> others = {".clip.mp4.0123abcd.part", "notes.part", ".vantoro-0123456789AB.part",
                                           ".vantoro-0123456789a.part", "vantoro-0123456789ab.part",
                                           ".vantoro-0123456789ab.part.mp4"};
  for (const std::string& name : others) {
    write(dir / name, "keep");
    markAsOurs(dir / name);
  }
  std::filesystem::create_directory(dir / ".vantoro-aaaaaaaaaaaa.part");

  const std::vector<std::string> removed = removeOrphanTempFiles(dir.path().string());
  EXPECT_EQ(removed, std::vector<std::string>{dir / orphan});
  std::vector<std::string> expected = others;
  expected.push_back(heldName);
  expected.push_back(".vantoro-aaaaaaaaaaaa.part");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir), expected);
}

TEST(TempFiles, ALeftoverIsKnownByItsMarkNeverByItsNameAlone) {
  ScratchDir dir;
  struct Case {
    std::string name;
    bool marked;
    bool input;  // an input of the batch
    bool removed;
  };
  const Case cases[] = {
      {".vantoro-00000000dead.part", true, false, true},    // left by a run that was killed
      {".vantoro-0123456789ab.part", false, false, false},  // a user's file of that name
      {".vantoro-00000000beef.part", true, true, false},
      {".vantoro-000000000bad.part", false, true, false},
  };
  std::vector<FileIdentity> inputs;
  for (const Case& c : cases) {
    write(dir / c.name, "a file");
    if (c.marked) markAsOurs(dir / c.name);
    if (c.input) inputs.push_back(*fileIdentity(dir / c.name));
  }
  // A link of that name leads elsewhere: neither it nor what it leads to goes.
  write(dir / "notes.txt", "notes");
  markAsOurs(dir / "notes.txt");
  std::filesystem::create_symlink(dir / "notes.txt", dir / ".vantoro-00000000f00d.part");

  const std::vector<std::string> removed = removeOrphanTempFiles(dir.path().string(), inputs);
  EXPECT_EQ(removed, std::vector<std::string>{dir / cases[0].name});
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ".vantoro-00000000f00d.part"));
  EXPECT_EQ(read(dir / "notes.txt"), "notes");
}

TEST(TempFiles, AKilledWritersFileGoesOnceItIsDead) {
  ScratchDir dir;
  const std::string path = dir / ".vantoro-00000000beef.part";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another process writing: creates and locks its file, then waits.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::fsetxattr(fd, kTempOutputMarker, "1", 1, 0) != 0) ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_TRUE(removeOrphanTempFiles(dir.path().string()).empty());
  EXPECT_TRUE(std::filesystem::exists(path));
  ::kill(child, SIGKILL);  // like kill -9: nothing of the child's cleans up
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(removeOrphanTempFiles(dir.path().string()), std::vector<std::string>{path});
  EXPECT_FALSE(std::filesystem::exists(path));
}

class Files : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new ScratchDir;
    testmedia::ClipSpec small;
    small.width = 160;
    small.height = 120;
    small.seconds = 0.5;
    enginetest::makeClipOrFail(*s_dir / "clip.mkv", small);
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  static std::string clip() { return *s_dir / "clip.mkv"; }
  static inline ScratchDir* s_dir = nullptr;
  ScratchDir m_out;
};

TEST_F(Files, ANameTakenWhileConvertingIsReplacedOnlyWithOverwrite) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "keep");
    ScratchDir out;
    const std::string target = out / "clip.mp4";
    TerminateLog log;
    TFFmpegVCL vcl;
    vcl.SetOverwrite(overwrite);
    enginetest::addTask(vcl, clip(), target, enginetest::mp4Options());
    // The user saves a file of that name while the task runs.
    vcl.OnTaskStart = [&](int) { write(target, "the user's file"); };
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    const TTerminateInfo end = log.of(0);
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    const std::string written = overwrite ? target : out / "clip_1.mp4";
    EXPECT_EQ(end.OutputFileName, written);
    EXPECT_EQ(testmedia::readBack(written).error, "");
    if (!overwrite) EXPECT_EQ(read(target), "the user's file");
    EXPECT_EQ(out.fileCount(), overwrite ? 1 : 2);
  }
}

TEST_F(Files, TwoBatchesIntoOneFolderKeepEveryFile) {
  // Two runs that planned the same free name at their start.
  TerminateLog firstLog, secondLog;
  TFFmpegVCL first, second;
  enginetest::addTask(first, clip(), m_out / "clip.mp4", enginetest::mp4Options());
  enginetest::addTask(second, clip(), m_out / "clip.mp4", enginetest::mp4Options());
  firstLog.attach(first);
  secondLog.attach(second);
  ASSERT_TRUE(first.Start(1));
  ASSERT_TRUE(second.Start(1));
  ASSERT_TRUE(firstLog.waitForBatchEnd());
  ASSERT_TRUE(secondLog.waitForBatchEnd());
  const std::string a = firstLog.of(0).OutputFileName, b = secondLog.of(0).OutputFileName;
  EXPECT_NE(a, b);
  const std::vector<std::string> both = {m_out / "clip.mp4", m_out / "clip_1.mp4"};
  EXPECT_EQ(std::min(a, b), both[0]);
  EXPECT_EQ(std::max(a, b), both[1]);
  for (const std::string& path : both) EXPECT_EQ(testmedia::readBack(path).error, "") << path;
  EXPECT_EQ(m_out.fileCount(), 2);
}

TEST_F(Files, StartRemovesWhatInterruptedRunsLeftAndNothingAlive) {
  TempOutput running;  // another run's file, still being written
  ASSERT_TRUE(createIn(running, m_out));
  const std::string orphan = m_out / ".vantoro-00000000dead.part";
  write(orphan, "left by a run that was killed");
  markAsOurs(orphan);
  enginetest::LogCapture logged;
  TerminateLog log;
  TFFmpegVCL vcl;
  enginetest::addTask(vcl, clip(), m_out / "clip.mp4", enginetest::mp4Options());
  log.attach(vcl);
  ASSERT_TRUE(vcl.Start(1));
  ASSERT_TRUE(log.waitForBatchEnd());
  EXPECT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
  EXPECT_FALSE(std::filesystem::exists(orphan));
  EXPECT_TRUE(std::filesystem::exists(running.path()));
  EXPECT_EQ(logged.with(orphan).size(), 1u);
  EXPECT_TRUE(logged.with(running.path()).empty());
  EXPECT_EQ(m_out.fileCount(), 2);  // the output and the running file
}

TEST_F(Files, AnInputNamedLikeALeftoverIsConvertedAndKept) {
  // A copy under such a name (cp a.mp4 out/.vantoro-0123456789ab.part), and
  // a real leftover of a run cut short that the user converts all the same.
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "marked" : "a plain copy");
    ScratchDir out;
    const std::string input = out / ".vantoro-0123456789ab.part";
    std::filesystem::copy_file(clip(), input);
    if (marked) markAsOurs(input);
    TerminateLog log;
    TFFmpegVCL vcl;
    enginetest::addTask(vcl, input, out / "converted.mp4", enginetest::mp4Options());
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    EXPECT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
    EXPECT_TRUE(read(input) == read(clip())) << "the input changed";
    EXPECT_EQ(testmedia::readBack(out / "converted.mp4").error, "");
    // The finished file keeps no mark of a temporary one.
    EXPECT_LT(::getxattr((out / "converted.mp4").c_str(), kTempOutputMarker, nullptr, 0), 0);
  }
}

TEST_F(Files, TheLongestNamesAreWritten) {
  // The temporary name does not grow with the output's: a name at the limit
  // of 255 bytes converts like any other.
  std::string han;
  for (int i = 0; i < 81; ++i) han += "视";
  const std::string names[] = {han + ".mp4", std::string(251, 'a') + ".mp4"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    ScratchDir out;
    TerminateLog log;
    TFFmpegVCL vcl;
    enginetest::addTask(vcl, clip(), out / name, enginetest::mp4Options());
    log.attach(vcl);
    ASSERT_TRUE(vcl.Start(1));
    ASSERT_TRUE(log.waitForBatchEnd());
    EXPECT_TRUE(log.of(0).Finished) << log.of(0).ExceptionMsg;
    EXPECT_EQ(testmedia::readBack(out / name).error, "");
    EXPECT_EQ(out.fileCount(), 1);
  }
}

}  // namespace
}  // namespace vantoro::engine
