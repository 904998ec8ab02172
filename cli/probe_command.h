#pragma once
// vantoro-cli probe: what a media file holds, as text for people or as JSON
// for scripts.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "av_probe.h"

namespace vantoro {

// One probed file as JSON: container, duration, tags, streams and chapters.
// Times are seconds (numbers), sizes bytes, bit rates bit/s; what the file
// does not tell is null.
nlohmann::ordered_json probeJson(const engine::TAVProbe& probe);

// Prints each file's description, or with `json` one JSON array with an
// object per file in the order given (a file that cannot be probed is
// {"file", "error"}); returns non-zero when any file could not be probed.
int runProbe(const std::vector<std::string>& files, bool json = false);

}  // namespace vantoro
