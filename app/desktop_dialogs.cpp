/*
 * Implements the Dialogs interface with Qt file dialogs, message boxes and the skin dialog, and
 * none of them blocks in a nested event loop. Dialogs created here go through openModal, which
 * shows them application-modal, runs the completion callback from the finished signal and then
 * deletes them. The program's own dialogs go through show instead and are kept. Each completion
 * turns the closed dialog's state into a plain result: native-separator paths, an empty string or
 * list on cancel, a bool, or an optional index.
 */
#include "desktop_dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

#include "file_dialogs.h"
#include "skins.h"
#include "tform1.h"

namespace vantoro::app {
namespace {

// Opens `dialog` modally for the whole program without a nested event loop;
// `finished` runs with it when the user closes it, then the dialog goes.
void openModal(QDialog* dialog, std::function<void(QDialog&, int)> finished) {
  dialog->setWindowModality(Qt::ApplicationModal);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
    if (finished) finished(*dialog, result);
    // deleteLater defers the deletion until control returns to the event loop, so the reference
    // handed to `finished` stays valid while it runs.
    dialog->deleteLater();
  });
  dialog->show();
}

class DesktopDialogs : public Dialogs {
 public:
  void openFile(QWidget* parent, const QString& title, const QString& filter, Done<QString> done) override {
    // The single-file case reuses the list path and takes its first entry, or an empty string when
    // nothing was chosen.
    openFileDialog(
        parent, title, filter, QFileDialog::ExistingFile,
        [done = std::move(done)](const QStringList& files) { done(files.isEmpty() ? QString() : files.first()); });
  }

  void openFiles(QWidget* parent, const QString& title, const QString& filter, Done<QStringList> done) override {
    openFileDialog(parent, title, filter, QFileDialog::ExistingFiles, std::move(done));
  }

  void selectFolder(QWidget* parent, const QString& title, const QString& startFolder, Done<QString> done) override {
    openModal(makeFolderDialog(parent, title, startFolder), [done = std::move(done)](QDialog& d, int result) {
      const QStringList chosen = static_cast<QFileDialog&>(d).selectedFiles();
      // A rejected dialog or an empty selection yields an empty string, which callers take as
      // cancellation.
      done(result != QDialog::Accepted || chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first()));
    });
  }

  void saveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                Done<QString> done) override {
    openModal(makeSaveDialog(parent, title, suggested, filter), [done = std::move(done)](QDialog& d, int result) {
      const QStringList chosen = static_cast<QFileDialog&>(d).selectedFiles();
      done(result != QDialog::Accepted || chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first()));
    });
  }

  void information(QWidget* parent, const QString& title, const QString& text, const QString& details) override {
    box(parent, QMessageBox::Information, title, text, details);
  }

  void warning(QWidget* parent, const QString& title, const QString& text, const QString& details) override {
    box(parent, QMessageBox::Warning, title, text, details);
  }

  void question(QWidget* parent, const QString& title, const QString& text, Done<bool> done) override {
    auto* message = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    message->button(QMessageBox::Yes)->setText(QStringLiteral(u"是"));
    message->button(QMessageBox::No)->setText(QStringLiteral(u"否"));
    message->setDefaultButton(QMessageBox::Yes);
    // Escape counts as 否, and the callback reports true only when the clicked button is 是.
    message->setEscapeButton(QMessageBox::No);
    openModal(message, [done = std::move(done)](QDialog& d, int) {
      done(static_cast<QMessageBox&>(d).standardButton(static_cast<QMessageBox&>(d).clickedButton()) ==
           QMessageBox::Yes);
    });
  }

  void error(QWidget* parent, const QString& text, const QString& details) override {
    box(parent, QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text, details);
  }

  void selectSkin(QWidget* parent, int current, Done<std::optional<int>> done) override {
    openModal(new SelectSkinDialog(current, parent), [done = std::move(done)](QDialog& d, int result) {
      // The selected index is read only on acceptance; any other result gives nullopt.
      done(result == QDialog::Accepted ? std::optional<int>(static_cast<SelectSkinDialog&>(d).selectedIndex())
                                       : std::nullopt);
    });
  }

  void showModal(QDialog& dialog, Done<int> done) override {
    // The program's own dialogs live on after they close.
    show(dialog, Qt::ApplicationModal, std::move(done));
  }

  void showModeless(QDialog& dialog, Done<int> done) override {
    show(dialog, Qt::NonModal, std::move(done));
    // Raising and activating brings an already open modeless dialog to the front instead of
    // leaving it behind the window.
    dialog.raise();
    dialog.activateWindow();
  }

 private:
  // Shows one of the program's own dialogs; `done` runs once it closes.
  static void show(QDialog& dialog, Qt::WindowModality modality, Done<int> done) {
    dialog.setWindowModality(modality);
    // The single-shot connection removes itself after the first finish, so showing the same kept
    // dialog again does not stack callbacks; the dialog itself is not deleted.
    QObject::connect(
        &dialog, &QDialog::finished, &dialog,
        [done = std::move(done)](int result) {
          if (done) done(result);
        },
        Qt::SingleShotConnection);
    dialog.show();
  }

  static void openFileDialog(QWidget* parent, const QString& title, const QString& filter, QFileDialog::FileMode mode,
                             Done<QStringList> done) {
    openModal(makeOpenDialog(parent, title, filter, mode), [done = std::move(done)](QDialog& d, int result) {
      QStringList files;
      // A rejected dialog leaves the list empty, which the callback receives as cancellation.
      if (result == QDialog::Accepted) files = static_cast<QFileDialog&>(d).selectedFiles();
      for (QString& f : files) f = QDir::toNativeSeparators(f);
      done(files);
    });
  }

  static void box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                  const QString& details) {
    auto* message = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    message->button(QMessageBox::Ok)->setText(QStringLiteral(u"确定"));
    // Qt names the button that opens these itself ("显示详情..." with its Chinese translation).
    if (!details.isEmpty()) message->setDetailedText(details);
    // No callback is needed: openModal skips the empty function and still deletes the box when it
    // closes.
    openModal(message, nullptr);
  }
};

}  // namespace

std::unique_ptr<Dialogs> makeDesktopDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace vantoro::app
