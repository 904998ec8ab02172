/*
 * Draws drop-down entries made of a picture, a bold title and an optional dimmer description line,
 * both in the opened list and in the closed box. `addEntry` stores the picture under
 * `Qt::DecorationRole` and the description under `kDescriptionRole`. `OfficeItemDelegate::paint`
 * (list rows) and `OfficeComboBox::paintEvent` (closed box) read those roles back and hand them to
 * `paintOfficeEntry`, so both places share one layout. The delegate also fixes every list row to
 * one height.
 */
#include "office_combo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace vantoro::app {

// Painter state is saved and restored, so the caller's font and pen survive. The picture is a
// square capped at 42 px and centred vertically: for a 60 px rect the side is min(52, 42) = 42 and
// its top sits (60 - 42) / 2 = 9 px down. Text then starts 8 px right of the picture.
void paintOfficeEntry(QPainter& painter, const QRect& rect, const QPixmap& picture, const QString& title,
                      const QString& description, const QColor& text, const QColor& dimText) {
  painter.save();
  const int pad = 4;
  int x = rect.left() + pad;
  if (!picture.isNull()) {
    const int side = qMin(rect.height() - 2 * pad, 42);
    const QRect pic(x, rect.top() + (rect.height() - side) / 2, side, side);
    painter.drawPixmap(pic, picture);
    x = pic.right() + 8;
  }
  const QRect textRect(x, rect.top() + pad, rect.right() - x - pad, rect.height() - 2 * pad);
  QFont bold = painter.font();
  bold.setBold(true);
  painter.setPen(text);
  if (description.isEmpty()) {
    painter.setFont(bold);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(bold).elidedText(title, Qt::ElideRight, textRect.width()));
  } else {
    // The title is bottom-aligned in the upper half and the description top-aligned in the lower
    // half, one pixel below, so the two lines meet at the middle. A 52 px text rect gives half =
    // 26, so the description starts at 27 and is 25 px tall.
    const int half = textRect.height() / 2;
    painter.setFont(bold);
    painter.drawText(QRect(textRect.left(), textRect.top(), textRect.width(), half), Qt::AlignBottom | Qt::AlignLeft,
                     QFontMetrics(bold).elidedText(title, Qt::ElideRight, textRect.width()));
    // The plain font is the bold one with bold turned off, so family and size stay the same.
    QFont plain = bold;
    plain.setBold(false);
    painter.setFont(plain);
    painter.setPen(dimText);
    painter.drawText(QRect(textRect.left(), textRect.top() + half + 1, textRect.width(), textRect.height() - half - 1),
                     Qt::AlignTop | Qt::AlignLeft,
                     QFontMetrics(plain).elidedText(description, Qt::ElideRight, textRect.width()));
  }
  painter.restore();
}

void OfficeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const bool selected = opt.state & QStyle::State_Selected;
  painter->save();
  // Only selected rows get a background; others keep whatever the view drew.
  if (selected) painter->fillRect(opt.rect, opt.palette.highlight());
  const QColor text = selected ? opt.palette.highlightedText().color() : opt.palette.text().color();
  QColor dim = text;
  // The description keeps the text colour but is more opaque on a selected row (220) than on an
  // unselected one (150).
  dim.setAlpha(selected ? 220 : 150);
  // A row without a description yields an empty string and is drawn as the single centred title.
  paintOfficeEntry(*painter, opt.rect, index.data(Qt::DecorationRole).value<QPixmap>(),
                   index.data(Qt::DisplayRole).toString(), index.data(kDescriptionRole).toString(), text, dim);
  painter->restore();
}

QSize OfficeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Only the width comes from the base class; the height is always the row height given at
  // construction, whatever the content.
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
}

OfficeComboBox::OfficeComboBox(int rowHeight, int visibleRows, QWidget* parent) : QComboBox(parent) {
  // The delegate is parented to the combo box, so Qt deletes it along with the box.
  setItemDelegate(new OfficeItemDelegate(rowHeight, this));
  setMaxVisibleItems(visibleRows);
  setEditable(false);
}

void OfficeComboBox::addEntry(const QPixmap& picture, const QString& title, const QString& description) {
  // The icon is placed first; the same role is then overwritten with the pixmap itself, which the
  // painting code reads back with `value<QPixmap>()`.
  addItem(QIcon(picture), title);
  const int row = count() - 1;
  setItemData(row, picture, Qt::DecorationRole);
  // With an empty description neither role is set, so `description()` returns an empty string and
  // the entry draws as one line.
  if (!description.isEmpty()) {
    setItemData(row, description, kDescriptionRole);
    // The drawn line may be cut short: the whole of it on hovering.
    setItemData(row, title + u'\n' + description, Qt::ToolTipRole);
  }
}

QString OfficeComboBox::description(int index) const { return itemData(index, kDescriptionRole).toString(); }

void OfficeComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // Text and icon are cleared so the style draws only the frame and arrow; the entry is then drawn
  // by hand into the edit-field rect.
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  const int i = currentIndex();
  // With no current item the box shows just the empty frame.
  if (i < 0) return;
  // The colour group follows the enabled state, and the description uses the same 150 alpha as
  // unselected list rows.
  QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
  QColor dim = text;
  dim.setAlpha(150);
  paintOfficeEntry(painter, field, itemData(i, Qt::DecorationRole).value<QPixmap>(), itemText(i), description(i), text,
                   dim);
}

}  // namespace vantoro::app
