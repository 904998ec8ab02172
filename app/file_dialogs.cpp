#include "file_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

#include "open_filter.h"

namespace vantoro::app {
namespace {

// Qt's own dialog says a file's type and a small size in English ("Folder",
// "mkv File", "0 bytes"), as its translation leaves them, and its dates in the
// system's locale: all in Chinese like the rest of it.
class ChineseFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || index.column() < kSize || index.column() > kModified)
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == kSize) {
      if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
      const qint64 bytes = files->size(source);
      if (bytes < 1024) return QStringLiteral(u"%1 字节").arg(bytes);
      return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    }
    if (index.column() == kModified)
      return QLocale(QLocale::Chinese, QLocale::China).toString(files->lastModified(source), QLocale::ShortFormat);
    const QFileInfo info = files->fileInfo(source);
    if (info.isDir()) return QStringLiteral(u"文件夹");
    return info.suffix().isEmpty() ? QStringLiteral(u"文件") : QStringLiteral(u"%1 文件").arg(info.suffix());
  }

 private:
  static constexpr int kSize = 1;  // QFileSystemModel's columns
  static constexpr int kType = 2;
  static constexpr int kModified = 3;
};

// The captions Qt's own dialog shows; a platform dialog keeps its own.
void localise(QFileDialog& dialog) {
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral(u"查找范围："));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral(u"文件名："));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral(u"文件类型："));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral(u"打开"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral(u"取消"));
  dialog.setProxyModel(new ChineseFileColumns(&dialog));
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

QFileDialog* makeSaveDialog(QWidget* parent, const QString& title, const QString& suggested, const QString& filter) {
  auto* dialog = new QFileDialog(parent, title);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(qtNameFilters(filter));
  dialog->selectFile(suggested);
  localise(*dialog);
  dialog->setLabelText(QFileDialog::Accept, QStringLiteral(u"保存"));
  return dialog;
}

}  // namespace vantoro::app
