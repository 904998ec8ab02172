#pragma once
// The eight window themes and the engine that switches all windows at once.

#include <QDialog>
#include <QPalette>
#include <QString>

class QListWidget;
class QWidget;

namespace vantoro::app {

inline constexpr int kSkinCount = 8;
inline constexpr int kDesignSkin = 1;  // active until the stored choice is applied

QString skinDisplayName(int index);
QString skinStyleSheet(int index);
QPalette skinPalette(int index);

// The active theme of the whole application.
class SkinEngine {
 public:
  // Applies the design theme.
  SkinEngine();
  int skinIndex() const { return m_index; }
  // An index outside 0..7, or the active one, changes nothing. True when it changed.
  bool setSkinIndex(int index);

 private:
  void apply();
  int m_index = kDesignSkin;
};

// "Select skin": the themes by name with a live preview of the one highlighted.
class SelectSkinDialog : public QDialog {
 public:
  SelectSkinDialog(int current, QWidget* parent = nullptr);
  int selectedIndex() const;
  QWidget* preview() const { return m_preview; }
  QListWidget* list() const { return m_list; }

 private:
  void showPreview(int index);
  QListWidget* m_list = nullptr;
  QWidget* m_preview = nullptr;
};

}  // namespace vantoro::app
