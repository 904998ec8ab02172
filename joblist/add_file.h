#pragma once
// Adding one input file: probe, engine task, fields from the preset and the
// advanced lists, output name, the task's output, and the job row. The window's
// add commands and the command line both go through here.

#include <functional>
#include <string>
#include <vector>

#include "advanced_lists.h"
#include "current_settings.h"
#include "job_row.h"
#include "media_engine.h"
#include "preset_apply.h"

namespace vantoro {

using LogFn = std::function<void(const std::string& line)>;

// Makes sure the media libraries are usable; on failure logs the reason.
bool ensureMediaLibraries(engine::MediaEngine& engine, const std::string& programFolder, const LogFn& log);

enum class AddOutcome {
  Added,
  LoadError,    // the probe could not open the file: skip it
  OpenError,    // the engine refused the task
  OutputError,  // the engine refused the output; the task was removed again
};

struct AddFileResult {
  AddOutcome outcome = AddOutcome::LoadError;
  std::string reason;  // the engine's words when not added
  TFailureKind kind = TFailureKind::None;
  JobRow row;
  int taskId = -1;                 // the engine task made for the file
  std::vector<TTrackInfo> tracks;  // the file's audio and subtitle tracks, as probed
};

struct AddFileRequest {
  std::string path;
  int categoryIndex = 0;
  int presetIndex = 0;
  AdvancedLists lists;  // as shown: the new row takes these choices
  OutputNaming naming;
};

// Logs the same blocks for every outcome ("***File load error: ", ...). Writes
// no existing row: a new row never changes the selected one.
AddFileResult addInputFile(engine::MediaEngine& engine, CurrentSettings& fields, const AddFileRequest& request,
                           const LogFn& log);

}  // namespace vantoro
