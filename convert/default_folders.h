#pragma once
// Where output and snapshots go until the user picks folders of their own.

#include <string>

namespace vantoro {

// "C:\Vantoro视频软件\输出" on Windows; the same names under the home folder
// elsewhere.
std::string defaultOutputFolder();
std::string defaultSnapshotFolder();

}  // namespace vantoro
