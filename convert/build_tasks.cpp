#include "build_tasks.h"

#include "task_records.h"

namespace vantoro {

BuildTasksResult buildTasksFromRows(engine::MediaEngine& engine, const std::vector<JobRow>& rows,
                                    const std::vector<std::string>& outputPaths,
                                    const TrackPreferences& preferences) {
  BuildTasksResult result;
  const auto fail = [&result, &engine](StartProblem::What what, int row, const std::string& input,
                                       const std::string& path) {
    result.ok = false;
    result.failedRow = row;
    result.problem.what = what;
    result.problem.row = row;
    result.problem.rowInput = input;
    result.problem.path = path;
    result.problem.detail = engine.LastErrMsg();
    result.message = startProblemText(result.problem, TextFace::Window);
    return result;
  };
  engine.ClearTasks();
  for (size_t i = 0; i < rows.size(); ++i) {
    const JobRow& row = rows[i];
    TInputOptions input = inputOptionsFromRow(row);
    const int task = engine.AddTask(row[kColInput], &input);
    if (task < 0) return fail(StartProblem::What::InputUnreadable, static_cast<int>(i), row[kColInput], row[kColInput]);
    result.taskIds.push_back(task);
    TOutputOptions output = outputOptionsFromRow(row);
    output.PreferredAudioLanguages = preferences.audioLanguages;
    output.PreferredSubtitleLanguages = preferences.subtitleLanguages;
    const std::string& path = i < outputPaths.size() ? outputPaths[i] : std::string{};
    if (!engine.SetOutputFile(task, path, &output))
      return fail(StartProblem::What::OutputRefused, static_cast<int>(i), row[kColInput], path);
  }
  return result;
}

}  // namespace vantoro
