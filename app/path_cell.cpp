#include "path_cell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

namespace vantoro::app {

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  if (cut < 0) return metrics.elidedText(path, Qt::ElideMiddle, width);
  const QString name = path.mid(cut);  // with its separator
  const QString ellipsis(QChar(0x2026));
  const int folderWidth = width - metrics.horizontalAdvance(name);
  if (folderWidth < metrics.horizontalAdvance(ellipsis)) return metrics.elidedText(name.mid(1), Qt::ElideMiddle, width);
  return metrics.elidedText(path.left(cut), Qt::ElideRight, folderWidth) + name;
}

void PathCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (option->text.isEmpty() || option->rect.isEmpty()) return;
  const QWidget* widget = option->widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  // The room the style gives the text (after an icon), less its margins and
  // a pixel each side: the style lays the text out with its own rounding and
  // would cut what only just fits once more, in its middle.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 2;
  const int room = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
  if (room > 0) option->text = elidedPath(option->text, option->fontMetrics, room);
}

}  // namespace vantoro::app
