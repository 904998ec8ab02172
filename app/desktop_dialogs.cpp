#include "desktop_dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

#include "open_filter.h"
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
    dialog->deleteLater();
  });
  dialog->show();
}

class DesktopDialogs : public Dialogs {
 public:
  void openFile(QWidget* parent, const QString& title, const QString& filter, Done<QString> done) override {
    openFileDialog(
        parent, title, filter, QFileDialog::ExistingFile,
        [done = std::move(done)](const QStringList& files) { done(files.isEmpty() ? QString() : files.first()); });
  }

  void openFiles(QWidget* parent, const QString& title, const QString& filter, Done<QStringList> done) override {
    openFileDialog(parent, title, filter, QFileDialog::ExistingFiles, std::move(done));
  }

  void selectFolder(QWidget* parent, const QString& title, const QString& startFolder, Done<QString> done) override {
    auto* dialog = new QFileDialog(parent, title, startFolder.isEmpty() ? QDir::rootPath() : startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    localise(*dialog);
    openModal(dialog, [done = std::move(done)](QDialog& d, int result) {
      const QStringList chosen = static_cast<QFileDialog&>(d).selectedFiles();
      done(result != QDialog::Accepted || chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first()));
    });
  }

  void saveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                Done<QString> done) override {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilters(qtNameFilters(filter));
    dialog->selectFile(suggested);
    localise(*dialog);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral(u"保存"));
    openModal(dialog, [done = std::move(done)](QDialog& d, int result) {
      const QStringList chosen = static_cast<QFileDialog&>(d).selectedFiles();
      done(result != QDialog::Accepted || chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first()));
    });
  }

  void information(QWidget* parent, const QString& title, const QString& text) override {
    box(parent, QMessageBox::Information, title, text);
  }

  void warning(QWidget* parent, const QString& title, const QString& text) override {
    box(parent, QMessageBox::Warning, title, text);
  }

  void question(QWidget* parent, const QString& title, const QString& text, Done<bool> done) override {
    auto* message = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    message->button(QMessageBox::Yes)->setText(QStringLiteral(u"是"));
    message->button(QMessageBox::No)->setText(QStringLiteral(u"否"));
    message->setDefaultButton(QMessageBox::Yes);
    message->setEscapeButton(QMessageBox::No);
    openModal(message, [done = std::move(done)](QDialog& d, int) {
      done(static_cast<QMessageBox&>(d).standardButton(static_cast<QMessageBox&>(d).clickedButton()) ==
           QMessageBox::Yes);
    });
  }

  void error(QWidget* parent, const QString& text) override {
    box(parent, QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text);
  }

  void selectSkin(QWidget* parent, int current, Done<std::optional<int>> done) override {
    openModal(new SelectSkinDialog(current, parent), [done = std::move(done)](QDialog& d, int result) {
      done(result == QDialog::Accepted ? std::optional<int>(static_cast<SelectSkinDialog&>(d).selectedIndex())
                                       : std::nullopt);
    });
  }

  void showModal(QDialog& dialog, Done<int> done) override {
    // The program's own dialogs live on after they close.
    dialog.setWindowModality(Qt::ApplicationModal);
    QObject::connect(
        &dialog, &QDialog::finished, &dialog,
        [done = std::move(done)](int result) {
          if (done) done(result);
        },
        Qt::SingleShotConnection);
    dialog.show();
  }

 private:
  static void localise(QFileDialog& dialog) {
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral(u"查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral(u"文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral(u"文件类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral(u"打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral(u"取消"));
  }

  static void openFileDialog(QWidget* parent, const QString& title, const QString& filter, QFileDialog::FileMode mode,
                             Done<QStringList> done) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(mode);
    // The program's own dialog: skinned like the windows, and its filter
    // matches extensions without regard to case on every system.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFilter((dialog->filter() | QDir::Files | QDir::AllDirs) & ~QDir::CaseSensitive & ~QDir::Hidden);
    dialog->setNameFilters(qtNameFilters(filter));
    localise(*dialog);
    openModal(dialog, [done = std::move(done)](QDialog& d, int result) {
      QStringList files;
      if (result == QDialog::Accepted) files = static_cast<QFileDialog&>(d).selectedFiles();
      for (QString& f : files) f = QDir::toNativeSeparators(f);
      done(files);
    });
  }

  static void box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    auto* message = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    message->button(QMessageBox::Ok)->setText(QStringLiteral(u"确定"));
    openModal(message, nullptr);
  }
};

}  // namespace

std::unique_ptr<Dialogs> makeDesktopDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace vantoro::app
