#pragma once
// The standard dialogs the windows use. The window receives one of these; the
// real one is made only by the program's entry point, tests hand in a fake.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vantoro::app {

// Every dialog (but showModeless's) is modal and opens without a nested event
// loop: the command that opens it returns at once (a screen reader's press is answered while the
// dialog is up), and what the user chose arrives in `done` once the dialog is
// closed. `done` never runs when the dialog goes with its window unanswered.
class Dialogs {
 public:
  template <class T>
  using Done = std::function<void(T)>;

  virtual ~Dialogs() = default;
  // `filter` is the "description|patterns|..." text of the open dialogs.
  // Empty when cancelled.
  virtual void openFile(QWidget* parent, const QString& title, const QString& filter, Done<QString> done) = 0;
  virtual void openFiles(QWidget* parent, const QString& title, const QString& filter, Done<QStringList> done) = 0;
  virtual void selectFolder(QWidget* parent, const QString& title, const QString& startFolder, Done<QString> done) = 0;
  // A file to write: opens with the name `suggested` and asks before replacing
  // a file. Empty when cancelled.
  virtual void saveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                        Done<QString> done) = 0;
  // "提示" with an information icon and one OK button. `details`, when given,
  // are the engine's or the system's own words (often English), kept out of
  // the text and shown only when the user opens the box's details.
  virtual void information(QWidget* parent, const QString& title, const QString& text, const QString& details = {}) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text, const QString& details = {}) = 0;
  // A question with a question icon and the buttons "是" and "否"; true for 是.
  // Closed any other way it is answered 否.
  virtual void question(QWidget* parent, const QString& title, const QString& text, Done<bool> done) = 0;
  // The standard error box for a failure no handler caught.
  virtual void error(QWidget* parent, const QString& text, const QString& details = {}) = 0;
  // The select-skin dialog opened at `current`; the chosen index, or nothing when cancelled.
  virtual void selectSkin(QWidget* parent, int current, Done<std::optional<int>> done) = 0;
  // Shows one of the program's own dialogs modally; `done` gets its result code.
  virtual void showModal(QDialog& dialog, Done<int> done) = 0;
  // Shows one of the program's own dialogs beside the windows, which stay in
  // use while it is open; `done` gets its result code when it closes.
  virtual void showModeless(QDialog& dialog, Done<int> done) = 0;
};

}  // namespace vantoro::app
