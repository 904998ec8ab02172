#pragma once
// The conversion of one task: decode, filter, encode and mux into a temporary
// file beside the target, renamed onto the target only when all went well.

#include <functional>
#include <string>

#include "records.h"

namespace vantoro::engine {

// What the batch gives one task's conversion: its place, its share of codec
// threads, and the ways to ask for a stop or a pause and to report back.
struct TaskHooks {
  int taskIndex = 0;
  int codecThreads = 1;
  int progressIntervalMs = 500;
  std::function<bool()> aborted;            // checked in every loop and by blocking I/O
  std::function<void()> waitWhilePaused;    // blocks without using the CPU
  std::function<void(const TProgressInfo&)> onProgress;
  std::function<bool()> previewWanted;
  std::function<void(TPreviewFrame&&)> onPreview;
};

struct TaskOutcome {
  bool finished = false;   // converted to the end and the output is in place
  bool exception = false;  // failed; message says why
  std::string message;
};

// Runs on the calling (worker) thread until the conversion ends.
TaskOutcome convertFile(const TInputOptions& input, const TOutputOptions& output, const TaskHooks& hooks);

}  // namespace vantoro::engine
