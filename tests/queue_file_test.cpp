#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "queue_file.h"

using namespace vantoro;
namespace fs = std::filesystem;

namespace {

class QueueDir : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("vantoro-queue-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string path() const { return (m_dir / "state/Vantoro/queue.json").string(); }
  void writeRaw(const std::string& text) const {
    fs::create_directories(fs::path(path()).parent_path());
    std::ofstream(path(), std::ios::binary) << text;
  }
  fs::path m_dir;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<QueuedRow> sampleRows() {
  QueuedRow a;
  a.inputPath = "/home/u/视频/第一集.mkv";
  a.categoryIndex = 4;
  a.presetIndex = 1;
  a.presetNumber = 1;
  a.advanced = {11, 2, 0, 3, 1, 0};
  a.outputName = "第一集.mp4";
  QueuedRow b = a;
  b.inputPath = "/media/usb/clip \"quoted\".avi";
  b.outputName = "clip \"quoted\".mp4";
  b.clipStartUs = 62'500'000;
  b.clipLengthUs = 10'000'000;
  b.status = QueuedStatus::Done;
  b.audioTracks = "2,1";
  b.subtitleTracks = "none";
  QueuedRow c = a;
  c.inputPath = std::string("/data/latin1-\xe9t\xe9.wav");  // not UTF-8: any bytes a Linux name may hold
  c.outputName = std::string("latin1-\xe9t\xe9.mp3");
  c.categoryIndex = 21;
  c.presetIndex = 0;
  c.presetNumber = 4100;
  c.status = QueuedStatus::Failed;
  c.audioTracks = "all";
  c.subtitleTracks = "1,3";
  c.burnSubtitle = 2;
  return {a, b, c};
}

}  // namespace

TEST_F(QueueDir, TheListComesBackAsWritten) {
  const std::vector<QueuedRow> rows = sampleRows();
  std::string error;
  ASSERT_TRUE(writeQueueFile(path(), rows, &error)) << error;
  const auto back = readQueueFile(path());
  ASSERT_TRUE(back.has_value()) << queueFileErrorText(back.error());
  EXPECT_EQ(*back, rows);
  // Written again over itself: the new list replaces the old one whole, and
  // no temporary file stays beside it.
  ASSERT_TRUE(writeQueueFile(path(), std::vector<QueuedRow>(rows.begin(), rows.begin() + 1)));
  EXPECT_EQ(readQueueFile(path())->size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path()).parent_path()), fs::directory_iterator()), 1);
  // Only its owner may read it.
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(removeQueueFile(path()));
  EXPECT_EQ(readQueueFile(path()).error(), QueueFileError::NotFound);
  EXPECT_TRUE(removeQueueFile(path()));  // nothing there: still fine
}

