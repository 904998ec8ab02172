/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls on the Qt event loop. The handler writes the signal
 * number as one byte into a non-blocking pipe. A QSocketNotifier on the read end calls readPipe(),
 * which hands each byte to the callback. The pipe and the replaced handlers are globals, so one
 * object works at a time, and the destructor restores the earlier handlers. On Windows the class
 * does nothing.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace vantoro::app {

#ifndef _WIN32

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> g_previous{};

void onSignal(int signal) {
  // Only what is safe in a signal handler: one byte into the pipe.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignalFn, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignalFn)) {
  // If the pipe cannot be made, no handler is installed and g_pipe stays -1, which the destructor
  // checks.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupted, instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationSignals::~TerminationSignals() {
  if (g_pipe[0] < 0) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  delete m_notifier;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readPipe() {
  unsigned char byte = 0;
  // Reads until the emptied non-blocking pipe makes read() fail, so signals that arrived together
  // are each delivered.
  while (::read(g_pipe[0], &byte, 1) == 1)
    if (m_onSignal) m_onSignal(byte);
}

#else

// Windows ends a program through its window (WM_CLOSE, WM_ENDSESSION), which
// closes it the usual way.
TerminationSignals::TerminationSignals(std::function<void(int)> onSignalFn, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignalFn)) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::readPipe() {}

#endif

}  // namespace vantoro::app
