#pragma once
// One window per user. The first start listens on a local socket only its
// user can reach; a later start hands its files to that window and ends.
//
// Order in a start: handOff() (before any window exists), then, when no
// window took the files, listen() once the application object exists. A lock
// file beside the socket, held from handOff() for as long as the window runs,
// decides which start is the window: two starts at the same moment never both
// become windows, nor does a start that cannot reach the socket of the window
// that runs (both would share one saved list).
//
// Files travel as the system's bytes (see local_paths.h), so a name that is
// not UTF-8 arrives as it was given.

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace vantoro::app {

class SingleWindow {
 public:
  enum class HandOff {
    Taken,          // a running window took the files; this start ends
    NoWindow,       // none runs (or only a socket left by a killed one): become the window
    NotResponding,  // a window runs but did not answer; nothing was handed over
    Unreachable,    // a window runs, but what lies at the socket's place is no socket
  };
  using Receiver = std::function<void(const std::vector<std::string>& paths)>;
  using Log = std::function<void(const QString& line)>;

  // Limits of one hand-off. A start with more files hands them over in turns.
  static constexpr int kMaxFiles = 2000;
  static constexpr int kMaxPathBytes = 4095;  // PATH_MAX less the terminating zero

  // `socketPath`: where the socket lives, in a folder only this user can enter.
  explicit SingleWindow(QString socketPath);
  ~SingleWindow();
  SingleWindow(const SingleWindow&) = delete;
  SingleWindow& operator=(const SingleWindow&) = delete;

  // The user's socket: in the user's runtime folder (XDG_RUNTIME_DIR).
  static QString defaultSocketPath();

  // Where refused hand-offs and names too long to hand over are told.
  void setLog(Log log) { m_log = std::move(log); }

  // Gives the paths, made absolute against the current folder, to the window
  // that runs; an empty list only brings that window to the front. Waits at
  // most `answerMs` for each answer. A path longer than any the system opens
  // is left out, with a log line.
  HandOff handOff(const std::vector<std::string>& paths, int answerMs = 3000);

  // Makes this process the window later starts hand their files to; the
  // receiver gets each hand-off on this thread, after the sender has its
  // answer. A socket left by a window that ended without removing it is
  // taken over. False when another window holds the lock or the socket cannot
  // be made; this process stays the window all the same while it holds the
  // lock, and later starts say that they cannot reach it.
  bool listen(Receiver receiver);

  const QString& socketPath() const { return m_socketPath; }

 private:
  bool takeLock();
  void acceptConnections();
  void log(const QString& line) const;

  QString m_socketPath;
  QLockFile m_lock;
  Receiver m_receiver;
  Log m_log;
  std::unique_ptr<QLocalServer> m_server;
};

// The bytes a hand-off sends: a tag, the length, and the paths as they are,
// each ended by a zero byte. Exposed for tests.
QByteArray encodeHandOff(const std::vector<std::string>& absolutePaths);

// Reads one hand-off as its bytes arrive. Each piece costs its own length
// only, and a hand-off beyond the limits is refused as soon as that shows.
class HandOffReader {
 public:
  enum class State { Incomplete, Complete, Refused };
  State feed(const char* data, qsizetype size);
  State state() const { return m_state; }
  // Once Complete: the paths; once Refused: why, for the log.
  std::vector<std::string> takePaths() { return std::move(m_paths); }
  const QString& refusal() const { return m_refusal; }

 private:
  State refuse(QString why);

  State m_state = State::Incomplete;
  QByteArray m_header;
  quint32 m_left = 0;  // payload bytes still to come, once the header is in
  std::string m_current;
  std::vector<std::string> m_paths;
  QString m_refusal;
};

}  // namespace vantoro::app
