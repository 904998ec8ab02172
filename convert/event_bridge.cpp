/*
 * UiHandOff posts work to the window's thread and waits on a shared state, which either side may
 * outlive. A stop request marks that state abandoned, so work that has not yet begun is skipped.
 * SerialJobs runs its queue only from the outermost add, so an add made from inside a running job
 * only queues.
 */
#include "event_bridge.h"

#include <condition_variable>
#include <mutex>

namespace vantoro {

namespace {

struct HandOffState {
  std::mutex mutex;
  std::condition_variable_any done;
  bool finished = false;
  bool abandoned = false;
};

}  // namespace

void UiHandOff::runAndWait(std::function<void()> work, std::stop_token stop) const {
  auto state = std::make_shared<HandOffState>();
  m_post([state, work = std::move(work)] {
    {
      std::lock_guard lock(state->mutex);
      if (state->abandoned) return;
    }
    work();
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->done.notify_all();
  });
  std::unique_lock lock(state->mutex);
  // The wait returns false on a stop request. Setting abandoned under the same lock means the
  // posted closure either sees it and skips the work, or has already started and finishes
  // unobserved.
  if (!state->done.wait(lock, stop, [&] { return state->finished; })) state->abandoned = true;
}

void SerialJobs::add(std::function<void()> job) {
  m_jobs.push_back(std::move(job));
  if (m_running) return;
  m_running = true;
  while (!m_jobs.empty()) {
    auto next = std::move(m_jobs.front());
    m_jobs.pop_front();
    try {
      next();
    } catch (...) {
      // The flag is cleared before rethrowing so that a later add drains the jobs left in the
      // queue.
      m_running = false;
      throw;
    }
  }
  m_running = false;
}

}  // namespace vantoro
