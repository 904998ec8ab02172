#include "ff_logger.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

extern "C" {
#include <libavutil/log.h>
}

namespace vantoro::engine {
namespace {

struct Sink {
  std::mutex mutex;
  TFFLogger* owner = nullptr;
  std::shared_ptr<const TLogEvent> handler;
  std::atomic<int> level{llInfo};
  std::atomic<int> ffmpegLevel{llInfo};
};

Sink& sink() {
  static Sink* s = new Sink;  // never destroyed: codec threads may log during exit
  return *s;
}

int ffmpegLevelFor(TLogLevel level) {
  switch (level) {
    case llQuiet: return AV_LOG_QUIET;
    case llPanic: return AV_LOG_PANIC;
    case llFatal: return AV_LOG_FATAL;
    case llError: return AV_LOG_ERROR;
    case llWarning: return AV_LOG_WARNING;
    case llInfo: return AV_LOG_INFO;
    case llVerbose: return AV_LOG_VERBOSE;
    case llDebug: return AV_LOG_DEBUG;
  }
  return AV_LOG_INFO;
}

// The level was checked by the caller, against the engine's or FFmpeg's.
void deliver(TLogLevel level, std::string msg) {
  if (level == llQuiet) return;
  std::shared_ptr<const TLogEvent> handler;
  {
    std::lock_guard lock(sink().mutex);
    handler = sink().handler;
  }
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
  if (handler && *handler && !msg.empty()) (*handler)(currentThreadId(), level, msg);
}

thread_local bool t_quiet = false;

// FFmpeg may hand one line in several calls; each thread collects its own
// pieces until the line ends.
void ffmpegCallback(void* avcl, int avLevel, const char* fmt, va_list vl) {
  if (avLevel > av_log_get_level() || t_quiet ||
      static_cast<int>(levelFromFFmpeg(avLevel)) > sink().ffmpegLevel.load())
    return;
  thread_local int printPrefix = 1;
  thread_local std::string pending;
  char line[1024];
  int prefixBefore = printPrefix;
  va_list again;
  va_copy(again, vl);
  const int length = av_log_format_line2(avcl, avLevel, fmt, vl, line, sizeof line, &printPrefix);
  if (length >= static_cast<int>(sizeof line)) {
    // Longer than the buffer (a long file name in it): formatted again in
    // full, never cut, or the line would lose its end and run into the next.
    std::string whole(static_cast<size_t>(length) + 1, '\0');
    av_log_format_line2(avcl, avLevel, fmt, again, whole.data(), length + 1, &prefixBefore);
    whole.resize(static_cast<size_t>(length));
    pending += whole;
  } else if (length > 0) {
    pending += line;
  }
  va_end(again);
  if (!pending.empty() && pending.back() == '\n') {
    std::string msg;
    msg.swap(pending);
    deliver(levelFromFFmpeg(avLevel), std::move(msg));
  }
}

}  // namespace

uint32_t currentThreadId() {
#ifdef _WIN32
  return static_cast<uint32_t>(GetCurrentThreadId());
#else
  return static_cast<uint32_t>(::syscall(SYS_gettid));
#endif
}

TLogLevel levelFromFFmpeg(int avLevel) {
  if (avLevel <= AV_LOG_QUIET) return llQuiet;
  if (avLevel <= AV_LOG_PANIC) return llPanic;
  if (avLevel <= AV_LOG_FATAL) return llFatal;
  if (avLevel <= AV_LOG_ERROR) return llError;
  if (avLevel <= AV_LOG_WARNING) return llWarning;
  if (avLevel <= AV_LOG_INFO) return llInfo;
  if (avLevel <= AV_LOG_VERBOSE) return llVerbose;
  return llDebug;
}

void logMessage(TLogLevel level, const std::string& msg) {
  if (static_cast<int>(level) <= sink().level.load()) deliver(level, msg);
}

void installLogSink() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(ffmpegCallback); });
}

QuietFFmpegLogOnThisThread::QuietFFmpegLogOnThisThread() : m_wasQuiet(t_quiet) { t_quiet = true; }

QuietFFmpegLogOnThisThread::~QuietFFmpegLogOnThisThread() { t_quiet = m_wasQuiet; }

TFFLogger::TFFLogger() {
  {
    std::lock_guard lock(sink().mutex);
    sink().owner = this;
    sink().handler.reset();
  }
  SetLogLevel(llInfo);
  installLogSink();
}

TFFLogger::~TFFLogger() {
  std::lock_guard lock(sink().mutex);
  if (sink().owner == this) {
    sink().owner = nullptr;
    sink().handler.reset();
  }
}

void TFFLogger::SetOnLog(TLogEvent handler) {
  std::lock_guard lock(sink().mutex);
  if (sink().owner == this) sink().handler = std::make_shared<const TLogEvent>(std::move(handler));
}

void TFFLogger::SetLogLevel(TLogLevel level) {
  sink().level.store(level);
  SetFFmpegLogLevel(level);
}

TLogLevel TFFLogger::LogLevel() const { return static_cast<TLogLevel>(sink().level.load()); }

void TFFLogger::SetFFmpegLogLevel(TLogLevel level) {
  sink().ffmpegLevel.store(level);
  // FFmpeg skips building messages above its own level.
  av_log_set_level(ffmpegLevelFor(level));
}

TLogLevel TFFLogger::FFmpegLogLevel() const { return static_cast<TLogLevel>(sink().ffmpegLevel.load()); }

}  // namespace vantoro::engine
