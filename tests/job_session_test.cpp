// The job session as both faces drive it, against the fake engine: the list's
// verbs, a saved list brought back, the start with its free-space question,
// and what the run's reports do to the jobs.

#include "job_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "advanced_lists.h"
#include "catalogue.h"
#include "fake_engine.h"

namespace vantoro::testing {
namespace {

namespace fs = std::filesystem;

constexpr JobChoice kH264{0, 2, {2, 1, 2, 13, 5, 0}};  // 202, "高清H264视频格式(*.mp4)", as preselected
constexpr JobChoice kMp3{17, 0, {0, 0, 0, 13, 5, 0}};  // 2900, "高清晰MP3音频格式(*.mp3)"

// Builds the tracks that the fake probe hands to every readable file, so a job's tracks can be
// compared with engine.tracks.
TTrackInfo track(TTrackInfo::Kind kind, int number, const std::string& language) {
  TTrackInfo t;
  t.TrackKind = kind;
  t.Number = number;
  t.Language = language;
  return t;
}

// Each test gets its own output folder, named by the process id and the test name. said keeps the
// order of list events, changed collapses repeats, and runChanges counts run changes.
class Session : public ::testing::Test {
 protected:
  Session() {
    folder = fs::temp_directory_path() / ("vantoro-session-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left over under the same name would otherwise collide with the output names the tests
    // expect.
    fs::remove_all(folder);
    fs::create_directories(folder);
    SessionEvents events;
    events.jobAdded = [this](int i) { said.push_back("added " + std::to_string(i)); };
    events.jobChanged = [this](int i) { changed.insert(i); };
    events.jobRemoved = [this](int i) { said.push_back("removed " + std::to_string(i)); };
    events.jobMoved = [this](int from, int to) {
      said.push_back("moved " + std::to_string(from) + ">" + std::to_string(to));
    };
    events.listCleared = [this] { said.push_back("cleared"); };
    events.runChanged = [this] { ++runChanges; };
    events.jobEnded = [this](int i, const TTerminateInfo&) { said.push_back("ended " + std::to_string(i)); };
    events.batchEnded = [this](const TTerminateInfo&) { said.push_back("batch end"); };
    session = std::make_unique<JobSession>(engine, loop, std::move(events));
    BatchSettings settings;
    settings.outputFolder = folder.string();
    session->setSettings(settings);
    // Adding asks this predicate whether an output path is taken, so the tests fill taken instead
    // of writing files.
    session->setFileExists([this](const std::string& path) { return taken.count(path) > 0; });
  }
  ~Session() override {
    // The session goes first, before the folder it writes to is removed.
    session.reset();
    fs::remove_all(folder);
  }

  void addFiles(int count, const JobChoice& choice = kH264) {
    for (int i = 0; i < count; ++i) {
      // Names follow the current size, so later calls go on with clip2, clip3 and so on; an empty
      // result from add means the file was accepted.
      const std::string path = "/in/clip" + std::to_string(session->size()) + ".mkv";
      ASSERT_FALSE(session->add(path, choice, log)) << path;
    }
  }
  // Starts with no question to ask.
  StartOutcome startNow() {
    std::optional<StartOutcome> outcome;
    // With no question to ask, the outcome must arrive before start returns, which the next line
    // checks.
    session->start({}, [&](const std::optional<StartOutcome>& o) { outcome = o; });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(StartOutcome{});
  }

  fs::path folder;
  QueueLoop loop;
  FakeEngine engine{loop};
  std::unique_ptr<JobSession> session;
  std::set<std::string> taken;  // output paths that exist
  std::vector<std::string> logged;
  LogFn log = [this](const std::string& line) { logged.push_back(line); };
  std::vector<std::string> said;
  std::set<int> changed;
  int runChanges = 0;
};

TEST_F(Session, AddingMakesJobsInTheOrderGivenAndSaysWhyAFileIsRefused) {
  engine.unreadable.insert("/in/broken.mkv");
  // At 100,000 bytes a second, the fake's two seconds estimate 200,000 bytes.
  engine.estimatedBytesPerSecond = 100'000;
  taken.insert((folder / "clip0.mp4").string());
  ASSERT_FALSE(session->add("/in/clip0.mkv", kH264, log));
  const std::optional<RefusedFile> refused = session->add("/in/broken.mkv", kH264, log);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->path, "/in/broken.mkv");
  EXPECT_EQ(refused->reason, reasonInChinese(TFailureKind::NotFound));
  ASSERT_FALSE(session->add("/in/song.wav", kMp3, log));

