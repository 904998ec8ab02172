#include "thread_priority.h"

#include <cerrno>

#include "file_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

extern "C" {
#include <libavutil/error.h>
}

namespace vantoro::engine {

std::string applyThreadPriority(TThreadPriority priority) {
#ifdef _WIN32
  int level = THREAD_PRIORITY_NORMAL;
  switch (priority) {
    case tpIdle: level = THREAD_PRIORITY_IDLE; break;
    case tpLowest: level = THREAD_PRIORITY_LOWEST; break;
    case tpLower: level = THREAD_PRIORITY_BELOW_NORMAL; break;
    case tpNormal: level = THREAD_PRIORITY_NORMAL; break;
  }
  if (!SetThreadPriority(GetCurrentThread(), level)) return "无法设置线程优先级";
  return {};
#else
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  if (priority == tpIdle) {
    sched_param param{};
    param.sched_priority = 0;
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) return "无法使用空闲调度策略（SCHED_IDLE）";
    // SCHED_IDLE ignores nice, but threads that later leave it should not
    // come back at full priority.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
    return {};
  }
  // Conversion is batch work: under SCHED_BATCH it keeps its fair share of the
  // cores, but a thread that wakes up for the user (the window's, any other
  // program's) is not made to wait behind it.
  sched_param param{};
  param.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  const int nice = priority == tpLowest ? 19 : priority == tpLower ? 10 : 0;
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
    return "无法设置线程优先级（" + errorText(AVERROR(errno)) + "）";
  return {};
#endif
}

}  // namespace vantoro::engine
