#pragma once
// Output names checked again when a batch starts. Names were fixed when rows
// were added; since then files may have appeared, the folder may have changed,
// and rows may have been renamed, so nothing may be written over by surprise.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "job_row.h"
#include "naming.h"
#include "user_messages.h"

namespace vantoro {

// True when both paths lead to the same existing file (device and inode).
using SameFileFn = std::function<bool(const std::string& a, const std::string& b)>;
bool sameExistingFile(const std::string& a, const std::string& b);

struct StartPlan {
  bool ok = true;
  StartProblem problem;  // why the start is refused
  std::string message;   // the same in the window's words
  int refusedRow = -1;
  std::vector<std::string> outputNames;  // column 3 for each row, as it will be written
  std::vector<std::string> outputPaths;  // folder + separator + name
};

// With `overwrite` off, each row's name is made free again against the files on
// disk and the rows before it ("_1", "_2", ...). With it on, two rows writing
// the same file are refused. Either way a row whose output would be one of the
// batch's inputs is refused.
StartPlan planOutputsAtStart(const std::vector<JobRow>& rows, std::string_view folder, bool overwrite,
                             const FileExistsFn& exists = pathExists, const SameFileFn& sameFile = sameExistingFile);

}  // namespace vantoro
