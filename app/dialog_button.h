#pragma once
// A push button of the program's own dialogs: named for tests and screen
// readers, and never the default button that Enter would press.

#include <QPushButton>
#include <QString>

namespace vantoro::app {

// The accessible name is the caption unless one is given.
inline QPushButton* dialogButton(QWidget* parent, const char* name, const QString& caption,
                                 const QString& accessibleName = {}) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAccessibleName(accessibleName.isEmpty() ? caption : accessibleName);
  b->setAutoDefault(false);
  return b;
}

}  // namespace vantoro::app
