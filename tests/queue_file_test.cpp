#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  QueuedRow c = a;
  c.inputPath = std::string("/data/latin1-\xe9t\xe9.wav");  // not UTF-8: any bytes a Linux name may hold
  c.outputName = std::string("latin1-\xe9t\xe9.mp3");
  c.categoryIndex = 21;
  c.presetIndex = 0;
  c.presetNumber = 4100;
  c.status = QueuedStatus::Failed;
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

TEST_F(QueueDir, AWriteThatCannotHappenSaysWhyAndLeavesTheOldList) {
  ASSERT_TRUE(writeQueueFile(path(), sampleRows()));
  // The temporary file's place is taken by a folder: the write fails even
  // with the rights of the superuser.
  fs::create_directories(path() + ".tmp");
  std::string error;
  EXPECT_FALSE(writeQueueFile(path(), {}, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(readQueueFile(path())->size(), 3u);
  fs::remove(path() + ".tmp");
  std::string none;
  EXPECT_FALSE(writeQueueFile("", {}, &none));
  EXPECT_FALSE(none.empty());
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
  row[kColChoiceCode] = "1102";
  EXPECT_FALSE(queuedRowFrom(row, QueuedStatus::Waiting));
}
