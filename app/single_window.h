#pragma once
// One window per user. The first start listens on a local socket only its
// user can reach; a later start hands its files to that window and ends.
//
// Order in a start: handOff() (before any window exists), then, when no
// window took the files, listen() once the application object exists. A
// lock file makes the two steps one, so two starts at the same moment never
// both become windows.

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace vantoro::app {

class SingleWindow {
 public:
  enum class HandOff {
    Taken,          // a running window took the files; this start ends
    NoWindow,       // none runs (or only a socket left by a killed one): become the window
    NotResponding,  // a window runs but did not answer; nothing was handed over
  };
  using Receiver = std::function<void(const QStringList& paths)>;

  // `socketPath`: where the socket lives, in a folder only this user can enter.
  explicit SingleWindow(QString socketPath);
  ~SingleWindow();
  SingleWindow(const SingleWindow&) = delete;
  SingleWindow& operator=(const SingleWindow&) = delete;

  // The user's socket: in the user's runtime folder (XDG_RUNTIME_DIR).
  static QString defaultSocketPath();

  // Gives the paths, made absolute against the current folder, to the window
  // that runs; an empty list only brings that window to the front. Waits at
  // most `answerMs` for its answer.
  HandOff handOff(const QStringList& paths, int answerMs = 3000);

  // Makes this process the window later starts hand their files to; the
  // receiver gets each hand-off on this thread, after the sender has its
  // answer. A socket left by a window that ended without removing it is
  // taken over. False when the socket cannot be made at all.
  bool listen(Receiver receiver);

  const QString& socketPath() const { return m_socketPath; }

 private:
  void acceptConnections();

  QString m_socketPath;
  QLockFile m_lock;
  Receiver m_receiver;
  std::unique_ptr<QLocalServer> m_server;
};

// The bytes a hand-off sends: a tag, the length, and the paths in UTF-8, each
// ended by a zero byte. Exposed for tests.
QByteArray encodeHandOff(const QStringList& absolutePaths);

}  // namespace vantoro::app
