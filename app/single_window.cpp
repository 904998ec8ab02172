#include "single_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstring>

#include "local_paths.h"

namespace vantoro::app {

namespace {

constexpr char kTag[4] = {'V', 'N', 'T', '1'};
constexpr qsizetype kHeaderBytes = 8;  // tag and payload length
// Every file of a hand-off at its longest, each with its zero byte.
constexpr quint32 kMaxPayloadBytes = quint32(SingleWindow::kMaxFiles) * (SingleWindow::kMaxPathBytes + 1);
constexpr char kAnswer = 'A';
// A sender that connects and never finishes is dropped after this long.
constexpr int kIdleConnectionMs = 10000;
// How long a start waits for a window that holds the lock to listen.
constexpr int kStartingWindowMs = 5000;
constexpr int kRetryMs = 50;
constexpr int kConnectMs = 1000;
constexpr qint64 kReadBufferBytes = 64 * 1024;

// True when a socket, or nothing, lies at `path`: something else there (a
// folder, a file) keeps any window from listening.
bool socketOrNothingAt(const QString& path) {
#ifdef _WIN32
  (void)path;
  return true;  // named pipes have no file
#else
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
  return S_ISSOCK(st.st_mode);
#endif
}

enum class Sent { Taken, NobodyListens, ConnectTimeout, ClosedUnanswered, NoAnswerInTime };

// One hand-off on a connection of its own.
Sent sendOne(const QString& socketPath, const std::vector<std::string>& absolutePaths, int answerMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kConnectMs)) {
    // Refused or absent: nobody listens, also when a killed window left its
    // socket file behind. A timeout means a window whose queue is full.
    return socket.error() == QLocalSocket::SocketTimeoutError ? Sent::ConnectTimeout : Sent::NobodyListens;
  }
  socket.write(encodeHandOff(absolutePaths));

  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::max<qint64>(0, answerMs - clock.elapsed()); };
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(static_cast<int>(left()))) {
  }
  while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
         socket.waitForReadyRead(static_cast<int>(left()))) {
  }
  if (socket.bytesAvailable() >= 1 && socket.read(1) == QByteArray(1, kAnswer)) return Sent::Taken;
  return socket.state() == QLocalSocket::ConnectedState ? Sent::NoAnswerInTime : Sent::ClosedUnanswered;
}

}  // namespace

// ---------------------------------------------------------------- the bytes

QByteArray encodeHandOff(const std::vector<std::string>& absolutePaths) {
  QByteArray payload;
  for (const std::string& path : absolutePaths) {
    payload.append(path.data(), static_cast<qsizetype>(path.size()));
    payload.append('\0');
  }
  QByteArray frame(kTag, 4);
  char length[4];
  qToBigEndian<quint32>(static_cast<quint32>(payload.size()), length);
  frame.append(length, 4);
  return frame + payload;
}

HandOffReader::State HandOffReader::refuse(QString why) {
  m_refusal = std::move(why);
  m_paths.clear();
  m_current.clear();
  return m_state = State::Refused;
}

HandOffReader::State HandOffReader::feed(const char* data, qsizetype size) {
  if (m_state != State::Incomplete) {
    return size > 0 && m_state == State::Complete ? refuse(QStringLiteral(u"内容比标明的长度更长")) : m_state;
  }
  qsizetype at = 0;
  while (m_header.size() < kHeaderBytes && at < size) {
    m_header.append(data[at++]);
    const qsizetype n = m_header.size();
    if (n <= 4 && m_header[n - 1] != kTag[n - 1]) return refuse(QStringLiteral(u"不是文件交接的格式"));
    if (n == kHeaderBytes) {
      m_left = qFromBigEndian<quint32>(m_header.constData() + 4);
      if (m_left > kMaxPayloadBytes)
        return refuse(QStringLiteral(u"长度 %1 字节超过上限 %2 字节").arg(m_left).arg(kMaxPayloadBytes));
    }
  }
  if (m_header.size() < kHeaderBytes) return m_state;
  while (at < size && m_left > 0) {
    const qsizetype span = std::min<qsizetype>(size - at, static_cast<qsizetype>(m_left));
    const auto* zero = static_cast<const char*>(std::memchr(data + at, '\0', static_cast<size_t>(span)));
    const qsizetype nameBytes = zero ? zero - (data + at) : span;
    if (m_current.size() + static_cast<size_t>(nameBytes) > static_cast<size_t>(SingleWindow::kMaxPathBytes))
      return refuse(QStringLiteral(u"其中的路径超过 %1 字节").arg(SingleWindow::kMaxPathBytes));
    m_current.append(data + at, static_cast<size_t>(nameBytes));
    const qsizetype used = nameBytes + (zero ? 1 : 0);
    at += used;
    m_left -= static_cast<quint32>(used);
    if (zero) {
      if (m_paths.size() >= static_cast<size_t>(SingleWindow::kMaxFiles))
        return refuse(QStringLiteral(u"文件超过 %1 个").arg(SingleWindow::kMaxFiles));
      m_paths.push_back(std::exchange(m_current, {}));
    }
  }
  if (at < size) return refuse(QStringLiteral(u"内容比标明的长度更长"));
  if (m_left == 0) {
    if (!m_current.empty()) return refuse(QStringLiteral(u"最后一个路径没有结束"));
    m_state = State::Complete;
  }
  return m_state;
}

// ---------------------------------------------------------------- both sides

