#include "desktop_dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "open_filter.h"
#include "skins.h"
#include "tform1.h"

namespace vantoro::app {
namespace {

class DesktopDialogs : public Dialogs {
 public:
  QString openFile(QWidget* parent, const QString& title, const QString& filter) override {
    const QStringList files = runOpenDialog(parent, title, filter, QFileDialog::ExistingFile);
    return files.isEmpty() ? QString() : files.first();
  }

  QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) override {
    return runOpenDialog(parent, title, filter, QFileDialog::ExistingFiles);
  }

  QString selectFolder(QWidget* parent, const QString& title, const QString& startFolder) override {
    QFileDialog dialog(parent, title, startFolder.isEmpty() ? QDir::rootPath() : startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    localise(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
  }

  void information(QWidget* parent, const QString& title, const QString& text) override {
    box(parent, QMessageBox::Information, title, text);
  }

  void warning(QWidget* parent, const QString& title, const QString& text) override {
    box(parent, QMessageBox::Warning, title, text);
  }

  void error(QWidget* parent, const QString& text) override {
    box(parent, QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text);
  }

  std::optional<int> selectSkin(QWidget* parent, int current) override {
    SelectSkinDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedIndex();
  }

  int showModal(QDialog& dialog) override { return dialog.exec(); }

 private:
  static void localise(QFileDialog& dialog) {
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral(u"查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral(u"文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral(u"文件类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral(u"打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral(u"取消"));
  }

  static QStringList runOpenDialog(QWidget* parent, const QString& title, const QString& filter,
                                   QFileDialog::FileMode mode) {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(mode);
    // The program's own dialog: skinned like the windows, and its filter
    // matches extensions without regard to case on every system.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter((dialog.filter() | QDir::Files | QDir::AllDirs) & ~QDir::CaseSensitive & ~QDir::Hidden);
    dialog.setNameFilters(qtNameFilters(filter));
    localise(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    QStringList files = dialog.selectedFiles();
    for (QString& f : files) f = QDir::toNativeSeparators(f);
    return files;
  }

  static void box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox message(icon, title, text, QMessageBox::Ok, parent);
    message.button(QMessageBox::Ok)->setText(QStringLiteral(u"确定"));
    message.exec();
  }
};

}  // namespace

std::unique_ptr<Dialogs> makeDesktopDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace vantoro::app