TEST_F(QueueDir, BadFilesAreToldApartAndNeverCrash) {
  ASSERT_TRUE(writeQueueFile(path(), sampleRows()));
  std::string whole;
  {
    std::ifstream in(path(), std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = whole;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::pair<std::string, QueueFileError> cases[] = {
      {"", QueueFileError::Empty},
      {"  \n", QueueFileError::Empty},
      {whole.substr(0, whole.size() / 2), QueueFileError::Torn},  // power cut while written
      {whole.substr(0, 12), QueueFileError::Torn},
      {std::string(300, '\0'), QueueFileError::Foreign},
      {"[Options]\nThreadCount=4\n", QueueFileError::Foreign},
      {"{\"format\":\"something-else\",\"version\":1,\"rows\":[]}", QueueFileError::Foreign},
      {"[1,2,3]", QueueFileError::Foreign},
      {replace("\"version\":1", "\"version\":2"), QueueFileError::WrongVersion},
      {replace("\"version\":1", "\"version\":\"1\""), QueueFileError::WrongVersion},
      {replace("\"status\":\"done\"", "\"status\":\"maybe\""), QueueFileError::BadRow},
      {replace("\"category\":4", "\"category\":\"4\""), QueueFileError::BadRow},
      {replace("\"advanced\":[11,2,0,3,1,0]", "\"advanced\":[11,2]"), QueueFileError::BadRow},
      {replace("\"inputBytes\":\"", "\"inputBytes\":\"zz"), QueueFileError::BadRow},
      {replace("\"audioTracks\":\"2,1\"", "\"audioTracks\":\"2,2\""), QueueFileError::BadRow},
      {replace("\"subtitleTracks\":\"none\"", "\"subtitleTracks\":3"), QueueFileError::BadRow},
      {replace("\"burnSubtitle\":2", "\"burnSubtitle\":-1"), QueueFileError::BadRow},
  };
  for (const auto& [text, expected] : cases) {
    writeRaw(text);
    const auto read = readQueueFile(path());
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error(), expected) << text;
    EXPECT_FALSE(queueFileErrorText(read.error()).empty());
  }
  // A folder where the file should be cannot be read as one.
  fs::remove(path());
  fs::create_directories(path());
  EXPECT_EQ(readQueueFile(path()).error(), QueueFileError::Unreadable);
}

// A list written before rows kept a choice of tracks: its rows leave the
// tracks to the rule.
TEST_F(QueueDir, AListSavedBeforeTrackChoicesLoads) {
  writeRaw(
      "{\"format\":\"vantoro-queue\",\"rows\":[{\"advanced\":[11,2,0,3,1,0],\"category\":4,"
      "\"clipLengthUs\":-1,\"clipStartUs\":-1,\"input\":\"/v/a.mkv\",\"output\":\"a.mp4\",\"preset\":1,"
      "\"presetNumber\":1,\"status\":\"waiting\"}],\"version\":1}\n");
  const auto read = readQueueFile(path());
  ASSERT_TRUE(read.has_value()) << queueFileErrorText(read.error());
  ASSERT_EQ(read->size(), 1u);
  const QueuedRow& row = read->front();
  EXPECT_EQ(row.inputPath, "/v/a.mkv");
  EXPECT_EQ(row.audioTracks, "");
  EXPECT_EQ(row.subtitleTracks, "");
  EXPECT_EQ(row.burnSubtitle, 0);
}

// In a death-test child: a disk that takes no more than 100 bytes per file,
// which fails a write even with the rights of the superuser. Exits with 0 when
// the write said why and left the old list, and nothing beside it.
void writeOnFullDisk(const std::string& path) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{100, 100};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  const bool written = writeQueueFile(path, sampleRows(), &error);
  const auto back = readQueueFile(path);
  const auto files = std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator());
  std::exit(!written && error.find("无法写入文件") != std::string::npos && back && back->size() == 1 && files == 1 ? 0
                                                                                                                   : 1);
}

