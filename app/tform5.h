#pragma once
// The options dialog. Its controls are the live settings: the rest of the
// program reads them when it needs a setting.

#include <QDialog>

#include <functional>
#include <string>

#include "completion_action.h"
#include "settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace vantoro::app {

class TForm5 : public QDialog {
 public:
  // `switchPreview` switches the engine's live preview; it runs whenever the
  // preview box changes, also while the stored settings are read. A failure a
  // button's handler lets escape goes to `reportError`.
  TForm5(Settings& settings, std::function<void(bool)> switchPreview,
         std::function<void(const QString&)> reportError, QWidget* parent = nullptr);

  void FormCreate();
  void Button1Click();  // reads the five options from the settings file into the controls
  void Button2Click();  // writes the five options from the controls into the settings file
  void bsSkinButton6Click();  // "确定": store, then close
  void bsSkinButton1Click();  // "取消": close without storing
  void bsSkinCheckRadioBox8Click();  // the preview box changed: switch the engine's preview

  // The settings as the controls hold them.
  OptionsState state() const;
  void setState(const OptionsState& state);
  int threadCount() const;
  int threadPriority() const;   // 0 idle .. 3 normal
  int afterDone() const;        // 0 open folder, 1 shut down, 2 sound, 3 nothing
  CompletionAction completionAction() const { return completionActionAt(afterDone()); }
  bool overwriteFiles() const;  // "直接覆盖输出文件"
  bool showPreview() const;
  // The preferred languages of tracks as the two lists hold them, for rows
  // without a choice of their own ("chi", or a list stored by hand: "chi;eng").
  std::string preferredAudioLanguages() const;
  std::string preferredSubtitleLanguages() const;
  void readTrackLanguages();  // from the settings file, else the system's language
  void writeTrackLanguages();

  QTabWidget* bsSkinPageControl1 = nullptr;
  QWidget* bsSkinTabSheet1 = nullptr;  // "CPU设置"
  QWidget* bsSkinTabSheet2 = nullptr;  // "常规设置"
  QGroupBox* bsSkinPanel4 = nullptr;   // "转换时CPU利用方式"
  QRadioButton* bsSkinCheckRadioBox9 = nullptr;
  QRadioButton* bsSkinCheckRadioBox10 = nullptr;
  QRadioButton* bsSkinCheckRadioBox11 = nullptr;
  QRadioButton* bsSkinCheckRadioBox12 = nullptr;
  QGroupBox* bsSkinPanel2 = nullptr;  // "转换参数"
  QLabel* bsSkinStdLabel1 = nullptr;
  QComboBox* bsSkinComboBox2 = nullptr;  // thread count "1".."19"
  QCheckBox* bsSkinCheckRadioBox8 = nullptr;
  QGroupBox* bsSkinPanel3 = nullptr;  // "转换工作完成后"
  QRadioButton* bsSkinCheckRadioBox1 = nullptr;
  QRadioButton* bsSkinCheckRadioBox2 = nullptr;
  QRadioButton* bsSkinCheckRadioBox4 = nullptr;
  QRadioButton* bsSkinCheckRadioBox5 = nullptr;
  QGroupBox* bsSkinPanel1 = nullptr;  // "如果输出文件存在时"
  QRadioButton* bsSkinCheckRadioBox3 = nullptr;
  QRadioButton* bsSkinCheckRadioBox6 = nullptr;
  QWidget* tracksTab = nullptr;                    // "音轨和字幕"
  QComboBox* preferredAudioLanguage = nullptr;     // "首选音频语言"
  QComboBox* preferredSubtitleLanguage = nullptr;  // "首选字幕语言"
  QPushButton* bsSkinButton6 = nullptr;  // "确定"
  QPushButton* bsSkinButton1 = nullptr;  // "取消"

 private:
  QRadioButton* priorityButton(int priority) const;
  QRadioButton* afterDoneButton(int action) const;
  void guarded(void (TForm5::*handler)());

  // Selects the first of `languages` in `combo` and keeps the rest.
  void showLanguages(QComboBox* combo, const std::string& languages, std::string& stored);
  std::string languagesOf(const QComboBox* combo, const std::string& stored) const;

  Settings& m_settings;
  std::string m_storedAudioLanguages;  // as read: what the list shows first, then the rest
  std::string m_storedSubtitleLanguages;
  std::function<void(bool)> m_switchPreview;
  std::function<void(const QString&)> m_reportError;
};

}  // namespace vantoro::app
