// The window and `vantoro-cli convert` are two faces of one job session: the
// same files with the same preset and part get the same output names, the
// same estimates and the same refusals from both.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app_run_window.h"
#include "catalogue.h"
#include "user_messages.h"

namespace vantoro::app::testing {
namespace {

namespace fs = std::filesystem;

// What a command printed on its standard output, its standard error in `err`.
std::string runCli(const std::vector<std::string>& args, const std::string& errFile) {
  std::string command = std::string("'") + VANTORO_CLI_PATH + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>'" + errFile + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BothFaces, TheSameFilesGetTheSameNamesEstimatesPartsAndRefusals) {
  RunWindow w;
  w.setUp(Engine::Real);
  const std::string out = w.out.toStdString();
  // Two films, one of whose names is taken in the output folder, and a file that is no media.
  const std::string medium = realMediumClip();
  const std::string shortOne = clips().shortClip;
  const std::string notes = w.program.dir.filePath(QStringLiteral("notes.txt")).toStdString();
  std::ofstream(notes) << "no film here\n";
  fs::copy_file(shortOne, fs::path(out) / "short.avi");

  // The window: the three files as one add, then the same part for every row.
  ASSERT_TRUE(w.form().addPaths(std::vector<std::string>{medium, shortOne, notes}));
  ASSERT_EQ(w.form().session().size(), 2);
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(w.form().session().setPart(i, std::pair<int64_t, int64_t>(100'000, 300'000)).error, ClipRangeError::None);
  const std::string refusal = reasonInChinese(TFailureKind::NotMedia);
  ASSERT_EQ(w.dialogs().informations.size(), 1u);
  EXPECT_TRUE(
      w.dialogs().informations.front().contains(QStringLiteral("notes.txt：") + QString::fromStdString(refusal)))
      << w.dialogs().informations.front().toStdString();

  // The command line, with the preset the window shows.
  const Job& first = w.form().session().job(0);
  const int preset = presetNumber(first.categoryIndex, first.presetIndex);
  const std::string err = w.program.dir.filePath(QStringLiteral("err.txt")).toStdString();
  const std::string printed = runCli({"convert", "--preset", std::to_string(preset), "--out", out, "--start", "0.1",
                                      "--end", "0.3", "--dry-run", medium, shortOne, notes},
                                     err);
  const std::regex planned("预计  (.+) -> (\\S+) \\((.+)\\)");
  std::vector<std::pair<std::string, std::string>> cli;  // name, estimate
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, planned)) cli.emplace_back(m[2], m[3]);
  }
  ASSERT_EQ(cli.size(), 2u) << printed << fileText(err);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Job& job = w.form().session().job(i);
    EXPECT_EQ(job.part, (ClipRange{100'000, 200'000}));
    EXPECT_EQ(cli[static_cast<size_t>(i)].first, job.outputName);
    ASSERT_TRUE(job.estimate.has_value());
    EXPECT_EQ(cli[static_cast<size_t>(i)].second, w.column(i, kColEstimatedSize));
  }
  EXPECT_EQ(w.form().session().job(1).outputName, "short_1.avi");
  const std::string said = fileText(err);
  EXPECT_NE(said.find("跳过  " + notes), std::string::npos) << said;
  EXPECT_NE(said.find(refusal), std::string::npos) << said;
  w.tearDown();
}

}  // namespace
}  // namespace vantoro::app::testing
