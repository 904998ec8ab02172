/*
 * A queue guarded by a mutex: post appends and wakes one waiter, and runUntil pops and runs the
 * items one at a time on its own thread.
 */
#include "owner_loop.h"

#include <chrono>

namespace vantoro {

void QueueLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    m_work.push_back(std::move(work));
  }
  m_queued.notify_one();
}

bool QueueLoop::runUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  // An empty done never finishes, so only the deadline ends the loop.
  const auto finished = [&] { return done && done(); };
  while (!finished()) {
    std::function<void()> next;
    {
      std::unique_lock lock(m_mutex);
      const auto ready = [&] { return !m_work.empty(); };
      if (timeoutMs < 0) {
        m_queued.wait(lock, ready);
      } else if (!m_queued.wait_until(lock, deadline, ready)) {
        break;
      }
      next = std::move(m_work.front());
      m_work.pop_front();
    }
    // Run outside the lock so the work can post more without deadlocking.
    next();
  }
  return finished();
}

}  // namespace vantoro
