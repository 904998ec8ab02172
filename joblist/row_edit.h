#pragma once
// Window-free parts of editing the job list: folder listing for adding a
// folder and renaming rules.

#include <string>
#include <string_view>
#include <vector>

#include "job_row.h"

namespace vantoro {

// Every regular file directly in `folder` (no subfolders), hidden ones
// included, in the order the file system gives them. Links to regular files
// count; FIFOs, devices and sockets are left out, so adding a folder never
// opens something that could block. Empty when the folder cannot be read.
std::vector<std::string> filesInFolder(const std::string& folder);

// Column 3 without its extension, as the rename box shows it.
std::string nameForEditing(std::string_view outputName);

// Why a typed name cannot become an output file name; empty when it can. An
// empty name is not refused here: the rename box simply stays open for it.
std::string renameRefusal(std::string_view typed);

struct RenameOutcome {
  enum class Result {
    KeptOpen,  // nothing typed: the box stays open and the row keeps its name
    Refused,   // not a file name; `message` says why
    Renamed,
  };
  Result result = Result::KeptOpen;
  std::string message;
};

}  // namespace vantoro
