#include "single_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vantoro::app {

namespace {

constexpr char kTag[4] = {'V', 'N', 'T', '1'};
constexpr qsizetype kHeaderBytes = 8;  // tag and payload length
constexpr quint32 kMaxPayloadBytes = 16 * 1024 * 1024;
constexpr char kAnswer = 'A';
// A sender that connects and never finishes is dropped after this long.
constexpr int kIdleConnectionMs = 10000;
constexpr int kLockWaitMs = 5000;
constexpr int kConnectMs = 1000;

enum class Frame { Incomplete, Complete, Bad };

// Takes one hand-off out of the bytes received so far.
Frame takeFrame(const QByteArray& buffer, QStringList& paths) {
  if (std::memcmp(buffer.constData(), kTag, static_cast<size_t>(std::min<qsizetype>(buffer.size(), 4))) != 0)
    return Frame::Bad;
  if (buffer.size() < kHeaderBytes) return Frame::Incomplete;
  const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
  if (length > kMaxPayloadBytes) return Frame::Bad;
  if (buffer.size() < kHeaderBytes + static_cast<qsizetype>(length)) return Frame::Incomplete;
  if (buffer.size() > kHeaderBytes + static_cast<qsizetype>(length)) return Frame::Bad;
  const QByteArray payload = buffer.mid(kHeaderBytes);
  if (!payload.isEmpty() && !payload.endsWith('\0')) return Frame::Bad;
  qsizetype start = 0;
  while (start < payload.size()) {
    const qsizetype end = payload.indexOf('\0', start);
    paths << QString::fromUtf8(payload.constData() + start, end - start);
    start = end + 1;
  }
  return Frame::Complete;
}

}  // namespace

QByteArray encodeHandOff(const QStringList& absolutePaths) {
  QByteArray payload;
  for (const QString& path : absolutePaths) payload += path.toUtf8() + '\0';
  QByteArray frame(kTag, 4);
  char length[4];
  qToBigEndian<quint32>(static_cast<quint32>(payload.size()), length);
  frame.append(length, 4);
  return frame + payload;
}

SingleWindow::SingleWindow(QString socketPath)
    : m_socketPath(std::move(socketPath)), m_lock(m_socketPath + QStringLiteral(".lock")) {}

SingleWindow::~SingleWindow() {
  if (m_server) m_server->close();  // removes the socket file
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

SingleWindow::HandOff SingleWindow::handOff(const QStringList& paths, int answerMs) {
  if (m_socketPath.isEmpty()) return HandOff::NoWindow;
  // Held until listen(): a start that arrives meanwhile waits here and then
  // finds this one listening. Never waited for without end.
  if (!m_lock.isLocked()) m_lock.tryLock(kLockWaitMs);

  QLocalSocket socket;
  socket.connectToServer(m_socketPath);
  if (!socket.waitForConnected(kConnectMs)) {
    // Refused or absent: nobody listens, also when a killed window left its
    // socket file behind. A timeout means a window whose queue is full.
    return socket.error() == QLocalSocket::SocketTimeoutError ? HandOff::NotResponding : HandOff::NoWindow;
  }
  QStringList absolute;
  for (const QString& path : paths) absolute << QDir::current().absoluteFilePath(path);
  socket.write(encodeHandOff(absolute));

  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::max<qint64>(0, answerMs - clock.elapsed()); };
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(static_cast<int>(left()))) {
  }
  while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
         socket.waitForReadyRead(static_cast<int>(left()))) {
  }
  if (socket.bytesAvailable() >= 1 && socket.read(1) == QByteArray(1, kAnswer)) return HandOff::Taken;
  // Closed without an answer: the window ended meanwhile, so this start
  // becomes the window. Still open: it is alive but did not answer in time.
  return socket.state() == QLocalSocket::ConnectedState ? HandOff::NotResponding : HandOff::NoWindow;
}

bool SingleWindow::listen(Receiver receiver) {
  m_receiver = std::move(receiver);
  if (m_socketPath.isEmpty()) return false;
  if (!m_lock.isLocked()) m_lock.tryLock(kLockWaitMs);
  m_server = std::make_unique<QLocalServer>();
#ifdef _WIN32
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
  // Elsewhere the folder is closed to others already. (With options set, Qt
  // would bind beside and rename over the path, also over a live socket.)
  QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] { acceptConnections(); });
  bool listening = m_server->listen(m_socketPath);
  if (!listening && m_server->serverError() == QAbstractSocket::AddressInUseError) {
    // Under the lock, and nobody answered handOff(): the file is left over.
    QLocalServer::removeServer(m_socketPath);
    listening = m_server->listen(m_socketPath);
  }
  if (m_lock.isLocked()) m_lock.unlock();
  if (!listening) m_server.reset();
  return listening;
}

void SingleWindow::acceptConnections() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kIdleConnectionMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    const auto read = [this, socket, received] {
      if (socket->property("vantoroDone").toBool()) return;
      received->append(socket->readAll());
      QStringList paths;
      switch (takeFrame(*received, paths)) {
        case Frame::Incomplete: return;
        case Frame::Bad:
          socket->setProperty("vantoroDone", true);
          socket->abort();
          socket->deleteLater();
          return;
        case Frame::Complete:
          socket->setProperty("vantoroDone", true);
          socket->write(&kAnswer, 1);
          socket->flush();
          socket->disconnectFromServer();
          // The sender is answered before the window starts adding, which
          // may take long.
          QTimer::singleShot(0, m_server.get(), [this, paths] {
            if (m_receiver) m_receiver(paths);
          });
          return;
      }
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
    if (socket->bytesAvailable() > 0) read();
  }
}

}  // namespace vantoro::app
