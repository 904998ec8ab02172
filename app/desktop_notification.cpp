/*
 * Sends completion notices through the freedesktop notification D-Bus interface and maps the ids
 * the service returns to output folders. notify sends asynchronously and records the folder when
 * the reply arrives. ActionInvoked opens the recorded folder, and NotificationClosed forgets it,
 * so the map holds only notices still shown.
 */
#include "desktop_notification.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace vantoro::app {

QDBusMessage notifyCall(const CompletionNotice& notice) {
  QDBusMessage call = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath, kNotificationService,
                                                     QStringLiteral("Notify"));
  // Actions are key and label pairs; the key is what ActionInvoked reports back.
  const QStringList actions = {kOpenFolderAction, QStringLiteral(u"打开输出文件夹")};
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vantoro"));
  hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));
  // The body may hold markup for some services: the folder's name is text.
  call << QStringLiteral("Vantoro") << uint(0) << QStringLiteral("vantoro") << notice.summary
       << notice.body.toHtmlEscaped() << actions << hints << int(-1);
  // The arguments follow Notify's signature: app name, replaces id 0 for a new notice, icon,
  // summary, body, actions, hints and timeout -1 for the server's default.
  return call;
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, std::function<void(const QString& folder)> openFolder)
    : m_bus(bus), m_openFolder(std::move(openFolder)) {
  m_bus.connect(kNotificationService, kNotificationPath, kNotificationService, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
  m_bus.connect(kNotificationService, kNotificationPath, kNotificationService, QStringLiteral("NotificationClosed"),
                this, SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const CompletionNotice& notice) {
  if (!m_bus.isConnected()) return;
  // Never on the window's time: a service that is slow or missing answers later, or with an error.
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notifyCall(notice), 25000), this);
  // Counts calls still awaiting a reply; every finished call, error or not, decrements it. The
  // folder is copied into the lambda because `notice` may be gone by then.
  ++m_unanswered;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, folder = notice.folder](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            --m_unanswered;
            if (reply.isError())
              qInfo("desktop notification not shown: %s", qUtf8Printable(reply.error().message()));
            else
              m_folders[reply.value()] = folder;
            w->deleteLater();
          });
}

void DesktopNotifier::actionInvoked(uint id, const QString& action) {
  const auto found = m_folders.find(id);
  if (found == m_folders.end()) return;  // another program's notice
  // "default" is the key the service reports when the notice itself is clicked, and it is treated
  // like the open-folder action.
  if ((action == kOpenFolderAction || action == QStringLiteral("default")) && m_openFolder) m_openFolder(found->second);
}

// The entry is dropped whatever the close reason, so later actions for that id are ignored.
void DesktopNotifier::notificationClosed(uint id, uint) { m_folders.erase(id); }

}  // namespace vantoro::app
