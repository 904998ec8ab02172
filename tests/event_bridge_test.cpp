#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "event_bridge.h"

using namespace vantoro;
using namespace std::chrono_literals;

namespace {

// A stand-in for the window's event loop: a queue drained by one thread.
class FakeUiThread {
 public:
  FakeUiThread() : m_thread([this](std::stop_token stop) { loop(stop); }) {}

  void post(std::function<void()> f) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(f));
    m_cv.notify_all();
  }
  // While blocked, the "window thread" runs nothing (as during Stop(wait)).
  void block(bool on) {
    std::lock_guard lock(m_mutex);
    m_blocked = on;
    m_cv.notify_all();
  }
  PostToUiFn poster() {
    return [this](std::function<void()> f) { post(std::move(f)); };
  }

 private:
  void loop(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
      m_cv.wait(lock, stop, [&] { return !m_blocked && !m_queue.empty(); });
      if (stop.stop_requested()) return;
      auto f = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      f();
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable_any m_cv;
  std::deque<std::function<void()>> m_queue;
  bool m_blocked = false;
  std::jthread m_thread;
};

}  // namespace

TEST(UiHandOff, WorkerWaitsUntilTheWindowHasRunTheReport) {
  FakeUiThread ui;
  UiHandOff handOff(ui.poster());
  std::stop_source stop;
  std::atomic<int> seen{0};
  for (int i = 1; i <= 20; ++i) {
    handOff.runAndWait([&, i] { seen.store(i); }, stop.get_token());
    EXPECT_EQ(seen.load(), i);  // done before runAndWait returned
  }
}

TEST(UiHandOff, StopReleasesAWorkerWhileTheWindowIsBusy) {
  FakeUiThread ui;
  UiHandOff handOff(ui.poster());
  std::stop_source stop;
  std::atomic<bool> ran{false}, returned{false};
  ui.block(true);  // the window thread sits in Stop(wait)
  std::thread worker([&] {
    handOff.runAndWait([&] { ran = true; }, stop.get_token());
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  stop.request_stop();  // what Stop does first
  worker.join();
  EXPECT_TRUE(returned.load());
  ui.block(false);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ran.load());  // a report given up on is not shown late
}

TEST(SerialJobs, NestedAddsWaitForTheRunningJob) {
  SerialJobs jobs;
  std::vector<int> order;
  jobs.add([&] {
    order.push_back(1);
    // A message box's nested loop delivers the next task end meanwhile.
    jobs.add([&] { order.push_back(3); });
    order.push_back(2);
  });
  jobs.add([&] { order.push_back(4); });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(jobs.busy());
}
