/*
 * Rebuilds the engine's tasks from scratch: it clears the engine, then adds one task per job in
 * order and sets its output path and options, with the same language preferences for every task.
 * An input the engine cannot open becomes a skipped row with id -1, and the loop goes on. An
 * output the engine refuses ends the build at once, and the task ids made so far are kept in the
 * result.
 */
#include "build_tasks.h"

namespace vantoro {

BuildTasksResult buildTasks(engine::MediaEngine& engine, const std::vector<Job>& jobs,
                            const std::vector<std::string>& outputPaths, const TrackPreferences& preferences) {
  BuildTasksResult result;
  // Reads the engine's last error, so it is called straight after the refused SetOutputFile. It
  // returns the whole result, which leaves ok false and failedRow set.
  const auto fail = [&result, &engine](StartProblem::What what, int row, const std::string& input,
                                       const std::string& path) {
    result.ok = false;
    result.failedRow = row;
    result.problem.what = what;
    result.problem.row = row;
    result.problem.rowInput = input;
    result.problem.path = path;
    result.problem.detail = engine.LastErrMsg();
    result.problem.kind = engine.LastErrorKind();
    result.message = startProblemText(result.problem, TextFace::Window);
    return result;
  };
  engine.ClearTasks();
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    TInputOptions input;
    input.FileName = job.input;
    const int task = engine.AddTask(job.input, &input);
    if (task < 0) {
      // Gone, or no longer readable, since it was added.
      const TFailureKind kind = engine.LastErrorKind();
      // A kind of None becomes Other so that the skipped row still counts as a failure, because
      // the failure summary leaves out tasks of kind None.
      result.skipped.push_back(
          {static_cast<int>(i),
           {job.input, kind == TFailureKind::None ? TFailureKind::Other : kind, engine.LastErrMsg(), true}});
      result.taskIds.push_back(-1);
      continue;
    }
    result.taskIds.push_back(task);
    TOutputOptions output = outputOptionsFor(job);
    output.PreferredAudioLanguages = preferences.audioLanguages;
    output.PreferredSubtitleLanguages = preferences.subtitleLanguages;
    // A row past the end of outputPaths is handed an empty path.
    const std::string& path = i < outputPaths.size() ? outputPaths[i] : std::string{};
    if (!engine.SetOutputFile(task, path, &output))
      return fail(StartProblem::What::OutputRefused, static_cast<int>(i), job.input, path);
  }
  return result;
}

}  // namespace vantoro