  ASSERT_EQ(session->size(), 2);
  const Job& first = session->job(0);
  EXPECT_EQ(first.input, "/in/clip0.mkv");
  EXPECT_EQ(first.outputName, "clip0_1.mp4");  // clip0.mp4 is taken
  EXPECT_EQ(first.durationUs, engine.durationUs);
  EXPECT_EQ(first.estimate, 200'000);  // two seconds
  EXPECT_EQ(session->job(1).outputName, "song.mp3");
  EXPECT_NE(first.id, session->job(1).id);
  EXPECT_EQ(said, (std::vector<std::string>{"added 0", "added 1"}));
  // The engine's own words go to the log, naming the file.
  bool named = false;
  // The match must sit at position 0, so the line has to begin with the prefix and the quoted
  // path.
  for (const std::string& line : logged) named |= line.find("***File load error: “/in/broken.mkv”") == 0;
  EXPECT_TRUE(named);
  // The task the job was opened in converts what the job says.
  EXPECT_EQ(engine.tasks().size(), 2u);
  // A job without a task is never looked up with -1.
  EXPECT_EQ(session->job(1).taskId >= 0 ? engine.TaskInputFile(session->job(1).taskId) : "", "/in/song.wav");
}

TEST_F(Session, RemovingAJobKeepsTheOthersTasksAndEstimates) {
  engine.estimatedBytesPerSecond = 100'000;
  addFiles(3);
  const int lastTask = session->job(2).taskId;
  ASSERT_TRUE(session->remove(0));
  EXPECT_EQ(said.back(), "removed 0");
  ASSERT_EQ(session->size(), 2);
  EXPECT_EQ(session->job(1).input, "/in/clip2.mkv");
  EXPECT_EQ(session->job(1).taskId, lastTask);
  EXPECT_EQ(engine.TaskInputFile(lastTask), "/in/clip2.mkv");
  // Its part still estimates from its own task.
  ASSERT_EQ(session->setPart(1, std::pair<int64_t, int64_t>(0, 1'000'000)).error, ClipRangeError::None);
  EXPECT_EQ(session->job(1).estimate, 100'000);

  ASSERT_TRUE(session->clear());
  EXPECT_EQ(session->size(), 0);
  EXPECT_EQ(engine.TaskCount(), 0);
  EXPECT_EQ(said.back(), "cleared");
}

TEST_F(Session, MovingAndRenaming) {
  addFiles(2);
  // move returns the row's new index, or -1 when it would leave the list.
  EXPECT_EQ(session->move(0, -1), -1);
  EXPECT_EQ(session->move(1, +1), -1);
  EXPECT_EQ(session->move(0, +1), 1);
  EXPECT_EQ(session->job(0).input, "/in/clip1.mkv");
  EXPECT_EQ(said.back(), "moved 0>1");

  // The typed name takes the extension of the job's preset.
  using R = RenameOutcome::Result;
  struct Case {
    std::string typed;
    R result;
    std::string name;  // afterwards
  };
  const Case cases[] = {
      {"clip", R::Renamed, "clip.mp4"},    {"clip.avi", R::Renamed, "clip.avi.mp4"},
      {"", R::KeptOpen, "clip.avi.mp4"},   {"../up", R::Refused, "clip.avi.mp4"},
      {"CON", R::Refused, "clip.avi.mp4"}, {"what?", R::Refused, "clip.avi.mp4"},
  };
  for (const Case& c : cases) {
    const RenameOutcome outcome = session->rename(0, c.typed);
    EXPECT_EQ(outcome.result, c.result) << c.typed;
    EXPECT_EQ(outcome.message.empty(), c.result != R::Refused) << c.typed;
    EXPECT_EQ(session->job(0).outputName, c.name) << c.typed;
  }
  // A saved name is taken as it is, when it is a plain name.
  EXPECT_TRUE(session->setOutputName(0, "kept.mkv"));
  EXPECT_FALSE(session->setOutputName(0, "../kept.mkv"));
  EXPECT_EQ(session->job(0).outputName, "kept.mkv");
}

TEST_F(Session, ChoosingAPresetOrAnEntryChangesOnlyThatJob) {
  engine.estimatedBytesPerSecond = 100'000;
  addFiles(2);
  changed.clear();
  ASSERT_TRUE(session->setPreset(1, kMp3));
  EXPECT_EQ(session->job(1).outputName, "clip1.mp3");
  EXPECT_EQ(session->job(1).categoryIndex, 17);
  // The MP3 preset turns video off in the output options, and its category 17 matches kMp3.
  EXPECT_TRUE(outputOptionsFor(session->job(1)).DisableVideo);
  EXPECT_EQ(session->job(0).outputName, "clip0.mp4");
  EXPECT_EQ(changed, (std::set<int>{1}));

  ASSERT_TRUE(session->setAdvancedChoice(0, AdvancedSlot::AudioBitrate, 0));
  EXPECT_EQ(session->job(0).positions[static_cast<int>(AdvancedSlot::AudioBitrate)], 0);
  // Position 0 of this preset's audio bitrate list converts at 16,000.
  EXPECT_EQ(outputOptionsFor(session->job(0)).AudioBitrate, 16'000);
  EXPECT_FALSE(session->setPreset(5, kMp3));
}

TEST_F(Session, AChoiceForSeveralJobsChangesEachJobThatCanTakeIt) {
  addFiles(3);
  ASSERT_FALSE(session->add("/in/song.wav", kMp3, log));
  changed.clear();

  // An index given twice or naming no job is passed over; one event per job that changed.
  EXPECT_EQ(session->setPreset({2, 0, 0, 9}, kMp3), 2);
  EXPECT_EQ(changed, (std::set<int>{0, 2}));
  EXPECT_EQ(session->job(0).outputName, "clip0.mp3");
  EXPECT_EQ(session->job(1).outputName, "clip1.mp4");
  EXPECT_EQ(session->job(2).outputName, "clip2.mp3");
  changed.clear();
  // Job 3 already has MP3 from its add, so only job 1 changes.
  EXPECT_EQ(session->setPreset({0, 1, 2, 3}, kMp3), 1);  // only the one that did not have it yet
  EXPECT_EQ(changed, (std::set<int>{1}));
  ASSERT_EQ(session->setPreset({0, 1}, kH264), 2);

  // An entry of the H264 lists: the video jobs take it, the audio job's resolution list is off.
  const int resolution = static_cast<int>(AdvancedSlot::Resolution);
  const AdvancedLists h264 = advancedListsFor(presetNumber(kH264.categoryIndex, kH264.presetIndex));
  ASSERT_GT(h264[resolution].items.size(), 4u);
  const std::string size = h264[resolution].items[4];
  changed.clear();
  // Jobs 2 and 3 are MP3 jobs, so they keep their positions and are not counted.
  EXPECT_EQ(session->setAdvancedChoice({0, 1, 2, 3}, AdvancedSlot::Resolution, 4, size), 2);
  EXPECT_EQ(changed, (std::set<int>{0, 1}));
  EXPECT_EQ(session->job(0).positions[resolution], 4);
  EXPECT_EQ(session->job(1).positions[resolution], 4);
  EXPECT_EQ(session->job(2).positions, kMp3.positions);
  EXPECT_EQ(session->job(3).positions, kMp3.positions);

  // An audio bitrate by its text: a job whose preset lists it elsewhere takes it there.
  const int audio = static_cast<int>(AdvancedSlot::AudioBitrate);
  const AdvancedLists otherLists = advancedListsFor(presetNumber(7, 0));
  ASSERT_TRUE(session->setPreset(1, {7, 0, selectedPositions(otherLists)}));
  const auto& otherRates = otherLists[audio].items;
  int shownAt = -1, ownAt = -1;
  // Stops at the first H264 bitrate that preset 7/0 also lists but at another index, so the two
  // jobs must take the same text at different positions.
  for (size_t i = 0; i < h264[audio].items.size() && ownAt < 0; ++i) {
    const auto found = std::find(otherRates.begin(), otherRates.end(), h264[audio].items[i]);
    if (found != otherRates.end() && found - otherRates.begin() != static_cast<long>(i)) {
      shownAt = static_cast<int>(i);
      ownAt = static_cast<int>(found - otherRates.begin());
    }
  }
  ASSERT_GE(ownAt, 0) << "no audio bitrate that the two presets list at different places";
  // Job 0 takes the shown position, while job 1, under preset 7/0, takes the position where its
  // own list holds the same text.
  EXPECT_EQ(session->setAdvancedChoice({0, 1}, AdvancedSlot::AudioBitrate, shownAt, h264[audio].items[shownAt]), 2);
  EXPECT_EQ(session->job(0).positions[audio], shownAt);
  EXPECT_EQ(session->job(1).positions[audio], ownAt);
  EXPECT_EQ(outputOptionsFor(session->job(0)).AudioBitrate, outputOptionsFor(session->job(1)).AudioBitrate);
  // A text that neither list holds changes nothing, even with a valid position.
  EXPECT_EQ(session->setAdvancedChoice({0}, AdvancedSlot::AudioBitrate, 0, "no such entry"), 0);

  // While a batch converts, no job takes a choice.
  ASSERT_TRUE(startNow().started());
  changed.clear();
  EXPECT_EQ(session->setPreset({0, 1, 2, 3}, kH264), 0);
  EXPECT_EQ(session->setAdvancedChoice({0, 1}, AdvancedSlot::Resolution, 5, h264[resolution].items[5]), 0);
  EXPECT_EQ(session->remove({0, 1}), 0);
  EXPECT_EQ(session->size(), 4);
  EXPECT_TRUE(changed.empty());
  // Ends the batch before the fixture is torn down.
  session->stop(0);
}

TEST_F(Session, RemovingSeveralJobsTakesEachWithItsTaskFromTheLastUp) {
  addFiles(5);
  const int keptTask = session->job(4).taskId;
  said.clear();
  const int before = runChanges;
  // The duplicate 3 and the missing 7 are dropped, and removal runs from the highest index down so
  // index 1 still names the same job; one run change covers the whole call.
  EXPECT_EQ(session->remove({1, 3, 3, 7}), 2);
  EXPECT_EQ(said, (std::vector<std::string>{"removed 3", "removed 1"}));
  EXPECT_EQ(runChanges, before + 1);
  ASSERT_EQ(session->size(), 3);
  EXPECT_EQ(session->job(0).input, "/in/clip0.mkv");
  EXPECT_EQ(session->job(1).input, "/in/clip2.mkv");
  EXPECT_EQ(session->job(2).input, "/in/clip4.mkv");
  EXPECT_EQ(engine.TaskCount(), 3);
  EXPECT_EQ(engine.TaskInputFile(keptTask), "/in/clip4.mkv");
  // An empty selection removes nothing.
  EXPECT_EQ(session->remove(std::vector<int>{}), 0);
  EXPECT_EQ(session->remove({0, 1, 2}), 3);
  EXPECT_EQ(session->size(), 0);
  EXPECT_EQ(engine.TaskCount(), 0);
  // The list is empty: emptying it is off again, as after removing the last row.
  EXPECT_FALSE(commandStates(session->commandState(0)).on(Command::Clear));
}

TEST_F(Session, APartIsCheckedAgainstTheFileAndTheWholeFileIsNoPart) {
  engine.durationUs = 10'000'000;
  addFiles(1);
  struct Case {
    int64_t startUs, endUs;
    ClipRangeError error;
    std::optional<ClipRange> part;
    bool cutAtEnd = false;
  };
  // A part is kept as start and length: 2 s to 5 s is {2 s, 3 s}. A refused range leaves the last
  // part in place.
  const Case cases[] = {
      {2'000'000, 5'000'000, ClipRangeError::None, ClipRange{2'000'000, 3'000'000}},
      {10'000'000, 12'000'000, ClipRangeError::StartPastEnd, ClipRange{2'000'000, 3'000'000}},
      {4'000'000, 4'000'000, ClipRangeError::EndNotAfterStart, ClipRange{2'000'000, 3'000'000}},
      // An end past the file's end converts to its end, and says so.
      {7'000'000, 12'000'000, ClipRangeError::None, ClipRange{7'000'000, 3'000'000}, true},
      {0, 11'000'000, ClipRangeError::None, std::nullopt, true},
      // An end a player rounded up to the millisecond is the file's end.
      {1'000'000, 10'000'500, ClipRangeError::None, ClipRange{1'000'000, 9'000'000}},
      {0, 10'000'000, ClipRangeError::None, std::nullopt},
  };
  for (const Case& c : cases) {
    const FittedPart fitted = session->setPart(0, std::pair(c.startUs, c.endUs));
    EXPECT_EQ(fitted.error, c.error) << c.startUs << "-" << c.endUs;
    EXPECT_EQ(fitted.cutAtEnd, c.cutAtEnd) << c.startUs << "-" << c.endUs;
    EXPECT_EQ(session->job(0).part, c.part) << c.startUs << "-" << c.endUs;
  }
  // nullopt clears a part that is set.
  session->setPart(0, std::pair<int64_t, int64_t>(1, 2));
  EXPECT_EQ(session->setPart(0, std::nullopt).error, ClipRangeError::None);
  EXPECT_FALSE(session->job(0).part);
}

TEST_F(Session, ASavedListComesBackWithItsChoicesAndSaysWhatItCannotKeep) {
  QueueRestore saved;
  saved.missingInputs = {"/in/gone.mkv"};
  const QueuedRow kept{.inputPath = "/in/film.mkv",
                       .categoryIndex = 0,
                       .presetIndex = 2,
                       .presetNumber = 202,
                       .advanced = {0, 3, 0, 1, 2, 0},
                       .outputName = "my film.mp4",
                       .clipStartUs = 500'000,
                       .clipLengthUs = 1'000'000,
                       .audioTracks = "2",
                       .subtitleTracks = "",
                       .burnSubtitle = 1};
  // The same preset position with a number that no longer matches is refused with its own reason.
  QueuedRow moved = kept;  // its position now holds another preset
  moved.inputPath = "/in/other.mkv";
  moved.presetNumber = 9999;
  QueuedRow unsafeName = kept;
  unsafeName.inputPath = "/in/third.mkv";
  unsafeName.outputName = "../../etc/x.mp4";
  QueuedRow longPart = kept;
  longPart.inputPath = "/in/fourth.mkv";
  // Sixty seconds against the fake's two: the part is cut to the end of the file, as the log line
  // below reports.
  longPart.clipLengthUs = 60'000'000;
  saved.rows = {kept, moved, unsafeName, longPart};

  const AddReport report = session->restore(saved, log);
  EXPECT_EQ(report.added, 3);
  // The missing input is listed first, ahead of the rows refused while adding.
  ASSERT_EQ(report.refused.size(), 2u);
  EXPECT_EQ(report.refused[0].path, "/in/gone.mkv");
  EXPECT_EQ(report.refused[0].reason, "文件不存在");
  EXPECT_EQ(report.refused[1].path, "/in/other.mkv");
  EXPECT_EQ(report.refused[1].reason, "输出格式已不存在");

  ASSERT_EQ(session->size(), 3);
  const Job& film = session->job(0);
  EXPECT_EQ(film.outputName, "my film.mp4");
  EXPECT_EQ(film.positions, kept.advanced);
  EXPECT_EQ(film.part, (ClipRange{500'000, 1'000'000}));
  EXPECT_EQ(film.trackChoice.audio, (TrackList{TrackList::Listed, {2}}));
  EXPECT_EQ(film.trackChoice.burnSubtitle, 1);
  // An unsafe saved name falls back to the input's stem with the preset's extension.
  EXPECT_EQ(session->job(1).outputName, "third.mp4");  // the saved name was no plain name
  // Longer than the file: to the file's end.
  EXPECT_EQ(session->job(2).part, (ClipRange{500'000, session->job(2).durationUs - 500'000}));
  bool told = false;
  for (const std::string& line : logged) told |= line == "***保存的片段超出了文件的长度，转换到文件结尾：/in/fourth.mkv";
  EXPECT_TRUE(told);

  // And it is saved as it now stands.
  const std::vector<QueuedRow> list = session->savedList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].outputName, "my film.mp4");
  EXPECT_EQ(list[0].audioTracks, "2");
}

TEST_F(Session, TheFreeSpaceQuestionComesBeforeAStartThatMayNotFit) {
  // One megabyte a second over the fake's two seconds is 2,000,000 bytes a job, 4,000,000 in all,
  // which passes 3,000,000 but not 10,000,000.
  engine.estimatedBytesPerSecond = 1'000'000;
  addFiles(2);  // 2 MB each
  struct Case {
    const char* name;
    std::optional<int64_t> freeBytes;
    bool asked;
    std::optional<bool> answer;
    bool started;
  };
  const Case cases[] = {
      {"it fits", 10'000'000, false, std::nullopt, true},
      {"free space unknown", std::nullopt, false, std::nullopt, true},
      {"too little, start anyway", 3'000'000, true, true, true},
      {"too little, not now", 3'000'000, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is captured by reference, so each case's free space is what start sees.
    session->setFreeSpace([&c](const std::string&) { return c.freeBytes; });
    std::string question;
    std::optional<StartOutcome> outcome;
    bool done = false;
    session->start(
        [&](const std::string& q, std::function<void(bool)> answer) {
          question = q;
          // The answer is given from inside the question, before start returns; only the asking
          // cases hold an answer to dereference.
          answer(*c.answer);
        },
        [&](const std::optional<StartOutcome>& o) {
          outcome = o;
          done = true;
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(!question.empty(), c.asked);
    EXPECT_EQ(outcome.has_value() && outcome->started(), c.started);
    EXPECT_EQ(session->working(), c.started);
    // Stopped so the next case's start is not refused as busy.
    if (session->working()) session->stop(0);
  }
}

TEST_F(Session, AStartSettlesNamesAndTheReportsReachTheirOwnJobs) {
  addFiles(3);
  // A real file, not in taken, so the rename to clip1_1 comes from the folder as it stands at
  // start.
  std::ofstream(folder / "clip1.mp4") << "someone else's";
  const StartOutcome start = startNow();
  ASSERT_TRUE(start.started()) << start.message;
  EXPECT_TRUE(session->working());
  EXPECT_GT(runChanges, 0);
  EXPECT_EQ(session->job(1).outputName, "clip1_1.mp4");
  // Nothing in the list changes while it converts but its order.
  EXPECT_FALSE(session->remove(0));
  // During a run add refuses the file, so a refusal comes back instead of nothing.
  EXPECT_FALSE(session->add("/in/late.mkv", kH264, log) == std::nullopt);
  EXPECT_FALSE(session->setPreset(0, kMp3));
  session->setPart(0, std::pair<int64_t, int64_t>(0, 1000));
  EXPECT_FALSE(session->job(0).part);
  // A job moved meanwhile keeps its own task's reports.
  ASSERT_EQ(session->move(1, -1), 0);
  ASSERT_EQ(session->move(0, +1), 1);

  engine.startTasks();
  // Place 1 is the second task, which belongs to the job now at row 1.
  engine.progress(1, 40);  // the batch's second task
  EXPECT_EQ(session->job(1).progress.percent, "40%");
  EXPECT_EQ(session->job(0).progress.percent, "");
  // Once moved to row 0, the job keeps its progress.
  ASSERT_EQ(session->move(1, -1), 0);
  EXPECT_EQ(session->job(0).progress.percent, "40%");
  ASSERT_EQ(session->move(0, +1), 1);
  engine.end(0, true);
  engine.end(1, false, "坏了", TFailureKind::Damaged);
  EXPECT_EQ(session->job(0).status, QueuedStatus::Done);
  EXPECT_EQ(session->job(0).progress.percent, "100%");
  EXPECT_EQ(session->job(1).status, QueuedStatus::Failed);
  EXPECT_EQ(session->job(1).failure, reasonInChinese(TFailureKind::Damaged));
  EXPECT_EQ(session->job(1).progress.percent, "失败");
  // Starts the place still waiting after the first two ended.
  engine.startTasks();
  engine.end(2, true);
  EXPECT_EQ(said.back(), "batch end");
  EXPECT_FALSE(session->working());
  // After the batch end the jobs hold no task ids, so each start must make the tasks again.
  for (const Job& job : session->jobs()) EXPECT_EQ(job.taskId, -1);  // the batch's tasks are gone

  // The next start makes the tasks again; the failed job waits again.
  ASSERT_TRUE(startNow().started());
  EXPECT_EQ(session->job(1).status, QueuedStatus::Waiting);
  EXPECT_EQ(session->job(1).failure, "");
  EXPECT_EQ(session->job(1).progress.percent, "");
  EXPECT_EQ(session->job(0).status, QueuedStatus::Waiting);
  for (const Job& job : session->jobs()) EXPECT_EQ(engine.TaskInputFile(job.taskId), job.input);
  session->stop(0);
  EXPECT_FALSE(session->working());
}

// A file gone since it was added fails its own job at the start; the others
// convert, and the batch ends once. With every file gone the batch ends at
// once, without the engine.
TEST_F(Session, AnInputGoneAtTheStartFailsOnlyItsJob) {
  addFiles(3);
  // Made unreadable after the add, so the failure comes at start when the task is made again.
  engine.unreadable.insert("/in/clip1.mkv");
  const StartOutcome start = startNow();
  ASSERT_TRUE(start.started()) << start.message;
  ASSERT_EQ(start.skipped.size(), 1u);
  EXPECT_EQ(start.skipped[0].row, 1);
  EXPECT_EQ(session->job(1).status, QueuedStatus::Failed);
  EXPECT_EQ(session->job(1).failure, "找不到输入文件");
  EXPECT_EQ(session->job(1).progress.percent, "失败");
  EXPECT_EQ(session->job(1).taskId, -1);
  EXPECT_EQ(engine.tasks().size(), 2u);
  EXPECT_EQ(session->batch().failures().size(), 1u);
  // Only the two readable files get tasks to run.
  EXPECT_EQ(session->batch().tasksLeft(), 2);
  engine.runToEnd();
  EXPECT_EQ(session->job(0).status, QueuedStatus::Done);
  EXPECT_EQ(session->job(2).status, QueuedStatus::Done);
  EXPECT_EQ(session->job(1).status, QueuedStatus::Failed);
  EXPECT_EQ(std::count(said.begin(), said.end(), "batch end"), 1);
  EXPECT_FALSE(session->working());
  ASSERT_EQ(session->batch().failures().size(), 1u);
  EXPECT_EQ(session->batch().failures()[0].inputPath, "/in/clip1.mkv");
  EXPECT_EQ(failureReason(session->batch().failures()[0]), "找不到输入文件");
  EXPECT_EQ(session->savedList()[1].status, QueuedStatus::Failed);

  // Back again, the file converts at the next start.
  engine.unreadable.clear();
  ASSERT_TRUE(startNow().started());
  EXPECT_EQ(session->job(1).status, QueuedStatus::Waiting);
  EXPECT_EQ(session->job(1).failure, "");
  EXPECT_EQ(engine.tasks().size(), 3u);
  engine.runToEnd();
  EXPECT_EQ(session->job(1).status, QueuedStatus::Done);

  // Every file gone: each job fails, and the batch ends by itself.
  said.clear();
  for (int i = 0; i < 3; ++i) engine.unreadable.insert("/in/clip" + std::to_string(i) + ".mkv");
  const int startsBefore = engine.starts();
  ASSERT_TRUE(startNow().started());
  // With no readable file the engine is never started, and the batch end arrives through the owner
  // loop.
  EXPECT_EQ(engine.starts(), startsBefore);
  loop.runUntil([this] { return !session->working(); }, 2000);
  EXPECT_FALSE(session->working());
  EXPECT_EQ(std::count(said.begin(), said.end(), "batch end"), 1);
  EXPECT_EQ(session->batch().state(), BatchState::Done);
  EXPECT_EQ(session->batch().failures().size(), 3u);
  for (const Job& job : session->jobs()) EXPECT_EQ(job.status, QueuedStatus::Failed);
  // After such a batch the list can start again.
  EXPECT_TRUE(commandStates(session->commandState(1)).on(Command::Start));
}

TEST_F(Session, AStartThatIsRefusedChangesNoJobsStatus) {
  addFiles(2);
  // The fake refuses Start while busy, as it does while a batch winds down.
  engine.busy = true;
  const StartOutcome refused = startNow();
  EXPECT_EQ(refused.refusal, StartRefusal::EngineBusy);
  EXPECT_FALSE(session->working());
  EXPECT_EQ(session->size(), 2);
  // A refused start leaves the list editable.
  EXPECT_TRUE(session->remove(0));
}

TEST_F(Session, TracksAndTheRunsReportsNameTheirJob) {
  engine.tracks = {track(TTrackInfo::Audio, 1, "eng"), track(TTrackInfo::Audio, 2, "chi"),
                   track(TTrackInfo::Subtitle, 1, "chi")};
  addFiles(2);
  EXPECT_EQ(session->job(0).tracks, engine.tracks);
  changed.clear();
  // A change of the choice keeps what it leaves out as each job has it.
  ASSERT_TRUE(session->setTracks(1, {.audio = parseTrackList("2")}));
  // Setting only the burn choice keeps the audio list set by the call before it.
  ASSERT_TRUE(session->setTracks(1, {.burnSubtitle = 1}));
  EXPECT_EQ(session->job(1).trackChoice, (RowTrackChoice{*parseTrackList("2"), {}, 1}));
  EXPECT_EQ(session->job(0).trackChoice, RowTrackChoice{});
  EXPECT_EQ(outputOptionsFor(session->job(1)).AudioTracks, "2");
  // Clearing a file's tracks counts as a change of job 0, so both jobs appear in changed.
  session->setFileTracks(0, {});
  EXPECT_TRUE(session->job(0).tracks.empty());
  EXPECT_EQ(changed, (std::set<int>{0, 1}));

  std::vector<std::pair<int, int>> reports;  // the job's place, the percent shown
  std::vector<int> frames;
  SessionEvents events;
  QueueLoop owner;
  FakeEngine fake(owner);
  events.progress = [&](int index, const TProgressInfo& info) {
    reports.emplace_back(index, static_cast<int>(info.CurrentDuration * 100 / info.TotalDuration));
  };
  events.previewFrame = [&](int index, const engine::TPreviewFrame&) { frames.push_back(index); };
  JobSession run(fake, owner, std::move(events));
  BatchSettings settings;
  settings.outputFolder = folder.string();
  // Two threads, so one startTasks call starts both places.
  settings.threadCount = 2;
  run.setSettings(settings);
  for (const char* file : {"/in/a.mkv", "/in/b.mkv"}) ASSERT_FALSE(run.add(file, kH264, log));
  std::optional<StartOutcome> started;
  run.start({}, [&](const std::optional<StartOutcome>& o) { started = o; });
  ASSERT_TRUE(started && started->started());
  fake.startTasks();
  // After the move, place 0's reports belong to row 1 and place 1's to row 0.
  ASSERT_EQ(run.move(0, +1), 1);  // the first task's job is second now
  fake.progress(0, 20);
  // The fake reports 70% of durationUs, which the handler turns back into 70.
  fake.progress(1, 70);
  engine::TPreviewFrame frame;
  // The frame carries the task id of place 1, whose job now sits at row 0.
  frame.TaskIndex = fake.taskId(1);
  fake.previewFrames({frame});
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 20}, {0, 70}}));
  EXPECT_EQ(frames, (std::vector<int>{0}));
  run.stop(0);
}

// Which commands are on follows the session's verbs, oddities included.
TEST_F(Session, TheCommandsFollowTheListAndTheRun) {
  // Every check reads the command states that the session reports for the same argument.
  const auto on = [this](Command command) { return commandStates(session->commandState(1)).on(command); };
  EXPECT_FALSE(on(Command::Start));
  addFiles(2);
  EXPECT_TRUE(on(Command::Start) && on(Command::Clear) && on(Command::Remove));
  const int before = runChanges;
  ASSERT_TRUE(startNow().started());
  EXPECT_GT(runChanges, before);
  EXPECT_FALSE(on(Command::Add) || on(Command::Start) || on(Command::Clear) || on(Command::Settings));
  EXPECT_TRUE(on(Command::Stop) && on(Command::PauseButton));
  session->pause();
  EXPECT_TRUE(on(Command::ResumeButton) && on(Command::ResumeMenu));
  session->stop(0);
  // After a stop "清空" stays off until rows are added or removed; "继续继续" keeps what the pause gave it.
  EXPECT_TRUE(on(Command::Add) && on(Command::Start));
  EXPECT_FALSE(on(Command::Clear));
  EXPECT_TRUE(on(Command::ResumeMenu));
  ASSERT_TRUE(session->remove(1));
  EXPECT_TRUE(on(Command::Clear));
  ASSERT_TRUE(session->remove(0));
  // With the list empty, neither starting nor clearing is offered.
  EXPECT_FALSE(on(Command::Start) || on(Command::Clear));

  // A start the engine refuses while it winds down leaves the list's commands on.
  addFiles(1);
  engine.busy = true;
  // The refused start leaves the list's commands as they were before the start.
  EXPECT_EQ(startNow().refusal, StartRefusal::EngineBusy);
  EXPECT_TRUE(on(Command::Add) && on(Command::Start) && on(Command::Clear) && on(Command::Settings));
  EXPECT_FALSE(on(Command::Stop));
}

}  // namespace
}  // namespace vantoro::testing
