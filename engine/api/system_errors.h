#pragma once
// Plain Chinese words for the system's error numbers, shared by the engine and
// the program's own files (the saved job list, snapshots).

#include <string>
#include <system_error>

namespace vantoro {

// The words for an errno value ("文件或文件夹不存在", "磁盘空间已满", ...);
// empty for a number without words of its own.
std::string systemErrorText(int errnoValue);

// An error of the file system for a person: the words above, or the
// system's own in their place.
std::string systemErrorText(const std::error_code& error);

}  // namespace vantoro
