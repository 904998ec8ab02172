// The notification at the end of a batch, on a session bus of the test's own
// with a notification service the test plays: what the call carries, the
// action that opens the folder, and a bus without any service.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

#include "desktop_notification.h"

using namespace vantoro::app;

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// A notification service as a desktop runs one: it takes Notify calls and
// answers each with a new id.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  explicit FakeNotificationServer(QDBusConnection bus) : m_bus(std::move(bus)) {}
  std::vector<QDBusMessage> calls;
  bool registered() {
    return m_bus.registerObject(kNotificationPath, this, QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(kNotificationService);
  }
  // The user picks an action of the notice `id`; the desktop closes it after.
  void pick(uint id, const QString& action) {
    m_bus.send(signal("ActionInvoked") << id << action);
    m_bus.send(signal("NotificationClosed") << id << uint(2));
  }
 public slots:
  uint Notify(const QString&, uint, const QString&, const QString&, const QString&, const QStringList&,
              const QVariantMap&, int, const QDBusMessage& message) {
    calls.push_back(message);
    return 40 + static_cast<uint>(calls.size());
  }

 private:
  QDBusMessage signal(const char* name) {
    return QDBusMessage::createSignal(kNotificationPath, kNotificationService, QLatin1String(name));
  }
  QDBusConnection m_bus;
};

// A session bus of the test's own.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon on this machine";
    m_daemon.start(daemon,
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(m_daemon.waitForStarted(5000));
    ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
    address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  }
  void TearDown() override {
    for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
  }
  QDBusConnection connection(const QString& name) {
    m_names.push_back(name);
    return QDBusConnection::connectToBus(address, name);
  }
  QString address;

 private:
  QProcess m_daemon;
  std::vector<QString> m_names;
};

const CompletionNotice kAllConverted{QStringLiteral(u"转换完成：3 个文件"),
                                     QStringLiteral(u"输出文件夹：/home/u/视频 <新>"),
                                     QStringLiteral(u"/home/u/视频 <新>")};
const CompletionNotice kSomeFailed{QStringLiteral(u"转换结束：2 个成功，1 个失败"),
                                   QStringLiteral(u"输出文件夹：/tmp/out"), QStringLiteral("/tmp/out")};

TEST_F(PrivateBus, TheCallReachesTheServiceAndItsActionOpensTheFolder) {
  QDBusConnection service = connection(QStringLiteral("service"));
  FakeNotificationServer server(service);
  ASSERT_TRUE(server.registered());
  std::vector<QString> opened;
  DesktopNotifier notifier(connection(QStringLiteral("program")), [&](const QString& f) { opened.push_back(f); });

  notifier.notify(kAllConverted);
  notifier.notify(kSomeFailed);
  ASSERT_TRUE(waitFor([&] { return server.calls.size() == 2 && notifier.openNotices() == 2; }));
  for (size_t i = 0; i < 2; ++i) {
    const CompletionNotice& sent = i == 0 ? kAllConverted : kSomeFailed;
    const QDBusMessage& m = server.calls[i];
    EXPECT_EQ(m.signature(), "susssasa{sv}i");
    const QList<QVariant> a = m.arguments();
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), "Vantoro");
    EXPECT_EQ(a[1].toUInt(), 0u);
    EXPECT_EQ(a[2].toString(), "vantoro");  // the icon the package installs
    EXPECT_EQ(a[3].toString(), sent.summary);
    EXPECT_EQ(a[4].toString(), sent.body.toHtmlEscaped());
    EXPECT_EQ(a[5].toStringList(), (QStringList{QStringLiteral("open-folder"), QStringLiteral(u"打开输出文件夹")}));
    const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
    EXPECT_EQ(hints.value("desktop-entry").toString(), "vantoro");
    EXPECT_EQ(a[7].toInt(), -1);
  }

  // Ids 41 and 42 are this program's; another program's notice opens nothing.
  server.pick(7, QStringLiteral("open-folder"));
  server.pick(42, QStringLiteral("open-folder"));
  ASSERT_TRUE(waitFor([&] { return notifier.openNotices() == 1; }));
  EXPECT_EQ(opened, std::vector<QString>{kSomeFailed.folder});
  server.pick(42, QStringLiteral("open-folder"));  // closed already
  server.pick(41, QStringLiteral("default"));      // a click on the notice itself
  ASSERT_TRUE(waitFor([&] { return notifier.openNotices() == 0; }));
  EXPECT_EQ(opened, (std::vector<QString>{kSomeFailed.folder, kAllConverted.folder}));
}

TEST_F(PrivateBus, WithoutANotificationServiceNothingWaitsOrFails) {
  std::vector<QString> opened;
  DesktopNotifier notifier(connection(QStringLiteral("alone")), [&](const QString& f) { opened.push_back(f); });
  for (int i = 0; i < 3; ++i) notifier.notify(kAllConverted);
  EXPECT_EQ(notifier.unanswered(), 3) << "the calls return before any answer";
  // The bus answers that there is no such service; nothing is kept, nothing opened.
  EXPECT_TRUE(waitFor([&] { return notifier.unanswered() == 0; }));
  EXPECT_EQ(notifier.openNotices(), 0u);
  EXPECT_TRUE(opened.empty());

  // Nor does a connection that is gone.
  DesktopNotifier offline(QDBusConnection(QStringLiteral("no such connection")), nullptr);
  offline.notify(kAllConverted);
  EXPECT_EQ(offline.openNotices(), 0u);
}

}  // namespace

#include "notification_test.moc"
