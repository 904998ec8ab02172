#include "file_dialogs.h"

#include <QDir>

#include "open_filter.h"

namespace vantoro::app {
namespace {

// The captions Qt's own dialog shows; a platform dialog keeps its own.
void localise(QFileDialog& dialog) {
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral(u"查找范围："));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral(u"文件名："));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral(u"文件类型："));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral(u"打开"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral(u"取消"));
}

}  // namespace

QFileDialog* makeOpenDialog(QWidget* parent, const QString& title, const QString& filter, QFileDialog::FileMode mode) {
  auto* dialog = new QFileDialog(parent, title);
  dialog->setFileMode(mode);
  // Where the platform offers no dialog of its own, Qt's matches the
  // extensions without regard to case.
  dialog->setFilter((dialog->filter() | QDir::Files | QDir::AllDirs) & ~QDir::CaseSensitive & ~QDir::Hidden);
  dialog->setNameFilters(qtNameFilters(filter));
  localise(*dialog);
  return dialog;
}

QFileDialog* makeFolderDialog(QWidget* parent, const QString& title, const QString& startFolder) {
  auto* dialog = new QFileDialog(parent, title, startFolder.isEmpty() ? QDir::rootPath() : startFolder);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOptions(QFileDialog::ShowDirsOnly);
  localise(*dialog);
  return dialog;
}

}  // namespace vantoro::app
