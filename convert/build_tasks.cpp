#include "build_tasks.h"

#include "task_records.h"

namespace vantoro {

BuildTasksResult buildTasksFromRows(engine::MediaEngine& engine, const std::vector<JobRow>& rows,
                                    const std::vector<std::string>& outputPaths) {
  BuildTasksResult result;
  engine.ClearTasks();
  for (size_t i = 0; i < rows.size(); ++i) {
    const JobRow& row = rows[i];
    const std::string label = "第 " + std::to_string(i + 1) + " 行";
    TInputOptions input = inputOptionsFromRow(row);
    const int task = engine.AddTask(row[kColInput], &input);
    if (task < 0) {
      result = {false, static_cast<int>(i), label + "的输入文件无法打开：" + row[kColInput] + "\n" + engine.LastErrMsg()};
      return result;
    }
    const TOutputOptions output = outputOptionsFromRow(row);
    const std::string& path = i < outputPaths.size() ? outputPaths[i] : std::string{};
    if (!engine.SetOutputFile(task, path, &output)) {
      result = {false, static_cast<int>(i), label + "的输出文件无法使用：" + path + "\n" + engine.LastErrMsg()};
      return result;
    }
  }
  return result;
}

}  // namespace vantoro
