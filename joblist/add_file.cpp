/*
 * Returns at once when the media libraries are already loaded; otherwise loads them from the
 * program folder's "LibAV" subfolder and logs the engine's error if that fails.
 */
#include "add_file.h"

#include "naming.h"

namespace vantoro {

bool ensureMediaLibraries(engine::MediaEngine& engine, const std::string& programFolder, const LogFn& log) {
  if (engine.AVLibLoaded()) return true;
  if (engine.LoadAVLib(joinOutputPath(programFolder, "LibAV"))) return true;
  log(engine.LastErrMsg());
  return false;
}

}  // namespace vantoro
