#pragma once
// Requests to end the program from outside the window (kill, a closed
// terminal, Ctrl+C in the terminal that started it) end it as closing the
// window does: a running batch is stopped, its temporary files go, and the
// settings stay whole. The signal only writes to a pipe; the window's thread
// reads it in its event loop and does the work there.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vantoro::app {

class TerminationSignals : public QObject {
 public:
  // Window thread. `onSignal` runs on the window's thread with the signal's
  // number. One watcher at a time; the previous handlers come back when it
  // goes.
  explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void readPipe();

  std::function<void(int)> m_onSignal;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace vantoro::app
