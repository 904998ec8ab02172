#include "start_plan.h"

#include <filesystem>
#include <algorithm>
#include <set>
#include <system_error>

namespace vantoro {

namespace {

std::string rowLabel(int row) { return "第 " + std::to_string(row + 1) + " 行"; }

}  // namespace

bool sameExistingFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), ec);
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
      const auto busy = [&](const std::string& p) { return taken.count(p) > 0 || exists(p); };
      path = firstFreeName(folder, path, false, busy);
    } else if (taken.count(path)) {
      const int other = static_cast<int>(
          std::find(plan.outputPaths.begin(), plan.outputPaths.end(), path) - plan.outputPaths.begin());
      plan.ok = false;
      plan.refusedRow = index;
      plan.message = rowLabel(other) + "和" + rowLabel(index) + "会写入同一个输出文件：" + path +
                     "\n请重命名其中一个，或在选项中选择“自动重命名输出文件”。";
      return plan;
    }
    for (size_t k = 0; k < rows.size(); ++k) {
      const std::string& input = rows[k][kColInput];
      if (path == input || sameFile(path, input)) {
        plan.ok = false;
        plan.refusedRow = index;
        plan.message = rowLabel(index) + "的输出文件会覆盖输入文件：" + input + "\n转换没有开始，请为它换一个输出名称或输出文件夹。";
        return plan;
      }
    }
    taken.insert(path);
    plan.outputPaths.push_back(path);
    plan.outputNames.push_back(fileNamePart(path));
  }
  return plan;
}

}  // namespace vantoro
