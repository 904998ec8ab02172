#pragma once
// The engine says what failed as a kind plus its own words (which name files
// and go to the log as they are). What a person reads in a message box or on
// the command line is said in Chinese, made from the kind alone here, with the
// engine's words kept below for the curious and for support.

#include <string>
#include <string_view>

#include "records.h"

namespace vantoro {

// A short Chinese reason for a kind of failure ("磁盘空间已满", ...); a
// general one for a kind without words of its own.
std::string reasonInChinese(TFailureKind kind);

// The text of the box shown when a task fails: which file, why, and the
// engine's own words.
std::string taskFailureText(std::string_view inputPath, TFailureKind kind, std::string_view engineMessage);

}  // namespace vantoro
