#pragma once
// "截取片段": the part of a row's file to convert, as a start and an end
// (hh:mm:ss.mmm). Each field has a "设为当前位置" button that takes the
// preview's position; "整个文件" empties both fields, which means the whole file
// again. The dialog only collects the two texts: the window checks them when
// the dialog is accepted and opens it again on a refusal.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

#include "clip_range.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantoro::app {

class TClipDialog : public QDialog {
 public:
  explicit TClipDialog(QWidget* parent = nullptr);

  // Fills the fields with the part, or with the whole file (durationUs <= 0:
  // unknown, then the end stays empty). `position` gives the preview's position.
  void setUp(const QString& fileName, int64_t durationUs, std::optional<ClipRange> part,
             std::function<int64_t()> position);

  // What the fields say, as typed.
  QString startText() const;
  QString endText() const;

  QLineEdit* startEdit = nullptr;
  QLineEdit* endEdit = nullptr;
  QPushButton* startHereButton = nullptr;  // "设为当前位置"
  QPushButton* endHereButton = nullptr;
  QPushButton* wholeFileButton = nullptr;  // "整个文件"
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;

 private:
  QLabel* m_fileLabel = nullptr;
  std::function<int64_t()> m_position;
};

}  // namespace vantoro::app
