#include "ff_logger.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace vantoro::engine {

struct TaskLogContext {
  int taskId = -1;
  std::string fileName;
};

namespace {

struct Sink {
  std::mutex mutex;
  TFFLogger* owner = nullptr;
  std::shared_ptr<const TLogEntryEvent> handler;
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

// The task the calling thread converts for, while its TaskLogScope lives.
thread_local const TaskLogContext* t_task = nullptr;

// The tasks by the tag their codec contexts carry, for the messages of
// threads FFmpeg starts itself.
struct Tasks {
  std::mutex mutex;
  std::unordered_map<const void*, std::shared_ptr<const TaskLogContext>> byTag;
};

Tasks& tasks() {
  static Tasks* t = new Tasks;  // never destroyed, like the sink
  return *t;
}

// Where a message came from: the task and the FFmpeg object.
struct Origin {
  int taskId = -1;
  std::string fileName;
  std::string component;
};

void setTask(Origin& origin, const TaskLogContext& task) {
  origin.taskId = task.taskId;
  origin.fileName = task.fileName;
}

const AVClass* classOf(void* object) { return object ? *static_cast<const AVClass**>(object) : nullptr; }

// The object an FFmpeg object logs on behalf of (a codec's private data for
// its codec context), or null.
void* parentOf(void* object) {
  const AVClass* c = classOf(object);
  if (!c || c->parent_log_context_offset == 0) return nullptr;
  return *reinterpret_cast<void**>(static_cast<uint8_t*>(object) + c->parent_log_context_offset);
}

std::string nameOf(void* object) {
  const AVClass* c = classOf(object);
  if (!c) return {};
  const char* name = c->item_name ? c->item_name(object) : c->class_name;
  // A codec context without its codec yet (a parser's, while a file is probed) calls itself "NULL".
  if (!name || std::string_view(name) == "NULL") return {};
  return name;
}

// The object's name as FFmpeg gives it in its "[name @ address]" prefix, with
// the address left out: "mp4", "mov,mp4,m4a,3gp,3g2,mj2/h264".
std::string componentOf(void* avcl) {
  std::string name = nameOf(avcl);
  if (void* parent = parentOf(avcl); classOf(parent)) {
    const std::string outer = nameOf(parent);
    if (!outer.empty()) name = name.empty() ? outer : outer + "/" + name;
  }
  return name;
}

// The task of a message from a thread that is no worker's: the tag of the
// codec context that logs, or of the one it logs for.
std::shared_ptr<const TaskLogContext> taskOfObject(void* avcl) {
  const AVClass* codecClass = avcodec_get_class();
  for (int depth = 0; avcl && depth < 3; ++depth, avcl = parentOf(avcl)) {
    if (classOf(avcl) != codecClass) continue;
    const void* tag = static_cast<AVCodecContext*>(avcl)->opaque;
    if (!tag) return nullptr;
    std::lock_guard lock(tasks().mutex);
    const auto found = tasks().byTag.find(tag);
    return found == tasks().byTag.end() ? nullptr : found->second;
  }
  return nullptr;
}

// The level was checked by the caller, against the engine's or FFmpeg's.
void deliver(TLogLevel level, std::string msg, const Origin& origin) {
  if (level == llQuiet) return;
  std::shared_ptr<const TLogEntryEvent> handler;
  {
    std::lock_guard lock(sink().mutex);
    handler = sink().handler;
  }
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
  if (!handler || !*handler || msg.empty()) return;
  TLogEntry entry;
  entry.threadId = currentThreadId();
  entry.level = level;
  entry.taskId = origin.taskId;
  entry.fileName = origin.fileName;
  entry.component = origin.component;
  if (origin.taskId >= 0) entry.message = "【" + origin.fileName + " · 任务 " + std::to_string(origin.taskId) + "】";
  if (!origin.component.empty()) entry.message += origin.component + ": ";
  entry.message += msg;
  (*handler)(entry);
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
  thread_local Origin pendingOrigin;
  char line[1024];
  int prefixBefore = printPrefix;
  if (prefixBefore) {
    // A new line: who speaks is said by name, without FFmpeg's "[name @ 0x…]".
    pendingOrigin = Origin();
    pendingOrigin.component = componentOf(avcl);
    if (t_task)
      setTask(pendingOrigin, *t_task);
    else if (const auto task = taskOfObject(avcl))
      setTask(pendingOrigin, *task);
  }
  va_list again;
  va_copy(again, vl);
  const int length = av_log_format_line2(nullptr, avLevel, fmt, vl, line, sizeof line, &printPrefix);
  if (length >= static_cast<int>(sizeof line)) {
    // Longer than the buffer (a long file name in it): formatted again in
    // full, never cut, or the line would lose its end and run into the next.
    std::string whole(static_cast<size_t>(length) + 1, '\0');
    av_log_format_line2(nullptr, avLevel, fmt, again, whole.data(), length + 1, &prefixBefore);
    whole.resize(static_cast<size_t>(length));
    pending += whole;
  } else if (length > 0) {
    pending += line;
  }
  va_end(again);
  if (!pending.empty() && pending.back() == '\n') {
    std::string msg;
    msg.swap(pending);
    deliver(levelFromFFmpeg(avLevel), std::move(msg), pendingOrigin);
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
  if (static_cast<int>(level) > sink().level.load()) return;
  Origin origin;
  if (t_task) setTask(origin, *t_task);
  deliver(level, msg, origin);
}

TaskLogScope::TaskLogScope(int taskId, const std::string& inputFile) : m_outer(t_task) {
  auto context = std::make_shared<TaskLogContext>();
  context->taskId = taskId;
  const size_t slash = inputFile.find_last_of("/\\");
  context->fileName = slash == std::string::npos ? inputFile : inputFile.substr(slash + 1);
  m_context = std::move(context);
  {
    std::lock_guard lock(tasks().mutex);
    tasks().byTag[m_context.get()] = m_context;
  }
  t_task = m_context.get();
}

TaskLogScope::~TaskLogScope() {
  t_task = m_outer;
  std::lock_guard lock(tasks().mutex);
  tasks().byTag.erase(m_context.get());
}

void tagForLog(AVCodecContext* context) {
  if (context && t_task) context->opaque = const_cast<TaskLogContext*>(t_task);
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
  if (!handler) return SetOnLogEntry(nullptr);
  SetOnLogEntry([handler = std::move(handler)](const TLogEntry& e) { handler(e.threadId, e.level, e.message); });
}

void TFFLogger::SetOnLogEntry(TLogEntryEvent handler) {
  std::lock_guard lock(sink().mutex);
  if (sink().owner == this) sink().handler = std::make_shared<const TLogEntryEvent>(std::move(handler));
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
