/*
 * Declares the about dialog, whose widget pointers are set by its constructor and owned by Qt
 * parents. It also declares the web, help and mail addresses as shared Latin-1 constants.
 */
#pragma once
// The about box.

#include <QDialog>

class QLabel;
class QPushButton;

namespace vantoro::app {

class Platform;

inline constexpr const char* kWebSiteUrl = "https://vantoro.example.org/";
inline constexpr const char* kHelpPageUrl = "https://vantoro.example.org/help/";
inline constexpr const char* kSupportMail = "support@vantoro.example.org";

class TForm2 : public QDialog {
 public:
  explicit TForm2(Platform& platform, QWidget* parent = nullptr);

  QLabel* bsSkinStdLabel3 = nullptr;   // product name
  QLabel* Image1 = nullptr;
  QLabel* bsSkinStdLabel4 = nullptr;   // version
  QLabel* bsSkinStdLabel1 = nullptr;   // "官方网站："
  QLabel* bsSkinLinkLabel1 = nullptr;
  QLabel* bsSkinStdLabel2 = nullptr;   // "支持E-Mail："
  QLabel* bsSkinLinkLabel2 = nullptr;
  QPushButton* bsSkinButton1 = nullptr;  // "确定"

 private:
  // Held by reference rather than copied, because both link handlers call it for as long as the
  // dialog lives.
  Platform& m_platform;
};

}  // namespace vantoro::app
