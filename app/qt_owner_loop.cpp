#include "qt_owner_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace vantoro::app {

void QtOwnerLoop::post(std::function<void()> work) {
  // Any thread. A call queued to an object that is gone by then is dropped.
  QMetaObject::invokeMethod(
      this,
      [this, work = std::move(work)] {
        work();
        endFinishedWaits();
      },
      Qt::QueuedConnection);
}

void QtOwnerLoop::endFinishedWaits() {
  // An outer wait whose condition came true inside an inner one ends as soon
  // as the inner one has returned.
  for (const Wait& wait : m_waits)
    if (*wait.done && (*wait.done)()) wait.loop->quit();
}

bool QtOwnerLoop::runUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto finished = [&done] { return done && done(); };
  if (finished()) return true;
  if (timeoutMs == 0) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return finished();
  }
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);  // a wait of a second lasts a second, not 5 % less
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (timeoutMs > 0) deadline.start(timeoutMs);
  m_waits.push_back({&loop, &done});
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  m_waits.pop_back();
  return finished();
}

}  // namespace vantoro::app
