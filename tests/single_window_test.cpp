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
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "app_fakes.h"
#include "error_reporting.h"
#include "local_paths.h"
#include "media_fixtures.h"
#include "single_window.h"

namespace vantoro::app::testing {
namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

using Paths = std::vector<std::string>;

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
SingleWindow::HandOff handOffFromElsewhere(const QString& socketPath, const Paths& paths) {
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
  std::vector<Paths> received;
  ASSERT_TRUE(window.listen([&](const Paths& paths) { received.push_back(paths); }));

  const QString cwd = QDir::currentPath();
  QDir::setCurrent(runtime.path());
  const struct {
    const char* name;
    Paths given;
    Paths expected;
  } cases[] = {
      {"absolute names, blanks and Chinese", {"/媒体/假日 影片.mp4", "/a/b.mkv"}, {"/媒体/假日 影片.mp4", "/a/b.mkv"}},
      {"relative to the sender's folder", {"clip.avi"}, {utf8(runtime.filePath(QStringLiteral("clip.avi")))}},
      {"a line break inside a name", {"/x/two\nlines.mp3"}, {"/x/two\nlines.mp3"}},
      {"bytes that are not UTF-8", {"/m/bad\xff\xfe.mp4"}, {"/m/bad\xff\xfe.mp4"}},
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
  EXPECT_EQ(window.handOff({"/a.mp4"}), SingleWindow::HandOff::NoWindow);
  Paths received;
  ASSERT_TRUE(window.listen([&](const Paths& paths) { received = paths; }));
  EXPECT_EQ(handOffFromElsewhere(socketPath(), {"/b.mp4"}), SingleWindow::HandOff::Taken);
  EXPECT_EQ(received, Paths{"/b.mp4"});
}

TEST_F(SingleWindowTest, BadSendersAreDroppedAndTheNextHandOffStillArrives) {
  SingleWindow window(socketPath());
  Paths received;
  ASSERT_TRUE(window.listen([&](const Paths& paths) { received = paths; }));

  QByteArray huge("VNT1");
  huge.append("\xff\xff\xff\xff", 4);  // a length far beyond any list of files
  const QByteArray wrongTag = "HELLO WORLD";
  QByteArray unterminated = encodeHandOff({"/a.mp4"});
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

  EXPECT_EQ(handOffFromElsewhere(socketPath(), {"/c.mp4"}), SingleWindow::HandOff::Taken);
  EXPECT_EQ(received, Paths{"/c.mp4"});
}

TEST_F(SingleWindowTest, AnOversizedHandOffIsRefusedWithALogLineAndLaterOnesAreStillAnswered) {
  SingleWindow window(socketPath());
  std::vector<Paths> received;
  QStringList logged;
  window.setLog([&](const QString& line) { logged << line; });
  ASSERT_TRUE(window.listen([&](const Paths& paths) { received.push_back(paths); }));

  Paths tooMany;
  for (int i = 0; i <= SingleWindow::kMaxFiles; ++i) tooMany.push_back("/f/" + std::to_string(i) + ".mp4");
  QByteArray beyondAnyList("VNT1");
  beyondAnyList.append("\x00\xe4\xe1\xc0", 4);  // 15 MB announced; the first megabyte follows
  for (int i = 0; i < 100000; ++i) beyondAnyList.append("/x/abcdef\0", 10);
  const struct {
    const char* name;
    QByteArray bytes;
    QString why;
  } cases[] = {
      {"more files than a hand-off takes", encodeHandOff(tooMany), QStringLiteral(u"文件超过 2000 个")},
      {"a name longer than a path can be", encodeHandOff({"/" + std::string(SingleWindow::kMaxPathBytes, 'a')}),
       QStringLiteral(u"其中的路径超过 4095 字节")},
      {"a length beyond any list", beyondAnyList, QStringLiteral(u"长度 15000000 字节超过上限")},
  };
  for (const auto& c : cases) {
    logged.clear();
    QLocalSocket sender;
    sender.connectToServer(socketPath());
    ASSERT_TRUE(sender.waitForConnected(5000)) << c.name;
    sender.write(c.bytes);
    EXPECT_TRUE(waitUntil([&] { return sender.state() == QLocalSocket::UnconnectedState; }, 30000)) << c.name;
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty()) << c.name;
    ASSERT_EQ(logged.size(), 1) << c.name;
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral(u"***拒绝了一次文件交接：") + c.why)) << logged[0].toStdString();
  }
  EXPECT_EQ(handOffFromElsewhere(socketPath(), {"/c.mp4"}), SingleWindow::HandOff::Taken);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], Paths{"/c.mp4"});

  // A start with more files than one hand-off takes hands them over in turns, in order.
  received.clear();
  Paths many;
  for (int i = 0; i < 2 * SingleWindow::kMaxFiles + 10; ++i) many.push_back("/m/" + std::to_string(i) + ".mp4");
  EXPECT_EQ(handOffFromElsewhere(socketPath(), many), SingleWindow::HandOff::Taken);
  ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
  Paths joined;
  for (const Paths& turn : received) joined.insert(joined.end(), turn.begin(), turn.end());
  EXPECT_EQ(joined, many);
}

