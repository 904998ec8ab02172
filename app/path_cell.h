#pragma once
// The input column's cell: a path too long for it gives up its folder before
// its file name, so the file stays recognisable in a narrow column.

#include <QString>
#include <QStyledItemDelegate>

class QFontMetrics;

namespace vantoro::app {

// `path` as it fits into `width` pixels: whole when it fits; else the head of
// its folder, "…" and the whole file name ("/home/me/Vid…/集 01.mp4"); else
// the name alone; a name too long even for that is cut in its middle.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

class PathCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace vantoro::app
