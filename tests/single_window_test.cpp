// One window per user: the socket hand-off in one process, and then between
// real processes, the second of which is the installed-style `vantoro` itself.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "app_fakes.h"
#include "error_reporting.h"
#include "media_fixtures.h"
#include "single_window.h"

namespace vantoro::app::testing {
namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// A socket file nobody listens on, as a killed window leaves it.
void leaveStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  ASSERT_LT(static_cast<size_t>(name.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(path));
}

// A hand-off from another thread, as another process would make it, while
// this thread's event loop serves the window's side.
SingleWindow::HandOff handOffFromElsewhere(const QString& socketPath, const QStringList& paths) {
  SingleWindow::HandOff result = SingleWindow::HandOff::NotResponding;
  std::atomic<bool> finished{false};
  std::thread sender([&] {
    SingleWindow other(socketPath);
    result = other.handOff(paths);
    finished = true;
  });
  waitUntil([&] { return finished.load(); }, 30000);
  sender.join();
  QCoreApplication::processEvents();  // the receiver runs just after the answer
  return result;
}

class SingleWindowTest : public ::testing::Test {
 protected:
  QString socketPath() const { return runtime.filePath(QStringLiteral("vantoro.socket")); }
  QTemporaryDir runtime;
};

TEST_F(SingleWindowTest, FilesReachTheWindowIntactAndAbsolute) {
  SingleWindow window(socketPath());
  ASSERT_EQ(window.handOff({}), SingleWindow::HandOff::NoWindow);
  std::vector<QStringList> received;
  ASSERT_TRUE(window.listen([&](const QStringList& paths) { received.push_back(paths); }));

  const QString cwd = QDir::currentPath();
  QDir::setCurrent(runtime.path());
  const struct {
    const char* name;
    QStringList given;
    QStringList expected;
  } cases[] = {
      {"absolute names, blanks and Chinese", {QStringLiteral(u"/媒体/假日 影片.mp4"), QStringLiteral("/a/b.mkv")},
       {QStringLiteral(u"/媒体/假日 影片.mp4"), QStringLiteral("/a/b.mkv")}},
      {"relative to the sender's folder", {QStringLiteral("clip.avi")}, {runtime.filePath(QStringLiteral("clip.avi"))}},
      {"a line break inside a name", {QStringLiteral("/x/two\nlines.mp3")}, {QStringLiteral("/x/two\nlines.mp3")}},
      {"nothing: only to the front", {}, {}},
  };
  for (const auto& c : cases) {
    received.clear();
    EXPECT_EQ(handOffFromElsewhere(socketPath(), c.given), SingleWindow::HandOff::Taken) << c.name;
    ASSERT_EQ(received.size(), 1u) << c.name;
    EXPECT_EQ(received[0], c.expected) << c.name;
  }
  QDir::setCurrent(cwd);
}

TEST_F(SingleWindowTest, ASocketLeftByAKilledWindowIsTakenOver) {
  leaveStaleSocket(socketPath());
  SingleWindow window(socketPath());
  EXPECT_EQ(window.handOff({QStringLiteral("/a.mp4")}), SingleWindow::HandOff::NoWindow);
  QStringList received;
  ASSERT_TRUE(window.listen([&](const QStringList& paths) { received = paths; }));
  EXPECT_EQ(handOffFromElsewhere(socketPath(), {QStringLiteral("/b.mp4")}), SingleWindow::HandOff::Taken);
  EXPECT_EQ(received, QStringList{QStringLiteral("/b.mp4")});
}

TEST_F(SingleWindowTest, BadSendersAreDroppedAndTheNextHandOffStillArrives) {
  SingleWindow window(socketPath());
  QStringList received;
  ASSERT_TRUE(window.listen([&](const QStringList& paths) { received = paths; }));

  QByteArray huge("VNT1");
  huge.append("\xff\xff\xff\xff", 4);  // a length far beyond any list of files
  const QByteArray wrongTag = "HELLO WORLD";
  QByteArray unterminated = encodeHandOff({QStringLiteral("/a.mp4")});
  unterminated.chop(1);
  unterminated[7] = static_cast<char>(unterminated[7] - 1);  // a length that leaves the last name open
  for (const QByteArray& bytes : {huge, wrongTag, unterminated}) {
    QLocalSocket bad;
    bad.connectToServer(socketPath());
    ASSERT_TRUE(bad.waitForConnected(5000));
    bad.write(bytes);
    bad.flush();
    EXPECT_TRUE(waitUntil([&] { return bad.state() == QLocalSocket::UnconnectedState; }, 30000)) << bytes.toHex().left(16).data();
  }
  // A sender that connects and stays silent does not hold up the others.
  QLocalSocket silent;
  silent.connectToServer(socketPath());
  ASSERT_TRUE(silent.waitForConnected(5000));

  EXPECT_EQ(handOffFromElsewhere(socketPath(), {QStringLiteral("/c.mp4")}), SingleWindow::HandOff::Taken);
  EXPECT_EQ(received, QStringList{QStringLiteral("/c.mp4")});
}

// ---------------------------------------------------------------- between processes

// The first start in a process of its own: the same steps as the program's
// entry, with windows on fake desktop services. It prints the number of rows
// whenever it changes.
int runWindowChild(const QStringList& files) {
  Program program;
  SingleWindow single(SingleWindow::defaultSocketPath());
  if (single.handOff(files) != SingleWindow::HandOff::NoWindow) return 3;
  TForm1* window = nullptr;
  if (!single.listen([&window](const QStringList& paths) {
        if (window) window->filesHandedOver(paths);
      }))
    return 4;
  program.start();
  window = &program.form1();
  const auto report = [window] {
    std::printf("rows %d\n", window->jobs().count());
    std::fflush(stdout);
  };
  QObject::connect(window->lvFiles->model(), &QAbstractItemModel::rowsInserted, window, report);
  window->show();
  std::printf("listening\n");
  std::fflush(stdout);
  window->addPaths(files);
  return QCoreApplication::exec();
}

class BetweenProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    testmedia::ClipSpec clipSpec;
    clipSpec.seconds = 0.5;
    clipSpec.width = 160;
    clipSpec.height = 120;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}) {
      const QString path = media.filePath(QString::fromLatin1(name));
      ASSERT_EQ(testmedia::makeClip(utf8(path), clipSpec), "");
      clips[name] = path;
    }
  }
  void TearDown() override {
    if (child.state() != QProcess::NotRunning) {
      child.kill();
      child.waitForFinished(10000);
    }
  }

  void startWindowChild(const QString& file) {
    childOutput.clear();
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window-child"), file});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(waitForChildLine("listening"));
  }
  bool waitForChildLine(const QByteArray& line) {
    return waitUntil([&] {
      child.waitForReadyRead(20);
      childOutput += child.readAllStandardOutput();
      return childOutput.split('\n').contains(line) || child.state() == QProcess::NotRunning;
    }, 60000) && childOutput.split('\n').contains(line);
  }
  // `vantoro FILE` as a user types it; the exit code, -1 when it never ended.
  int runProgram(const QString& file, qint64* elapsedMs) {
    QProcess second;
    second.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    second.start(QStringLiteral(VANTORO_PROGRAM), {file});
    if (!second.waitForStarted(10000)) return -1;
    // The window child answers from its event loop, which runs meanwhile in its own process.
    if (!second.waitForFinished(30000)) {
      second.kill();
      second.waitForFinished(5000);
      return -1;
    }
    *elapsedMs = clock.elapsed();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  QTemporaryDir runtime, home, media;
  QProcessEnvironment environment;
  std::map<std::string, QString> clips;
  QProcess child;
  QByteArray childOutput;
};