TEST_F(SingleWindowTest, ASocketPathThatIsAFolderLetsNoSecondWindowStart) {
  ASSERT_TRUE(QDir().mkpath(socketPath()));
  {
    SingleWindow first(socketPath());
    ASSERT_EQ(first.handOff({}), SingleWindow::HandOff::NoWindow);
    EXPECT_FALSE(first.listen([](const Paths&) {}));
    // The first window runs without its socket; a second start must not become another one.
    EXPECT_EQ(handOffFromElsewhere(socketPath(), {"/b.mp4"}), SingleWindow::HandOff::Unreachable);
  }
  // Once the first window has ended, the next start is the window.
  EXPECT_EQ(handOffFromElsewhere(socketPath(), {"/b.mp4"}), SingleWindow::HandOff::NoWindow);
  EXPECT_TRUE(QFileInfo(socketPath()).isDir());  // never removed: it is not ours
}

// ---------------------------------------------------------------- between processes

// The first start in a process of its own: the same steps as the program's
// entry, with windows on fake desktop services. It prints the number of rows
// whenever it changes.
int runWindowChild(const QStringList& files) {
  Program program;
  SingleWindow single(SingleWindow::defaultSocketPath());
  if (single.handOff(localPaths(files)) != SingleWindow::HandOff::NoWindow) return 3;
  TForm1* window = nullptr;
  // As the program does, a window that cannot listen stays the window.
  const bool listening = single.listen([&window](const Paths& paths) {
    if (window) window->filesHandedOver(paths);
  });
  program.start();
  window = &program.form1();
  const auto report = [window] {
    // The last row's input as bytes: a name that is not UTF-8 must arrive as it is.
    const int rows = window->jobs().count();
    std::printf("rows %d\nlast %s\n", rows,
                QByteArray::fromStdString(window->jobs().row(rows - 1)[kColInput]).toHex().constData());
    std::fflush(stdout);
  };
  QObject::connect(&window->jobs(), &QAbstractItemModel::rowsInserted, window, report);
  window->show();
  std::printf(listening ? "listening\n" : "alone\n");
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

  void startWindowChild(const QString& file, const QByteArray& ready = "listening") {
    childOutput.clear();
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window-child"), file});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(waitForChildLine(ready)) << childOutput.data();
  }
  bool waitForChildLine(const QByteArray& line) {
    return waitUntil([&] {
      child.waitForReadyRead(20);
      childOutput += child.readAllStandardOutput();
      return childOutput.split('\n').contains(line) || child.state() == QProcess::NotRunning;
    }, 60000) && childOutput.split('\n').contains(line);
  }
  // `vantoro FILE` as a user types it; the exit code, -1 when it never ended.
  int runProgram(const QString& file, qint64* elapsedMs, QByteArray* said = nullptr) {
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
    if (said) *said = second.readAllStandardError();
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

TEST_F(BetweenProcesses, ANameThatIsNotUtf8IsHandedOverByItsBytes) {
  const std::string name = utf8(media.path()) + "/bad\xff\xfename.mp4";
  ASSERT_TRUE(std::filesystem::copy_file(utf8(clips["a.mp4"]), name));
  const RemovedAtEnd removed{{name}};
  startWindowChild(clips["a.mp4"]);
  ASSERT_TRUE(waitForChildLine("rows 1")) << childOutput.data();

  // The shell puts the bytes on the command line as they are.
  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%s/bad\\377\\376name.mp4' \"$1\")\""),
                QStringLiteral(VANTORO_PROGRAM), media.path()});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().data();
  EXPECT_TRUE(waitForChildLine("rows 2")) << childOutput.data();
  EXPECT_TRUE(waitForChildLine("last " + QByteArray::fromStdString(name).toHex())) << childOutput.data();
}

TEST_F(BetweenProcesses, WhenTheSocketPlaceIsTakenByAFolderASecondStartSaysSoAndEnds) {
  ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("vantoro.socket"))));
  startWindowChild(clips["a.mp4"], "alone");
  ASSERT_TRUE(waitForChildLine("rows 1")) << childOutput.data();

  // Not a second window beside the first: it would share the saved list.
  qint64 elapsedMs = 0;
  QByteArray said;
  EXPECT_EQ(runProgram(clips["b.mp4"], &elapsedMs, &said), 1);
  EXPECT_TRUE(QString::fromUtf8(said).contains(QStringLiteral(u"不是套接字"))) << said.data();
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
