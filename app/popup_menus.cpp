#include "popup_menus.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionToolButton>

namespace vantoro::app {
namespace {

constexpr const char* kMenuProperty = "vantoroPopupMenu";

// A button that opens a popup menu, with the menu as its one child.
class MenuButtonAccessible : public QAccessibleWidget {
 public:
  MenuButtonAccessible(QAbstractButton* button, QMenu* menu)
      : QAccessibleWidget(button, QAccessible::ButtonMenu), m_menu(menu) {}

  int childCount() const override { return m_menu ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && m_menu ? QAccessible::queryAccessibleInterface(m_menu.data()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && m_menu && child->object() == m_menu ? 0 : -1;
  }

  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = button()->text().remove(u'&');
    return text;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    s.expandable = true;
    s.expanded = m_menu && m_menu->isVisible();
    s.pressed = button()->isDown();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) names << pressAction() << showMenuAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name != pressAction() && name != showMenuAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    // The button's own click opens the menu and returns.
    if (widget()->isEnabled()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

  QPointer<QMenu> m_menu;
};

QAccessibleInterface* menuButtonFactory(const QString&, QObject* object) {
  auto* button = qobject_cast<QAbstractButton*>(object);
  if (!button) return nullptr;
  auto* menu = qobject_cast<QMenu*>(button->property(kMenuProperty).value<QObject*>());
  return menu ? new MenuButtonAccessible(button, menu) : nullptr;
}

}  // namespace

void exposeMenuOf(QAbstractButton* owner, QMenu* menu) {
  static const bool installed = [] {
    QAccessible::installFactory(&menuButtonFactory);
    return true;
  }();
  (void)installed;
  owner->setProperty(kMenuProperty, QVariant::fromValue<QObject*>(menu));
  // With a screen reader already listening, the button's plain interface may
  // have been made when it was created: the next query makes the new one.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(owner);
      made && !dynamic_cast<MenuButtonAccessible*>(made))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

DropDownButton::DropDownButton(QMenu* menu, QWidget* parent) : QToolButton(parent), m_menu(menu) {
  exposeMenuOf(this, menu);
  connect(this, &QAbstractButton::pressed, this, &DropDownButton::dropDown);
  connect(menu, &QMenu::aboutToShow, this, [this] { m_menu->setAttribute(Qt::WA_NoMouseReplay, false); });
  connect(menu, &QMenu::aboutToHide, this, [this] { setDown(false); });
  menu->installEventFilter(this);
}

void DropDownButton::dropDown() {
  if (m_menu->isVisible()) return;
  setDown(true);
  m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void DropDownButton::initStyleOption(QStyleOptionToolButton* option) const {
  QToolButton::initStyleOption(option);
  option->features |= QStyleOptionToolButton::HasMenu;
}

bool DropDownButton::eventFilter(QObject* watched, QEvent* event) {
  // A press on this button while its menu is open closes the menu; it must
  // not then reach the button and open the menu again.
  if (watched == m_menu && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!m_menu->rect().contains(mouse->position().toPoint()) &&
        rect().contains(mapFromGlobal(mouse->globalPosition().toPoint())))
      m_menu->setAttribute(Qt::WA_NoMouseReplay);
  }
  return QToolButton::eventFilter(watched, event);
}

}  // namespace vantoro::app
