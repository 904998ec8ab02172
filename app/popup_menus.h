#pragma once
// Popup menus and the buttons that open them, also for screen readers. A menu
// opens with popup(), never with a nested event loop, so that a press on its
// button (a screen reader's too) returns with the menu open; and the menu is
// the accessible child of its button, so the accessibility tree shows its
// entries while it is open (Qt leaves popups out of the application's tree,
// though it gives them the application as their parent).

#include <QToolButton>

class QAbstractButton;
class QMenu;
class QStyleOptionToolButton;

namespace vantoro::app {

// A toolbar button that drops its menu down below itself when pressed
// anywhere on it, by mouse, key or screen reader; it does nothing else.
class DropDownButton : public QToolButton {
 public:
  DropDownButton(QMenu* menu, QWidget* parent);
  QMenu* dropDownMenu() const { return m_menu; }

 protected:
  // Drawn as a button with a menu: the drop-down arrow.
  void initStyleOption(QStyleOptionToolButton* option) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void dropDown();

  QMenu* m_menu;
};

// Makes `menu` the accessible child of `owner`, the button that opens it, and
// gives the button the press and show-menu actions of a menu button.
void exposeMenuOf(QAbstractButton* owner, QMenu* menu);

}  // namespace vantoro::app
