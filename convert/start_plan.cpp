/*
 * Walks the rows in order, giving each an output path checked against earlier rows and every
 * input. The first conflict fills problem and returns at once, so outputPaths and outputNames then
 * hold only the rows before it.
 */
#include "start_plan.h"

#include <filesystem>
#include <algorithm>
#include <set>
#include <system_error>

namespace vantoro {

namespace {

StartPlan refused(StartPlan& plan) {
  plan.ok = false;
  plan.refusedRow = plan.problem.row;
  plan.message = startProblemText(plan.problem, TextFace::Window);
  return plan;
}

}  // namespace

bool sameExistingFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), ec);
  // Any error, such as a path that does not exist, reads as not the same file.
  return !ec && same;
}

StartPlan planOutputsAtStart(const std::vector<JobRow>& rows, std::string_view folder, bool overwrite,
                             const FileExistsFn& exists, const SameFileFn& sameFile) {
  StartPlan plan;
  std::set<std::string> taken;
  for (size_t i = 0; i < rows.size(); ++i) {
    const JobRow& row = rows[i];
    const int index = static_cast<int>(i);
    std::string path = joinOutputPath(folder, row[kColOutputName]);
    if (!overwrite) {
      // Busy counts both paths given to earlier rows and files already on disk, so no two rows get
      // one path.
      const auto busy = [&](const std::string& p) { return taken.count(p) > 0 || exists(p); };
      path = firstFreeName(folder, path, false, busy);
    } else if (taken.count(path)) {
      // taken and outputPaths hold the same paths, so the earlier row's index is its place in
      // outputPaths.
      const int other = static_cast<int>(
          std::find(plan.outputPaths.begin(), plan.outputPaths.end(), path) - plan.outputPaths.begin());
      StartProblem& problem = plan.problem;
      problem.what = StartProblem::What::SameOutput;
      problem.row = index;
      problem.otherRow = other;
      problem.rowInput = row[kColInput];
      problem.otherRowInput = rows[static_cast<size_t>(other)][kColInput];
      problem.path = path;
      return refused(plan);
    }
    // Every row's input is compared, later rows included, both as text and as the same existing
    // file.
    for (size_t k = 0; k < rows.size(); ++k) {
      const std::string& input = rows[k][kColInput];
      if (path == input || sameFile(path, input)) {
        StartProblem& problem = plan.problem;
        problem.what = StartProblem::What::OutputOntoInput;
        problem.row = index;
        problem.rowInput = row[kColInput];
        problem.path = path;
        problem.input = input;
        return refused(plan);
      }
    }
    taken.insert(path);
    plan.outputPaths.push_back(path);
    plan.outputNames.push_back(fileNamePart(path));
  }
  return plan;
}

}  // namespace vantoro
