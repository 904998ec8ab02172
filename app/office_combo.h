#pragma once
// A drop-down list whose entries show a picture, a bold title and, when
// given, a description line, both in the list and in the closed box.

#include <QComboBox>
#include <QStyledItemDelegate>

namespace vantoro::app {

inline constexpr int kDescriptionRole = Qt::UserRole + 1;

class OfficeItemDelegate : public QStyledItemDelegate {
 public:
  OfficeItemDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), m_rowHeight(rowHeight) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int m_rowHeight;
};

class OfficeComboBox : public QComboBox {
 public:
  OfficeComboBox(int rowHeight, int visibleRows, QWidget* parent = nullptr);
  void addEntry(const QPixmap& picture, const QString& title, const QString& description = {});
  QString description(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Draws one entry (picture, bold title, description) into `rect`.
void paintOfficeEntry(QPainter& painter, const QRect& rect, const QPixmap& picture, const QString& title,
                      const QString& description, const QColor& text, const QColor& dimText);

}  // namespace vantoro::app
