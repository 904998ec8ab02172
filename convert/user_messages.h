#pragma once
// The engine explains failures in plain English words, which go to the log as
// they are. What a person reads in a message box is said in Chinese, with the
// engine's words kept below for the curious and for support.

#include <string>
#include <string_view>

namespace vantoro {

// A short Chinese reason for an engine message ("磁盘空间已满", ...), or a
// general one when the message is of no known kind.
std::string reasonInChinese(std::string_view engineMessage);

// The text of the box shown when a task fails: which file, why, and the
// engine's own words.
std::string taskFailureText(std::string_view inputPath, std::string_view engineMessage);

}  // namespace vantoro
