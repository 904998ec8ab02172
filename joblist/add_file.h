#pragma once
// Before the first file is added: the media libraries, loaded once.

#include <functional>
#include <string>

#include "media_engine.h"

namespace vantoro {

using LogFn = std::function<void(const std::string& line)>;

// Makes sure the media libraries are usable; on failure logs the reason.
bool ensureMediaLibraries(engine::MediaEngine& engine, const std::string& programFolder, const LogFn& log);

}  // namespace vantoro
