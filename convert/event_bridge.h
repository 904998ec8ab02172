#pragma once
// Getting engine events onto the window's thread.
//
// Progress and log reports are handed over while the reporting worker waits, so
// a row never shows an older report after a newer one; the wait ends as soon
// as a stop is requested, so Stop(wait) on the window's thread can never
// deadlock against a worker that is waiting for that very thread.
//
// Task ends are queued and handled strictly one after another, even when one
// of them opens a message box with its own event loop.

#include <deque>
#include <functional>
#include <memory>
#include <stop_token>

namespace vantoro {

// Queues a function to run later on the window's thread, in order.
using PostToUiFn = std::function<void(std::function<void()>)>;

class UiHandOff {
 public:
  explicit UiHandOff(PostToUiFn post) : m_post(std::move(post)) {}

  // May run on any thread. Queues `work` and waits until the window's thread has
  // run it, or until `stop` is requested; in that case the work is dropped if it
  // has not started yet.
  void runAndWait(std::function<void()> work, std::stop_token stop) const;

  // May run on any thread. Queues `work` without waiting.
  void post(std::function<void()> work) const { m_post(std::move(work)); }

 private:
  PostToUiFn m_post;
};

// Runs queued jobs one after another on the window's thread. A job that starts
// a nested event loop (a message box) does not let the next job start before it
// returns: that one waits in the queue.
class SerialJobs {
 public:
  // Window thread only.
  void add(std::function<void()> job);
  bool busy() const { return m_running; }
  size_t waiting() const { return m_jobs.size(); }

 private:
  std::deque<std::function<void()>> m_jobs;
  bool m_running = false;
};

}  // namespace vantoro
