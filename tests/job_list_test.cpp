// The job list's own rules, without a window: removing with its engine task,
// moving, renaming, the choices a selected row brings back, and which cells a
// change touches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "fake_engine.h"
#include "job_list.h"

namespace vantoro::testing {
namespace {

class Jobs : public ::testing::Test {
 protected:
  // Rows as adding files makes them: each with its engine task, its id + 1 in column 8.
  void add(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      TInputOptions input;
      const int task = engine.AddTask("/in/" + name, &input);
      JobRow row;
      row[kColInput] = "/in/" + name;
      row[kColOutputName] = name + ".avi";
      row[kColTaskNumber] = std::to_string(task + 1);
      row[kColPresetKey] = "100";
      row[kColChoiceCode] = "000000000000";
      list.append(row);
    }
  }
  std::vector<std::string> column(int c) const {
    std::vector<std::string> values;
    for (const JobRow& row : list.rows()) values.push_back(row[c]);
    return values;
  }
  std::vector<std::string> taskInputs() const {
    std::vector<std::string> inputs;
    for (const auto& task : engine.tasks()) inputs.push_back(task.input.FileName);
    return inputs;
  }

  QueueLoop loop;
  FakeEngine engine{loop};
  JobList list;
};

TEST_F(Jobs, RemovingARowRemovesItsOwnTaskAndRenumbersNothing) {
  add({"a", "b", "c"});
  list.remove(1, engine);
  EXPECT_EQ(column(kColInput), (std::vector<std::string>{"/in/a", "/in/c"}));
  EXPECT_EQ(column(kColTaskNumber), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(taskInputs(), (std::vector<std::string>{"/in/a", "/in/c"}));
  // The later row still owns its task under its number.
  list.remove(1, engine);
  EXPECT_EQ(taskInputs(), std::vector<std::string>{"/in/a"});
  add({"c"});

  // Rows kept from an earlier batch, whose tasks are gone: removing them
  // removes nothing, and a newer file's task stays.
  engine.ClearTasks();
  add({"d"});
  EXPECT_EQ(column(kColTaskNumber), (std::vector<std::string>{"1", "4", "5"}));
  list.remove(0, engine);
  EXPECT_EQ(taskInputs(), std::vector<std::string>{"/in/d"});
  EXPECT_EQ(column(kColTaskNumber), (std::vector<std::string>{"4", "5"}));
  list.remove(0, engine);
  EXPECT_EQ(taskInputs(), std::vector<std::string>{"/in/d"});
  list.remove(0, engine);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(engine.TaskCount(), 0);
  list.remove(0, engine);  // nothing there: nothing happens
}

TEST_F(Jobs, EmptyingClearsTheEngineToo) {
  add({"a", "b"});
  list.clear(engine);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(engine.TaskCount(), 0);
}

TEST_F(Jobs, MovingSwapsWholeRowsAndLeavesTheTasksInTheirOrder) {
  add({"a", "b", "c"});
  const JobRow a = list.row(0);
  EXPECT_EQ(list.move(0, -1), -1);  // the first row cannot go up
  EXPECT_EQ(list.move(0, +1), 1);
  EXPECT_EQ(list.move(1, +1), 2);
  EXPECT_EQ(list.move(2, +1), -1);  // nor the last go down
  EXPECT_EQ(column(kColInput), (std::vector<std::string>{"/in/b", "/in/c", "/in/a"}));
  EXPECT_EQ(list.row(2), a);  // every column travels, the task number too
  EXPECT_EQ(taskInputs(), (std::vector<std::string>{"/in/a", "/in/b", "/in/c"}));
  EXPECT_EQ(list.move(-1, +1), -1);
}

TEST_F(Jobs, RenamingTakesTheExtensionOfTheRowsPreset) {
  add({"movie"});
  const Preset* mp4 = nullptr;
  int mp4Key = 0;
  for (const Category& c : categories())
    for (const Preset& p : c.presets)
      if (!mp4 && p.title.ends_with("(*.mp4)") && outputExtensionForPreset(p) == ".mp4") {
        mp4 = &p;
        mp4Key = presetPositionKey(c.index, p.index);
      }
  ASSERT_NE(mp4, nullptr);
  JobRow row = list.row(0);
  row[kColPresetKey] = std::to_string(mp4Key);
  list.setRow(0, row);

  using R = RenameOutcome::Result;
  struct Case {
    std::string typed;
    R result;
    std::string name;  // column 3 afterwards
  };
  const Case cases[] = {
      {"clip", R::Renamed, "clip.mp4"},       {"clip.avi", R::Renamed, "clip.avi.mp4"},
      {"", R::KeptOpen, "clip.avi.mp4"},      {"../up", R::Refused, "clip.avi.mp4"},
      {"CON", R::Refused, "clip.avi.mp4"},    {"what?", R::Refused, "clip.avi.mp4"},
  };
  for (const Case& c : cases) {
    const RenameOutcome outcome = list.rename(0, c.typed, nullptr);
    EXPECT_EQ(outcome.result, c.result) << c.typed;
    EXPECT_EQ(outcome.message.empty(), c.result != R::Refused) << c.typed;
    EXPECT_EQ(list.row(0)[kColOutputName], c.name) << c.typed;
  }

  // A row whose key names no preset takes the extension of the preset shown.
  row = list.row(0);
  row[kColPresetKey] = "abc";
  list.setRow(0, row);
  EXPECT_EQ(list.rename(0, "x", presetAt(0, 0)).result, R::Renamed);
  EXPECT_EQ(list.row(0)[kColOutputName], "x" + outputExtensionForPreset(*presetAt(0, 0)));
}

TEST_F(Jobs, ARowGivesBackItsChoicesOnlyWhenTheyAreWhole) {
  add({"a"});
  JobRow row = list.row(0);
  row[kColPresetKey] = "1803";
  row[kColChoiceCode] = "110203040506";
  list.setRow(0, row);
  const auto choices = list.choicesOf(0);
  ASSERT_TRUE(choices);
  EXPECT_EQ(choices->categoryIndex, 17);
  EXPECT_EQ(choices->presetIndex, 3);
  EXPECT_EQ(choices->positions[static_cast<int>(AdvancedSlot::Resolution)], 11);
  EXPECT_EQ(choices->positions[static_cast<int>(AdvancedSlot::SampleRate)], 6);

  for (const auto& [key, code] : std::vector<std::pair<std::string, std::string>>{
           {"abc", "000000000000"}, {"1803", "0000"}, {"9999", "000000000000"}, {"", ""}}) {
    row[kColPresetKey] = key;
    row[kColChoiceCode] = code;
    list.setRow(0, row);
    EXPECT_FALSE(list.choicesOf(0)) << key << " " << code;
  }
  EXPECT_FALSE(list.choicesOf(1));
}

TEST_F(Jobs, AChangeTouchesOnlyTheCellsWhoseTextChanged) {
  add({"a"});
  JobRow row = list.row(0);
  row[kColProgress] = "37%";
  row[kColPosition] = "00:00:30";
  EXPECT_EQ(list.setRow(0, row), (std::vector<int>{kColProgress, kColPosition}));
  EXPECT_TRUE(list.setRow(0, row).empty());
  EXPECT_TRUE(list.setRow(5, row).empty());
}

}  // namespace
}  // namespace vantoro::testing
