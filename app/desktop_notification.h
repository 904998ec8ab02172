#pragma once
// The desktop notification at the end of a batch on Linux desktops: a call of
// org.freedesktop.Notifications.Notify on the session bus, with the action
// "打开输出文件夹", whose ActionInvoked signal opens the folder.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

#include "platform.h"

namespace vantoro::app {

inline const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kNotificationPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString kOpenFolderAction = QStringLiteral("open-folder");

// The Notify call that shows `notice`: application name "Vantoro", the icon
// the package installs, the action "打开输出文件夹", and the desktop entry as a hint.
QDBusMessage notifyCall(const CompletionNotice& notice);

class DesktopNotifier : public QObject {
  Q_OBJECT
 public:
  // `bus`: the session bus (or a test's own); `openFolder` runs on this
  // object's thread when the user picks the action of a notice sent here.
  DesktopNotifier(const QDBusConnection& bus, std::function<void(const QString& folder)> openFolder);

  // Sends without waiting for an answer; the answer's id is kept to know the
  // notice's action when it comes. An error (no service) is only logged.
  void notify(const CompletionNotice& notice);
  // Notices shown and not yet closed, and calls not yet answered (tests).
  size_t openNotices() const { return m_folders.size(); }
  int unanswered() const { return m_unanswered; }

 private slots:
  void actionInvoked(uint id, const QString& action);
  void notificationClosed(uint id, uint reason);

 private:
  QDBusConnection m_bus;
  std::function<void(const QString&)> m_openFolder;
  std::map<uint, QString> m_folders;  // each shown notice's folder, by the id the service gave it
  int m_unanswered = 0;
};

}  // namespace vantoro::app
