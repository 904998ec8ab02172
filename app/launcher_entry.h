#pragma once
// The task bar progress of Linux desktops: the com.canonical.Unity.LauncherEntry
// "Update" signal on the session bus, which KDE Plasma's task manager and the
// GNOME docks show as a bar and a number on the program's entry.

#include <QDBusMessage>
#include <QString>

#include <optional>

#include "platform.h"

namespace vantoro::app {

// The desktop file the entry belongs to, as the signal names it.
inline const QString kLauncherAppUri = QStringLiteral("application://vantoro.desktop");

// The signal that shows `progress`: properties "progress" (double),
// "progress-visible" (bool), "count" (int64) and "count-visible" (bool).
QDBusMessage launcherEntryUpdate(const TaskbarProgress& progress);

// Sends only what changes what the entry shows: the bar moves in whole
// percent, so a report every half second per task does not flood the bus.
class LauncherEntry {
 public:
  // The signal to send for `progress`, or nothing when the entry would look the same.
  std::optional<QDBusMessage> update(const TaskbarProgress& progress);

 private:
  std::optional<TaskbarProgress> m_shown;
};

}  // namespace vantoro::app
