#pragma once
// The conversion of one task: decode, filter, encode and mux into a temporary
// file beside the target, renamed onto the target only when all went well.

#include <functional>
#include <string>

#include "file_util.h"
#include "records.h"

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;

namespace vantoro::engine {

// Opens an encoder as avcodec_open2 does. Tests replace it to see what a task
// does when an encoder will not open.
using EncoderOpenFn = std::function<int(AVCodecContext*, const AVCodec*, AVDictionary**)>;

// What the batch gives one task's conversion: its id, its share of codec
// threads, and the ways to ask for a stop or a pause and to report back.
struct TaskHooks {
  int taskId = 0;  // what the task's reports name it by
  int codecThreads = 1;
  int progressIntervalMs = 500;
  std::function<bool()> aborted;            // checked in every loop and by blocking I/O
  std::function<void()> waitWhilePaused;    // blocks without using the CPU
  std::function<void(const TProgressInfo&)> onProgress;
  std::function<bool()> previewWanted;
  std::function<void(TPreviewFrame&&)> onPreview;
  EncoderOpenFn openEncoder;  // empty: avcodec_open2
  // With replaceExisting a file at the output name is replaced, unless it is
  // one of protectedFiles (the batch's inputs); without, no file is ever
  // replaced and a name taken meanwhile gives way to a numbered one.
  bool replaceExisting = false;
  std::vector<FileIdentity> protectedFiles;
};

struct TaskOutcome {
  bool finished = false;   // converted to the end and the output is in place
  bool exception = false;  // failed; message says why
  std::string message;     // in Chinese, without the input's name
  TFailureKind kind = TFailureKind::None;  // Stopped when stopped
  std::string outputPath;  // where a finished output was put
};

// Runs on the calling (worker) thread until the conversion ends.
TaskOutcome convertFile(const TInputOptions& input, const TOutputOptions& output, const TaskHooks& hooks);

}  // namespace vantoro::engine
