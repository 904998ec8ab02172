#pragma once
// TFFLogger: every FFmpeg log message and the engine's own messages, one line
// per message, with the OS id of the thread that produced it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "records.h"

struct AVCodecContext;

namespace vantoro::engine {

struct TaskLogContext;

// Runs on whichever thread produced the message (engine worker, codec thread,
// the caller's thread); a window layer must queue it to its own thread.
using TLogEvent = std::function<void(uint32_t threadId, TLogLevel level, const std::string& msg)>;

// One message with where it came from. `message` is the text a TLogEvent
// gets: inside a task it starts with the task's file and id ("【film.mkv · 任务
// 3】"), and an FFmpeg message names the object that spoke ("mp4: "), never
// its address.
struct TLogEntry {
  uint32_t threadId = 0;
  TLogLevel level = llInfo;
  std::string message;
  int taskId = -1;        // the engine task it belongs to; -1 for none
  std::string fileName;   // that task's input, without its folder
  std::string component;  // the FFmpeg object that spoke ("mp4", "h264"); empty for the engine's own
};
// Runs on the thread that produced the message, like TLogEvent.
using TLogEntryEvent = std::function<void(const TLogEntry& entry)>;

class TFFLogger {
 public:
  // Installs this logger as the process's FFmpeg log sink; only the most
  // recently constructed logger receives messages.
  TFFLogger();
  ~TFFLogger();
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;

  void SetOnLog(TLogEvent handler);
  // The same messages with their task and component apart; takes the place of
  // the handler SetOnLog gave.
  void SetOnLogEntry(TLogEntryEvent handler);
  // Messages whose level number is above this one are dropped. llInfo by
  // default. Sets the level of FFmpeg's own messages as well.
  void SetLogLevel(TLogLevel level);
  TLogLevel LogLevel() const;
  // The level of the messages FFmpeg's libraries write themselves ("[mp3 @
  // 0x...] ..."), apart from the engine's own: llQuiet drops them all.
  void SetFFmpegLogLevel(TLogLevel level);
  TLogLevel FFmpegLogLevel() const;
};

// Routes FFmpeg's messages through the logger from now on, so that none goes
// raw to the standard error stream; without a logger they are dropped. The
// engine's entry points call this; calling it again does nothing.
void installLogSink();

// The OS id of the calling thread (gettid() on Linux).
uint32_t currentThreadId();

// The engine's own messages; they go through the same sink as FFmpeg's.
void logMessage(TLogLevel level, const std::string& msg);
inline void logWarning(const std::string& msg) { logMessage(llWarning, msg); }
inline void logInfo(const std::string& msg) { logMessage(llInfo, msg); }
inline void logError(const std::string& msg) { logMessage(llError, msg); }

// While one lives, FFmpeg's messages from the calling thread are dropped: for
// trials whose failures are expected and say nothing to the user.
class QuietFFmpegLogOnThisThread {
 public:
  QuietFFmpegLogOnThisThread();
  ~QuietFFmpegLogOnThisThread();
  QuietFFmpegLogOnThisThread(const QuietFFmpegLogOnThisThread&) = delete;
  QuietFFmpegLogOnThisThread& operator=(const QuietFFmpegLogOnThisThread&) = delete;

 private:
  bool m_wasQuiet;
};

// What a worker converts: the messages of its thread, and those of the codec
// threads of the codecs tagged with tagForLog, carry it while the scope lives.
class TaskLogScope {
 public:
  TaskLogScope(int taskId, const std::string& inputFile);  // the input's full path; its name is kept
  ~TaskLogScope();
  TaskLogScope(const TaskLogScope&) = delete;
  TaskLogScope& operator=(const TaskLogScope&) = delete;

 private:
  std::shared_ptr<const TaskLogContext> m_context;
  const TaskLogContext* m_outer;
};

// Marks a codec context as the calling thread's task's (through its `opaque`,
// which FFmpeg hands on to the copies its frame threads decode with), so that
// what its own threads log names the task. Outside a task it does nothing.
void tagForLog(AVCodecContext* context);

// Maps an FFmpeg AV_LOG_* level to the logger's levels.
TLogLevel levelFromFFmpeg(int avLevel);

}  // namespace vantoro::engine
