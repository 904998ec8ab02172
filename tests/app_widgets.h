#pragma once
// The windows' controls as the tests reach them: by object name through the
// object tree, as a style sheet or a screen reader finds them, never through
// the window's members.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QObject>
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <string>

#include "catalogue_data.h"

namespace vantoro::app::testing {

namespace detail {

// Every object called `name` below `node`. A dialog is a window of its own
// whose controls may reuse a name of this window's: it is found, its inside
// is not searched.
inline void collectNamed(const QObject& node, const QString& name, QObjectList& found) {
  for (QObject* child : node.children()) {
    if (child->objectName() == name) found << child;
    if (!qobject_cast<QDialog*>(child)) collectNamed(*child, name, found);
  }
}

}  // namespace detail

// The one control called `name` in `window`, of kind W. A control that is
// missing, named twice or of another kind fails the test, which ends there.
template <class W>
W* widget(const QObject& window, const char* name) {
  QObjectList found;
  detail::collectNamed(window, QLatin1String(name), found);
  W* control = found.size() == 1 ? dynamic_cast<W*>(found.front()) : nullptr;
  if (control == nullptr) {
    const std::string what = found.empty() ? "no control" : found.size() > 1 ? "more than one control" : "another kind";
    ADD_FAILURE() << what << " called " << name << " in " << window.objectName().toStdString();
    throw std::runtime_error(std::string("control not found: ") + name);
  }
  return control;
}

// A menu entry of `window`.
inline QAction* action(const QObject& window, const char* name) { return widget<QAction>(window, name); }

// Whether the control called `name`, a widget or a menu entry, is enabled.
inline bool enabled(const QObject& window, const char* name) {
  QObject* control = widget<QObject>(window, name);
  if (const auto* entry = qobject_cast<QAction*>(control)) return entry->isEnabled();
  return widget<QWidget>(window, name)->isEnabled();
}

// Whether the control called `name` shows while its window shows.
inline bool shown(const QWidget& window, const char* name) {
  return widget<QWidget>(window, name)->isVisibleTo(&window);
}

// The main window's advanced list of `slot`.
inline QComboBox* advancedList(const QObject& window, AdvancedSlot slot) {
  static const char* const kNames[kAdvancedSlotCount] = {"bsSkinComboBox1", "bsSkinComboBox2",  "bsSkinComboBox9",
                                                         "bsSkinComboBox3", "bsSkinComboBox10", "bsSkinComboBox4"};
  return widget<QComboBox>(window, kNames[static_cast<int>(slot)]);
}

}  // namespace vantoro::app::testing