SingleWindow::SingleWindow(QString socketPath)
    : m_socketPath(std::move(socketPath)), m_lock(m_socketPath + QStringLiteral(".lock")) {
  // Only a lock whose process has ended is left over, however old it is.
  m_lock.setStaleLockTime(0);
}

SingleWindow::~SingleWindow() {
  if (m_server) m_server->close();  // removes the socket file; the lock goes after it
}

QString SingleWindow::defaultSocketPath() {
#ifdef _WIN32
  return QStringLiteral("vantoro-") + qEnvironmentVariable("USERNAME");
#else
  // Qt checks that this folder belongs to the user and is closed to others.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("vantoro.socket"));
#endif
}

void SingleWindow::log(const QString& line) const {
  if (m_log) m_log(line);
}

bool SingleWindow::takeLock() { return m_lock.isLocked() || m_lock.tryLock(0); }

// ---------------------------------------------------------------- a later start

SingleWindow::HandOff SingleWindow::handOff(const std::vector<std::string>& paths, int answerMs) {
  if (m_socketPath.isEmpty()) return HandOff::NoWindow;
  std::vector<std::vector<std::string>> turns(1);
  for (const std::string& given : paths) {
    std::string path = absolutePath(given);
    if (path.size() > static_cast<size_t>(kMaxPathBytes)) {
      log(QStringLiteral(u"路径太长，没有交给窗口：") + pathForMessage(shownPath(path)));
      continue;
    }
    if (turns.back().size() == static_cast<size_t>(kMaxFiles)) turns.emplace_back();
    turns.back().push_back(std::move(path));
  }

  QElapsedTimer waited;
  waited.start();
  while (true) {
    // Whoever holds the lock is the window; with it, this start becomes the window.
    if (takeLock()) return HandOff::NoWindow;
    const bool lockUsable = m_lock.error() != QLockFile::PermissionError && m_lock.error() != QLockFile::UnknownError;
    const Sent first = sendOne(m_socketPath, turns.front(), answerMs);
    switch (first) {
      case Sent::Taken:
        for (size_t i = 1; i < turns.size(); ++i) {
          if (sendOne(m_socketPath, turns[i], answerMs) != Sent::Taken) return HandOff::NotResponding;
        }
        return HandOff::Taken;
      case Sent::ConnectTimeout:  // a window whose queue of connections is full
      case Sent::NoAnswerInTime: return HandOff::NotResponding;
      case Sent::NobodyListens:
      case Sent::ClosedUnanswered: break;
    }
    // Where no lock can be made, the socket alone decides, as it must.
    if (!lockUsable) return HandOff::NoWindow;
    // The window holds the lock: it is on its way to listening, or it ended
    // just now (its lock goes with it), or it cannot listen at all.
    if (!socketOrNothingAt(m_socketPath)) return HandOff::Unreachable;
    if (waited.elapsed() > kStartingWindowMs) return HandOff::NotResponding;
    QThread::msleep(kRetryMs);
  }
}

// ---------------------------------------------------------------- the window

bool SingleWindow::listen(Receiver receiver) {
  m_receiver = std::move(receiver);
  if (m_socketPath.isEmpty()) return false;
  const bool locked = takeLock();
  // Another process is the window.
  if (!locked && m_lock.error() != QLockFile::PermissionError && m_lock.error() != QLockFile::UnknownError)
    return false;
  m_server = std::make_unique<QLocalServer>();
#ifdef _WIN32
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
  // Elsewhere the folder is closed to others already. (With options set, Qt
  // would bind beside and rename over the path, also over a live socket.)
  QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] { acceptConnections(); });
  bool listening = m_server->listen(m_socketPath);
  if (!listening && locked && m_server->serverError() == QAbstractSocket::AddressInUseError &&
      socketOrNothingAt(m_socketPath)) {
    // Under the lock: the socket file is one a killed window left.
    QLocalServer::removeServer(m_socketPath);
    listening = m_server->listen(m_socketPath);
  }
  if (!listening) m_server.reset();
  return listening;
}

void SingleWindow::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    // What has arrived so far is read as it comes; Qt keeps no more than this in between.
    socket->setReadBufferSize(kReadBufferBytes);
    auto reader = std::make_shared<HandOffReader>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kIdleConnectionMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    const auto read = [this, socket, reader] {
      if (reader->state() != HandOffReader::State::Incomplete) return;
      char chunk[16 * 1024];
      qint64 got = 0;
      while (reader->state() == HandOffReader::State::Incomplete && (got = socket->read(chunk, sizeof chunk)) > 0)
        reader->feed(chunk, got);
      // Bytes after the announced length make it a bad hand-off.
      if (reader->state() == HandOffReader::State::Complete && (got = socket->read(chunk, sizeof chunk)) > 0)
        reader->feed(chunk, got);
      switch (reader->state()) {
        case HandOffReader::State::Incomplete: return;
        case HandOffReader::State::Refused:
          log(QStringLiteral(u"***拒绝了一次文件交接：") + reader->refusal());
          socket->abort();
          socket->deleteLater();
          return;
        case HandOffReader::State::Complete: {
          socket->write(&kAnswer, 1);
          socket->flush();
          socket->disconnectFromServer();
          // The sender is answered before the window starts adding, which
          // may take long.
          QTimer::singleShot(0, m_server.get(), [this, paths = reader->takePaths()] {
            if (m_receiver) m_receiver(paths);
          });
          return;
        }
      }
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
    if (socket->bytesAvailable() > 0) read();
  }
}

}  // namespace vantoro::app
