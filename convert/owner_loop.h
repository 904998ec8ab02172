#pragma once
// The thread a batch belongs to: the window's thread, or the command line's
// main thread. The batch hands every report of the engine's threads to it, and
// waits on it without shutting it down while a stop settles.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vantoro {

class OwnerLoop {
 public:
  virtual ~OwnerLoop() = default;

  // Any thread: queues `work` to run on the owner's thread, in order.
  virtual void post(std::function<void()> work) = 0;

  // Owner's thread: runs queued work until `done` says so or `timeoutMs` have
  // passed (negative: no limit; an empty `done`: only the time counts). A
  // window keeps painting meanwhile but takes no click or key press. `done` is
  // asked first and after each piece of queued work, so whatever makes it true
  // must come through post(). Returns what `done` says at the end.
  virtual bool runUntil(const std::function<bool()>& done, int timeoutMs) = 0;
};

// An owner loop of its own, for a thread that has no other: the command line's
// main thread, and tests.
class QueueLoop : public OwnerLoop {
 public:
  void post(std::function<void()> work) override;
  bool runUntil(const std::function<bool()>& done, int timeoutMs) override;

 private:
  std::mutex m_mutex;
  std::condition_variable m_queued;
  std::deque<std::function<void()>> m_work;
};

}  // namespace vantoro
