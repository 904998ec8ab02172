// The dock's progress signal: its shape, when it is sent, and that a session
// bus delivers it as a dock would read it.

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

#include "launcher_entry.h"

using namespace vantoro::app;

namespace {

// The signal's second argument is the a{sv} property map, unpacked with qdbus_cast; the first
// argument is the application URI.
QVariantMap propertiesOf(const QDBusMessage& m) { return qdbus_cast<QVariantMap>(m.arguments().at(1)); }

// Receives the signals a dock listens to.
class Dock : public QObject {
  Q_OBJECT
 public:
  // Every Update signal delivered to the slot, in arrival order.
  std::vector<QDBusMessage> received;
 public slots:
  void update(const QDBusMessage& m) { received.push_back(m); }
};

}  // namespace

TEST(LauncherEntry, TheSignalCarriesTheDesktopIdAndTypedProperties) {
  // The three members are visibility, fraction and count. 0.426 comes out as 0.42 because the
  // fraction is cut down to a whole percent (42 %).
  const QDBusMessage m = launcherEntryUpdate({true, 0.426, 7});
  EXPECT_EQ(m.type(), QDBusMessage::SignalMessage);
  EXPECT_EQ(m.interface(), "com.canonical.Unity.LauncherEntry");
  EXPECT_EQ(m.member(), "Update");
  EXPECT_TRUE(m.path().startsWith("/com/canonical/unity/launcherentry/"));
  // Asserting two arguments first keeps the at(0) and at(1) calls below inside the list.
  ASSERT_EQ(m.arguments().size(), 2);
  EXPECT_EQ(m.arguments().at(0).toString(), "application://vantoro.desktop");
  const QVariantMap p = propertiesOf(m);
  EXPECT_EQ(p.value("progress").typeId(), QMetaType::Double);
  EXPECT_DOUBLE_EQ(p.value("progress").toDouble(), 0.42);  // whole percent, as shown
  EXPECT_EQ(p.value("progress-visible").typeId(), QMetaType::Bool);
  EXPECT_TRUE(p.value("progress-visible").toBool());
  EXPECT_EQ(p.value("count").typeId(), QMetaType::LongLong);  // "x", as docks read it
  EXPECT_EQ(p.value("count").toLongLong(), 7);
  EXPECT_TRUE(p.value("count-visible").toBool());

  // A default TaskbarProgress hides both the progress and the count.
  const QVariantMap hidden = propertiesOf(launcherEntryUpdate({}));
  EXPECT_FALSE(hidden.value("progress-visible").toBool());
  EXPECT_FALSE(hidden.value("count-visible").toBool());
  // A fraction above 1 is clamped to 1.0, and an empty count sets count-visible to false.
  const QVariantMap noCount = propertiesOf(launcherEntryUpdate({true, 1.7, std::nullopt}));
  EXPECT_DOUBLE_EQ(noCount.value("progress").toDouble(), 1.0);
  EXPECT_FALSE(noCount.value("count-visible").toBool());
}

TEST(LauncherEntry, OnlyWhatChangesTheEntryIsSent) {
  struct Step {
    TaskbarProgress progress;
    bool sent;
  };
  // Traced: 0.001 and 0.004 are both 0 %, so the second is dropped. 0.011 and 0.019 are both 1 %,
  // so only the count change between them sends. Once the entry is hidden, a further hidden update
  // is dropped whatever its values.
  const Step steps[] = {
      {{true, 0.001, 3}, true},
      {{true, 0.004, 3}, false},  // still 0 %
      {{true, 0.011, 3}, true},
      {{true, 0.011, 2}, true},   // a row fewer left
      {{true, 0.019, 2}, false},
      {{false, 0.5, 2}, true},    // the batch ended
      {{false, 0.9, 1}, false},   // hidden stays hidden, whatever it holds
      {{true, 0.0, 5}, true},     // a new batch
  };
  // A single entry runs through every step, since whether a step sends depends on what the last
  // sent message held.
  LauncherEntry entry;
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(entry.update(steps[i].progress).has_value(), steps[i].sent) << "step " << i;
}

TEST(LauncherEntry, ASessionBusDeliversItAsSent) {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  // The test needs its own bus daemon, so it is skipped where none is installed.
  if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon on this machine";
  QProcess bus;
  // --nofork keeps the daemon as this child process so kill() below stops it. --print-address=1
  // writes the bus address to standard output, which is read as the first line.
  bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  ASSERT_TRUE(bus.waitForStarted(5000));
  ASSERT_TRUE(bus.waitForReadyRead(5000));
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();
  {
    // Two named connections make sender and listener separate bus clients, and the same names are
    // used again at the end to disconnect.
    QDBusConnection sender = QDBusConnection::connectToBus(address, QStringLiteral("sender"));
    QDBusConnection listener = QDBusConnection::connectToBus(address, QStringLiteral("listener"));
    ASSERT_TRUE(sender.isConnected() && listener.isConnected());
    Dock dock;
    // An empty service and path match any sender and object, so only the interface and member
    // select the signal.
    ASSERT_TRUE(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), &dock, SLOT(update(QDBusMessage))));
    LauncherEntry entry;
    ASSERT_TRUE(sender.send(*entry.update({true, 0.25, 4})));
    QElapsedTimer clock;
    clock.start();
    // Delivery arrives through the event loop, so events are pumped for up to 5 s until the dock
    // holds a message.
    while (dock.received.empty() && clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    ASSERT_EQ(dock.received.size(), 1u);
    const QDBusMessage& m = dock.received[0];
    // sa{sv} checks the wire types: a string, then a map from string to variant.
    EXPECT_EQ(m.signature(), "sa{sv}");
    EXPECT_EQ(m.arguments().at(0).toString(), "application://vantoro.desktop");
    const QVariantMap p = propertiesOf(m);
    EXPECT_EQ(p.value("progress").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(p.value("progress").toDouble(), 0.25);
    EXPECT_EQ(p.value("progress-visible").typeId(), QMetaType::Bool);
    EXPECT_EQ(p.value("count").typeId(), QMetaType::LongLong);  // "x" on the wire
    EXPECT_EQ(p.value("count").toLongLong(), 4);
    EXPECT_TRUE(p.value("count-visible").toBool());
  }
  // The connections went out of scope above, so the named bus links can be dropped before the
  // daemon is killed.
  QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
  QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
  bus.kill();
  bus.waitForFinished(5000);
}

int main(int argc, char** argv) {
  // A QCoreApplication must exist for the D-Bus connections and for processEvents.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "launcher_entry_test.moc"
