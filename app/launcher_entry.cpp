#include "launcher_entry.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace vantoro::app {
namespace {

// The entry's object path, as libunity makes it: fixed for the program, so a
// dock can tell two programs' signals apart.
QString objectPath() {
  uint32_t hash = 2166136261u;  // FNV-1a of the application URI
  for (const QChar c : kLauncherAppUri) hash = (hash ^ c.unicode()) * 16777619u;
  return QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(hash);
}

// What the entry shows of a progress.
TaskbarProgress shown(const TaskbarProgress& p) {
  TaskbarProgress s;
  s.visible = p.visible;
  s.fraction = p.visible ? std::floor(std::clamp(p.fraction, 0.0, 1.0) * 100) / 100 : 0;
  s.count = p.visible ? p.count : std::nullopt;
  return s;
}

}  // namespace

QDBusMessage launcherEntryUpdate(const TaskbarProgress& progress) {
  QDBusMessage signal =
      QDBusMessage::createSignal(objectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  const TaskbarProgress p = shown(progress);
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), p.fraction);
  properties.insert(QStringLiteral("progress-visible"), p.visible);
  properties.insert(QStringLiteral("count"), static_cast<qint64>(p.count.value_or(0)));
  properties.insert(QStringLiteral("count-visible"), p.count.has_value());
  signal << kLauncherAppUri << properties;
  return signal;
}

std::optional<QDBusMessage> LauncherEntry::update(const TaskbarProgress& progress) {
  const TaskbarProgress now = shown(progress);
  if (m_shown == now) return std::nullopt;
  m_shown = now;
  return launcherEntryUpdate(progress);
}

}  // namespace vantoro::app
