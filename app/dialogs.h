#pragma once
// The standard dialogs the windows use. The window receives one of these; the
// real one is made only by the program's entry point, tests hand in a fake.

#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QWidget;

namespace vantoro::app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // `filter` is the "description|patterns|..." text of the open dialogs.
  // Empty when cancelled.
  virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
  virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
  virtual QString selectFolder(QWidget* parent, const QString& title, const QString& startFolder) = 0;
  // "提示" with an information icon and one OK button.
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  // The standard error box for a failure no handler caught.
  virtual void error(QWidget* parent, const QString& text) = 0;
  // The select-skin dialog opened at `current`; the chosen index, or nothing when cancelled.
  virtual std::optional<int> selectSkin(QWidget* parent, int current) = 0;
  // Shows one of the program's own dialogs modally; its result code.
  virtual int showModal(QDialog& dialog) = 0;
};

}  // namespace vantoro::app
