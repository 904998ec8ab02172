/*
 * Checks how output names are settled when jobs start. In rename mode, a clashing name gets the
 * next free _N suffix against both the disk and earlier rows. In overwrite mode, two rows on one
 * file, or an output that would land on a row's own input, refuse the plan with a row index and a
 * message. The first two tests pass fake disk checks; the third uses real files and a symlink.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "start_plan.h"

using namespace vantoro;

namespace {

JobRow row(const std::string& input, const std::string& output) {
  JobRow r;
  r[kColInput] = input;
  r[kColOutputName] = output;
  return r;
}

const std::string sep(1, kPathSeparator);
std::string at(const std::string& name) { return "/out" + sep + name; }

// Stands in for the disk: only the listed paths exist.
FileExistsFn existing(std::set<std::string> files) {
  return [files = std::move(files)](const std::string& p) { return files.count(p) > 0; };
}
// No two paths count as the same file, so only names can clash.
const SameFileFn kNeverSame = [](const std::string&, const std::string&) { return false; };

}  // namespace

TEST(StartPlan, AutoRenameAgainstDiskAndEarlierRows) {
  const std::vector<JobRow> rows = {row("/in/a.avi", "a.mp4"), row("/in2/a.avi", "a.mp4"), row("/in/b.avi", "b.mp4"),
                                    row("/in/c.avi", "c.mp4")};
  // Row 1 finds a.mp4 on disk and takes a_1.mp4. Row 2 finds a_1 already claimed by row 1 and
  // takes a_2.mp4. Because c.mp4 and c_1.mp4 both exist, row 4 takes c_2.mp4.
  const StartPlan plan = planOutputsAtStart(rows, "/out", false, existing({at("a.mp4"), at("c.mp4"), at("c_1.mp4")}),
                                            kNeverSame);
  ASSERT_TRUE(plan.ok) << plan.message;
  EXPECT_EQ(plan.outputNames, (std::vector<std::string>{"a_1.mp4", "a_2.mp4", "b.mp4", "c_2.mp4"}));
  EXPECT_EQ(plan.outputPaths[1], at("a_2.mp4"));
}

TEST(StartPlan, OverwriteRefusesTwoRowsOnOneFile) {
  const std::vector<JobRow> rows = {row("/in/a.avi", "a.mp4"), row("/in/b.avi", "b.mp4"), row("/x/a.avi", "a.mp4")};
  const StartPlan plan = planOutputsAtStart(rows, "/out", true, existing({at("a.mp4")}), kNeverSame);
  EXPECT_FALSE(plan.ok);
  // refusedRow counts from zero while the message counts from one, so the clash of rows 0 and 2
  // reads as rows 1 and 3.
  EXPECT_EQ(plan.refusedRow, 2);
  EXPECT_NE(plan.message.find("第 1 行"), std::string::npos);
  EXPECT_NE(plan.message.find("第 3 行"), std::string::npos);
  // Existing files are simply overwritten in this mode.
  const StartPlan fine = planOutputsAtStart({rows[0], rows[1]}, "/out", true, existing({at("a.mp4")}), kNeverSame);
  ASSERT_TRUE(fine.ok);
  EXPECT_EQ(fine.outputNames, (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

TEST(StartPlan, OutputOntoAnInputIsRefusedEvenThroughALink) {
  // The process id keeps concurrent runs from sharing the folder.
  const auto dir = std::filesystem::temp_directory_path() / ("vantoro-start-plan-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "link");
  std::ofstream(dir / "clip.mp4") << "input";
  std::filesystem::create_symlink(dir / "clip.mp4", dir / "link" / "clip.mp4");
  const std::string input = (dir / "clip.mp4").string();
  for (bool overwrite : {true, false}) {
    // Same folder, same name: only the overwrite mode would reach the input.
    const StartPlan direct = planOutputsAtStart({row(input, "clip.mp4")}, dir.string(), overwrite);
    EXPECT_EQ(direct.ok, !overwrite);
    if (!overwrite) EXPECT_EQ(direct.outputNames[0], "clip_1.mp4");
  }
  // Through a link to the input, with another file as row 2's input.
  std::ofstream(dir / "other.avi") << "x";
  // Row 2 writes clip.mp4 into link/, where that name is a symlink back to its own input.
  // Overwrite mode therefore refuses it as index 1, although the path strings differ.
  const StartPlan linked = planOutputsAtStart(
      {row((dir / "other.avi").string(), "other.mp4"), row(input, "clip.mp4")}, (dir / "link").string(), true);
  EXPECT_FALSE(linked.ok);
  EXPECT_EQ(linked.refusedRow, 1);
  EXPECT_NE(linked.message.find("覆盖输入文件"), std::string::npos);
  std::filesystem::remove_all(dir);
}