TEST_F(BetweenProcesses, ASecondStartHandsItsFileToTheFirstWindowAndEnds) {
  startWindowChild(clips["a.mp4"]);
  ASSERT_TRUE(waitForChildLine("rows 1")) << childOutput.data();

  qint64 elapsedMs = 0;
  EXPECT_EQ(runProgram(clips["b.mp4"], &elapsedMs), 0);
  RecordProperty("second_start_ms", static_cast<int>(elapsedMs));
  std::printf("second start ended after %lld ms\n", static_cast<long long>(elapsedMs));
  EXPECT_TRUE(waitForChildLine("rows 2")) << childOutput.data();
  EXPECT_EQ(child.state(), QProcess::Running);
}

TEST_F(BetweenProcesses, AfterTheWindowIsKilledTheNextStartBecomesTheWindow) {
  startWindowChild(clips["a.mp4"]);
  ASSERT_TRUE(waitForChildLine("rows 1")) << childOutput.data();
  child.kill();  // SIGKILL: no chance to remove the socket
  ASSERT_TRUE(child.waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(runtime.filePath(QStringLiteral("vantoro.socket"))));

  startWindowChild(clips["c.mp4"]);
  ASSERT_TRUE(waitForChildLine("rows 1")) << childOutput.data();
  qint64 elapsedMs = 0;
  EXPECT_EQ(runProgram(clips["d.mp4"], &elapsedMs), 0);
  EXPECT_TRUE(waitForChildLine("rows 2")) << childOutput.data();
}

}  // namespace
}  // namespace vantoro::app::testing

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc >= 2 && std::strcmp(argv[1], "--window-child") == 0) {
    vantoro::app::VantoroApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return vantoro::app::testing::runWindowChild(QCoreApplication::arguments().mid(2));
  }
  ::testing::InitGoogleTest(&argc, argv);
  vantoro::app::VantoroApplication app(argc, argv);
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  return RUN_ALL_TESTS();
}