TEST_F(QueueDir, AWriteThatCannotHappenSaysWhyAndLeavesTheOldList) {
  ASSERT_TRUE(writeQueueFile(path(), std::vector<QueuedRow>(1, sampleRows()[0])));
  ASSERT_LT(fs::file_size(path()), 400u);
  EXPECT_EXIT(writeOnFullDisk(path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readQueueFile(path())->size(), 1u);
  std::string none;
  EXPECT_FALSE(writeQueueFile("", {}, &none));
  EXPECT_FALSE(none.empty());
}

TEST_F(QueueDir, APlantedLinkIsNeverWrittenThroughNorRemoved) {
  // Somebody's notes, and links to them at the list's name and at the name
  // of its temporary file as earlier versions of the program called it.
  const fs::path notes = m_dir / "notes.txt";
  fs::create_directories(fs::path(path()).parent_path());
  std::ofstream(notes) << "my notes";
  fs::create_symlink(notes, path() + ".tmp");
  fs::create_symlink(notes, path());
  std::string error;
  ASSERT_TRUE(writeQueueFile(path(), sampleRows(), &error)) << error;
  EXPECT_EQ(readText(notes), "my notes");
  // The link at the list's name is replaced by the list itself, for its owner only.
  struct stat st {};
  ASSERT_EQ(::lstat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*readQueueFile(path()), sampleRows());
  // The list goes; the other link is not the program's and stays.
  EXPECT_TRUE(removeQueueFile(path()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(path())));
  EXPECT_TRUE(fs::is_symlink(path() + ".tmp"));
  EXPECT_EQ(readText(notes), "my notes");
}

TEST_F(QueueDir, WhatCutShortWritesLeftGoesWithTheListAndNothingElse) {
  const fs::path folder = fs::path(path()).parent_path();
  fs::create_directories(folder);
  ASSERT_TRUE(writeQueueFile(path(), sampleRows()));
  const std::string notes = (m_dir / "notes.txt").string();
  std::ofstream(notes) << "my notes";
  const auto plant = [&](const std::string& name) {
    std::ofstream((folder / name).string()) << "half a list";
    return (folder / name).string();
  };
  // Left by writes a crash cut short: of this version, and of earlier ones.
  const std::string stale = plant(".queue.json.00000000dead.tmp");
  const std::string legacy = plant("queue.json.tmp");
  // Still being written by another process: it holds its lock.
  const std::string live = plant(".queue.json.00000000beef.tmp");
  const int liveFd = ::open(live.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
  // Not this program's: a link, a folder, names that only look alike, and
  // (where the test may give files away) a file of another user.
  fs::create_symlink(notes, folder / ".queue.json.00000000f00d.tmp");
  fs::create_directory(folder / ".queue.json.0000000000ab.tmp");
  const std::vector<std::string> kept = {plant(".queue.json.0000000000AB.tmp"), plant(".queue.json.000000000ab.tmp"),
                                         plant("queue.json.00000000dead.tmp"), plant(".other.json.00000000dead.tmp")};
  std::string foreign;
  if (::geteuid() == 0) {
    foreign = plant(".queue.json.0000000000cd.tmp");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }

  EXPECT_TRUE(removeQueueFile(path()));
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::is_symlink(folder / ".queue.json.00000000f00d.tmp"));
  EXPECT_TRUE(fs::is_directory(folder / ".queue.json.0000000000ab.tmp"));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  if (!foreign.empty()) EXPECT_TRUE(fs::exists(foreign));
  EXPECT_EQ(readText(notes), "my notes");
  ::close(liveFd);
}

TEST(QueueFileRestore, RowsNotDoneWhoseFilesAreThereComeBackInOrder) {
  std::vector<QueuedRow> saved = sampleRows();  // waiting, done, failed
  saved.push_back(saved[0]);
  saved.back().inputPath = "/gone/away.mkv";
  const std::string present[] = {saved[0].inputPath, saved[1].inputPath, saved[2].inputPath};
  const QueueRestore restore = rowsToRestore(saved, [&](const std::string& p) {
    return std::find(std::begin(present), std::end(present), p) != std::end(present);
  });
  ASSERT_EQ(restore.rows.size(), 2u);
  EXPECT_EQ(restore.rows[0], saved[0]);
  EXPECT_EQ(restore.rows[1], saved[2]);  // a failed row is tried again
  EXPECT_EQ(restore.missingInputs, std::vector<std::string>{"/gone/away.mkv"});
}

TEST(QueueFilePath, StateHomeThenHomeAndNothingWithoutEither) {
  using Env = std::map<std::string, std::string>;
  const std::pair<Env, std::string> cases[] = {
      {{{"XDG_STATE_HOME", "/st"}, {"HOME", "/home/u"}}, "/st/Vantoro/queue.json"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/state/Vantoro/queue.json"},
      {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/state/Vantoro/queue.json"},
      {{{"XDG_STATE_HOME", "relative/st"}, {"HOME", "/home/u"}}, "/home/u/.local/state/Vantoro/queue.json"},
      {{}, ""},
  };
  for (const auto& [env, expected] : cases) {
    const auto getEnv = [&](const char* name) -> std::optional<std::string> {
      const auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(queueFilePath(getEnv), expected);
  }
}

TEST(QueueFileRow, ARowGivesItsSavedStateFromItsColumns) {
  JobRow row;
  row[kColInput] = "/v/a.mkv";
  row[kColOutputName] = "a.mp4";
  row[kColPresetKey] = "502";   // category 4, preset 2
  row[kColChoiceCode] = "110203040506";
  const std::optional<QueuedRow> q = queuedRowFrom(row, QueuedStatus::Failed, 1'000'000, 2'000'000);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->inputPath, "/v/a.mkv");
  EXPECT_EQ(q->outputName, "a.mp4");
  EXPECT_EQ(q->categoryIndex, 4);
  EXPECT_EQ(q->presetIndex, 2);
  EXPECT_EQ(q->presetNumber, 2);  // 常用视频 has code 0
  // The code's pairs are resolution, video bitrate, audio bitrate, aspect,
  // frame rate, sample rate; the positions are in slot order.
  EXPECT_EQ(q->advanced, (AdvancedPositions{11, 2, 5, 3, 6, 4}));
  EXPECT_EQ(q->status, QueuedStatus::Failed);
  EXPECT_EQ(q->clipStartUs, 1'000'000);
  EXPECT_EQ(q->audioTracks, "");
  EXPECT_EQ(q->burnSubtitle, 0);
  row[kColAudioTracks] = "2,1";
  row[kColSubtitleTracks] = "none";
  row[kColBurnSubtitle] = "3";
  const std::optional<QueuedRow> chosen = queuedRowFrom(row, QueuedStatus::Waiting);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->audioTracks, "2,1");
  EXPECT_EQ(chosen->subtitleTracks, "none");
  EXPECT_EQ(chosen->burnSubtitle, 3);
  row[kColChoiceCode] = "1102";
  EXPECT_FALSE(queuedRowFrom(row, QueuedStatus::Waiting));
}
