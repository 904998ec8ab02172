#include "add_file.h"

#include "naming.h"
#include "row_building.h"

namespace vantoro {

namespace {

void logBlock(const LogFn& log, const std::string& text) {
  log("");
  log(text);
  log("");
}

// The engine's reasons leave the file to whoever shows them; the log, which
// mixes files, names it.
std::string ofFile(const std::string& path, const std::string& reason) { return "“" + path + "”：" + reason; }

}  // namespace

bool ensureMediaLibraries(engine::MediaEngine& engine, const std::string& programFolder, const LogFn& log) {
  if (engine.AVLibLoaded()) return true;
  if (engine.LoadAVLib(joinOutputPath(programFolder, "LibAV"))) return true;
  log(engine.LastErrMsg());
  return false;
}

AddFileResult addInputFile(engine::MediaEngine& engine, CurrentSettings& fields, const AddFileRequest& request,
                           const LogFn& log) {
  AddFileResult result;
  const engine::TProbeResult probed = engine.ProbeFile(request.path);
  if (!probed.Loaded) {
    result.outcome = AddOutcome::LoadError;
    result.reason = probed.ErrMsg;
    result.kind = probed.ErrorKind;
    logBlock(log, "***File load error: " + ofFile(request.path, result.reason));
    return result;
  }
  fields.Video_AddFileName = request.path;

  TInputOptions input;
  const int task = engine.AddTask(request.path, &input);
  if (task < 0) {
    result.outcome = AddOutcome::OpenError;
    result.reason = engine.LastErrMsg();
    result.kind = engine.LastErrorKind();
    logBlock(log, "***File open error: " + ofFile(request.path, result.reason));
    return result;
  }
  log("");
  log(engine.FileInfoText(task));

  OutputNaming naming = request.naming;
  naming.shortened = [&log](const std::string& wanted, const std::string& shortened) {
    log("***输出文件名太长（" + std::to_string(wanted.size()) + " 字节），已缩短为：" + shortened);
  };
  prepareNewRowFields(fields, request.path, request.categoryIndex, request.presetIndex, request.lists, naming);
  TOutputOptions output = outputOptionsFromFields(fields);
  if (!engine.SetOutputFile(task, fields.Video_OutPutFileName, &output)) {
    result.outcome = AddOutcome::OutputError;
    result.reason = engine.LastErrMsg();
    result.kind = engine.LastErrorKind();
    engine.RemoveTask(task);
    logBlock(log, "***Cannot do convert, error: " + ofFile(request.path, result.reason));
    return result;
  }
  output.FileName = fields.Video_OutPutFileName;
  if (input.FileName.empty()) input.FileName = request.path;

  result.outcome = AddOutcome::Added;
  result.taskId = task;
  result.tracks = probed.Tracks;
  result.row = buildJobRow({input, output, probed.Duration, probed.FileSize, task, request.categoryIndex, request.presetIndex,
                            selectedPositions(request.lists), fields});
  logBlock(log, "***Can do convert.");
  return result;
}

}  // namespace vantoro
