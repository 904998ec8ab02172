/*
 * Builds the options dialog with three tabs: CPU priority, thread count and preview; completion
 * action and overwrite policy; and the preferred audio and subtitle languages. The constructor
 * ends in FormCreate, which loads the stored options and languages into the controls. state and
 * setState translate between OptionsState integers and the radio buttons, with priority and
 * completion action each 0..3 and overwriteFile 0 for overwrite and 1 for rename. Every button
 * handler runs through guarded, which sends an escaping exception to the reportError callback or
 * rethrows it when none was given.
 */
#include "tform5.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "error_reporting.h"
#include "track_choice.h"

namespace vantoro::app {
namespace {

// Adds the button to the layout for its position and to the QButtonGroup, whose default
// exclusivity lets only one button of the group be checked. The accessible name is trimmed because
// one caption starts with a space.
QRadioButton* radio(const QString& caption, const char* name, QWidget* parent, QVBoxLayout* layout,
                    QButtonGroup* group) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAccessibleName(caption.trimmed());
  layout->addWidget(b);
  group->addButton(b);
  return b;
}

QGroupBox* group(const QString& caption, const char* name, QWidget* parent) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(QLatin1String(name));
  g->setAccessibleName(caption);
  return g;
}

}  // namespace

TForm5::TForm5(Settings& settings, std::function<void(bool)> switchPreview,
               std::function<void(const QString&)> reportError, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_switchPreview(std::move(switchPreview)),
      m_reportError(std::move(reportError)) {
  setObjectName(QStringLiteral("TForm5"));
  setWindowTitle(QStringLiteral(u"选项"));
  // Closed with "确定" or "取消" only: no caption buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(420, 300);

  bsSkinPageControl1 = new QTabWidget(this);
  bsSkinPageControl1->setObjectName(QStringLiteral("bsSkinPageControl1"));

  // The tab pages have no parent yet; addTab reparents them to the tab widget.
  bsSkinTabSheet1 = new QWidget;
  bsSkinTabSheet1->setObjectName(QStringLiteral("bsSkinTabSheet1"));
  auto* cpuLayout = new QVBoxLayout(bsSkinTabSheet1);
  bsSkinPanel4 = group(QStringLiteral(u"转换时CPU利用方式"), "bsSkinPanel4", bsSkinTabSheet1);
  auto* priorityLayout = new QVBoxLayout(bsSkinPanel4);
  // Parented to the dialog rather than the panel. Exclusive by default, so setting one priority
  // button unchecks the others.
  auto* priorityGroup = new QButtonGroup(this);
  bsSkinCheckRadioBox9 = radio(QStringLiteral(u"系统空闲时进行"), "bsSkinCheckRadioBox9", bsSkinPanel4, priorityLayout, priorityGroup);
  bsSkinCheckRadioBox10 = radio(QStringLiteral(u"最低优先级进行"), "bsSkinCheckRadioBox10", bsSkinPanel4, priorityLayout, priorityGroup);
  bsSkinCheckRadioBox11 = radio(QStringLiteral(u"较低优先级进行"), "bsSkinCheckRadioBox11", bsSkinPanel4, priorityLayout, priorityGroup);
  bsSkinCheckRadioBox12 = radio(QStringLiteral(u"正常优先级进行"), "bsSkinCheckRadioBox12", bsSkinPanel4, priorityLayout, priorityGroup);
  // This is only the default until FormCreate applies the stored settings.
  bsSkinCheckRadioBox12->setChecked(true);
  cpuLayout->addWidget(bsSkinPanel4);

  bsSkinPanel2 = group(QStringLiteral(u"转换参数"), "bsSkinPanel2", bsSkinTabSheet1);
  auto* paramLayout = new QVBoxLayout(bsSkinPanel2);
  bsSkinStdLabel1 = new QLabel(QStringLiteral(u"程序最大运行线程数--（同时进行转换的文件个数）"), bsSkinPanel2);
  bsSkinStdLabel1->setObjectName(QStringLiteral("bsSkinStdLabel1"));
  bsSkinComboBox2 = new QComboBox(bsSkinPanel2);
  bsSkinComboBox2->setObjectName(QStringLiteral("bsSkinComboBox2"));
  // The items are "1".."19" at indexes 0..18, so index = count − 1. Both setState and threadCount
  // rely on this mapping.
  for (int i = 1; i <= 19; ++i) bsSkinComboBox2->addItem(QString::number(i));
  bsSkinComboBox2->setCurrentIndex(0);
  bsSkinComboBox2->setAccessibleName(bsSkinStdLabel1->text());
  // The buddy makes the label's mnemonic move focus to the combo box.
  bsSkinStdLabel1->setBuddy(bsSkinComboBox2);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(bsSkinStdLabel1);
  countRow->addWidget(bsSkinComboBox2);
  countRow->addStretch();
  paramLayout->addLayout(countRow);
  bsSkinCheckRadioBox8 = new QCheckBox(QStringLiteral(u"转换时进行实时视频预览"), bsSkinPanel2);
  bsSkinCheckRadioBox8->setObjectName(QStringLiteral("bsSkinCheckRadioBox8"));
  bsSkinCheckRadioBox8->setAccessibleName(bsSkinCheckRadioBox8->text());
  paramLayout->addWidget(bsSkinCheckRadioBox8);
  cpuLayout->addWidget(bsSkinPanel2);
  cpuLayout->addStretch();

  bsSkinTabSheet2 = new QWidget;
  bsSkinTabSheet2->setObjectName(QStringLiteral("bsSkinTabSheet2"));
  auto* generalLayout = new QVBoxLayout(bsSkinTabSheet2);
  bsSkinPanel3 = group(QStringLiteral(u"转换工作完成后"), "bsSkinPanel3", bsSkinTabSheet2);
  auto* doneLayout = new QVBoxLayout(bsSkinPanel3);
  auto* doneGroup = new QButtonGroup(this);
  bsSkinCheckRadioBox1 = radio(QStringLiteral(u"自动打开输出文件夹"), "bsSkinCheckRadioBox1", bsSkinPanel3, doneLayout, doneGroup);
  bsSkinCheckRadioBox2 = radio(QStringLiteral(u"自动关闭计算机"), "bsSkinCheckRadioBox2", bsSkinPanel3, doneLayout, doneGroup);
  bsSkinCheckRadioBox4 = radio(QStringLiteral(u" 播放提示音乐"), "bsSkinCheckRadioBox4", bsSkinPanel3, doneLayout, doneGroup);
  bsSkinCheckRadioBox5 = radio(QStringLiteral(u"不进行任何操作"), "bsSkinCheckRadioBox5", bsSkinPanel3, doneLayout, doneGroup);
  bsSkinCheckRadioBox1->setChecked(true);
  generalLayout->addWidget(bsSkinPanel3);
  bsSkinPanel1 = group(QStringLiteral(u"如果输出文件存在时"), "bsSkinPanel1", bsSkinTabSheet2);
  auto* existsLayout = new QVBoxLayout(bsSkinPanel1);
  auto* existsGroup = new QButtonGroup(this);
  bsSkinCheckRadioBox3 = radio(QStringLiteral(u"直接覆盖输出文件"), "bsSkinCheckRadioBox3", bsSkinPanel1, existsLayout, existsGroup);
  bsSkinCheckRadioBox6 = radio(QStringLiteral(u"自动重命名输出文件"), "bsSkinCheckRadioBox6", bsSkinPanel1, existsLayout, existsGroup);
  bsSkinCheckRadioBox6->setChecked(true);
  generalLayout->addWidget(bsSkinPanel1);
  generalLayout->addStretch();

  // The languages of tracks, a page of their own after the two pages above.
  tracksTab = new QWidget;
  tracksTab->setObjectName(QStringLiteral("tracksTab"));
  auto* tracksLayout = new QVBoxLayout(tracksTab);
  auto* languagesGroup = group(QStringLiteral(u"首选语言"), "languagesGroup", tracksTab);
  auto* languagesForm = new QFormLayout(languagesGroup);
  // Each item shows the option's UTF-8 name and carries its code as item data, which showLanguages
  // finds with findData and languagesOf reads with currentData. The explicit lengths mean neither
  // text needs to be null-terminated.
  const auto languageCombo = [&](const QString& caption, const char* name) {
    auto* combo = new QComboBox(languagesGroup);
    combo->setObjectName(QLatin1String(name));
    combo->setAccessibleName(caption);
    for (const LanguageOption& option : languageOptions())
      combo->addItem(QString::fromUtf8(option.name.data(), static_cast<qsizetype>(option.name.size())),
                     QString::fromLatin1(option.code.data(), static_cast<qsizetype>(option.code.size())));
    languagesForm->addRow(caption, combo);
    return combo;
  };
  preferredAudioLanguage = languageCombo(QStringLiteral(u"首选音频语言"), "preferredAudioLanguage");
  preferredSubtitleLanguage = languageCombo(QStringLiteral(u"首选字幕语言"), "preferredSubtitleLanguage");
  auto* languagesNote = new QLabel(QStringLiteral(u"用于没有单独选择音轨和字幕的文件"), languagesGroup);
  languagesNote->setWordWrap(true);
  languagesForm->addRow(languagesNote);
  tracksLayout->addWidget(languagesGroup);
  tracksLayout->addStretch();

  bsSkinPageControl1->addTab(bsSkinTabSheet1, QStringLiteral(u"CPU设置"));
  bsSkinPageControl1->addTab(bsSkinTabSheet2, QStringLiteral(u"常规设置"));
  bsSkinPageControl1->addTab(tracksTab, QStringLiteral(u"音轨和字幕"));
  bsSkinPageControl1->setCurrentIndex(0);

  bsSkinButton6 = new QPushButton(QStringLiteral(u"确定"), this);
  bsSkinButton6->setObjectName(QStringLiteral("bsSkinButton6"));
  bsSkinButton6->setDefault(true);
  bsSkinButton1 = new QPushButton(QStringLiteral(u"取消"), this);
  bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
  for (QPushButton* b : {bsSkinButton6, bsSkinButton1}) {
    b->setAccessibleName(b->text());
    b->setFixedSize(80, 28);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bsSkinButton6);
  buttons->addWidget(bsSkinButton1);
  // Installing the layout on the dialog sizes the tab widget, so it needs no geometry of its own.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bsSkinPageControl1);
  layout->addLayout(buttons);

  // Routing through guarded keeps an exception in a click handler from escaping the Qt slot.
  connect(bsSkinButton6, &QPushButton::clicked, this, [this] { guarded(&TForm5::bsSkinButton6Click); });
  connect(bsSkinButton1, &QPushButton::clicked, this, [this] { guarded(&TForm5::bsSkinButton1Click); });
  // toggled fires on user clicks and on programmatic setChecked; setState blocks it, so that
  // programmatic path never reaches the engine.
  connect(bsSkinCheckRadioBox8, &QCheckBox::toggled, this, [this] { guarded(&TForm5::bsSkinCheckRadioBox8Click); });

  // Runs last, because it writes into the controls built above.
  FormCreate();
}

// Calls the member through the pointer. If no reportError callback was given, the exception is
// rethrown unchanged; otherwise its message from exceptionMessage is reported and the exception is
// dropped. An exception thrown by the callback itself still propagates.
void TForm5::guarded(void (TForm5::*handler)()) {
  try {
    (this->*handler)();
  } catch (...) {
    if (!m_reportError) throw;
    m_reportError(exceptionMessage(std::current_exception()));
  }
}

void TForm5::FormCreate() {
  // The five options come first and then the track languages. Button1Click also pushes the loaded
  // preview state to the engine.
  Button1Click();
  readTrackLanguages();
}

void TForm5::Button1Click() {
  setState(m_settings.readOptions());
  // Setting the box switches the engine's preview even when it did not change.
  bsSkinCheckRadioBox8Click();
}

// Writes only the five options; the track languages are stored separately by writeTrackLanguages.
void TForm5::Button2Click() { m_settings.writeOptions(state()); }

void TForm5::bsSkinButton6Click() {
  // If either write throws, guarded reports the error and accept is skipped, so the dialog stays
  // open.
  Button2Click();
  writeTrackLanguages();
  accept();
}

void TForm5::bsSkinButton1Click() { reject(); }

void TForm5::bsSkinCheckRadioBox8Click() {
  // An empty callback means there is no engine to notify.
  if (m_switchPreview) m_switchPreview(bsSkinCheckRadioBox8->isChecked());
}

OptionsState TForm5::state() const {
  OptionsState s;
  s.threadCount = threadCount();
  s.afterDone = afterDone();
  s.threadPriority = threadPriority();
  // Inverted on purpose: 0 is "直接覆盖输出文件" (overwrite) and 1 is "自动重命名输出文件" (rename).
  s.overwriteFile = overwriteFiles() ? 0 : 1;
  s.showPreview = showPreview();
  return s;
}

void TForm5::setState(const OptionsState& s) {
  // Clamping keeps any stored value on an existing item. For example, 0 gives "1" at index 0, and
  // 25 gives "19" at index 18.
  bsSkinComboBox2->setCurrentIndex(qBound(1, s.threadCount, 19) - 1);
  // An out-of-range value makes the lookup return nullptr, which leaves the button that was
  // already checked.
  if (QRadioButton* b = afterDoneButton(s.afterDone)) b->setChecked(true);
  if (QRadioButton* b = priorityButton(s.threadPriority)) b->setChecked(true);
  (s.overwriteFile == 0 ? bsSkinCheckRadioBox3 : bsSkinCheckRadioBox6)->setChecked(true);
  // Blocks toggled until the end of the scope, so setState never calls switchPreview; Button1Click
  // calls it once afterwards.
  const QSignalBlocker block(bsSkinCheckRadioBox8);
  bsSkinCheckRadioBox8->setChecked(s.showPreview);
}

int TForm5::threadCount() const { return bsSkinComboBox2->currentText().toInt(); }

int TForm5::threadPriority() const {
  // Every p from 0 to 3 maps to a non-null button. If none is checked, normal priority (3) is
  // returned.
  for (int p = 0; p < 4; ++p)
    if (priorityButton(p)->isChecked()) return p;
  return 3;
}

int TForm5::afterDone() const {
  for (int a = 0; a < 4; ++a)
    if (afterDoneButton(a)->isChecked()) return a;
  // If no button is checked, 3 ("不进行任何操作", do nothing) is returned.
  return 3;
}

bool TForm5::overwriteFiles() const { return bsSkinCheckRadioBox3->isChecked(); }

bool TForm5::showPreview() const { return bsSkinCheckRadioBox8->isChecked(); }

void TForm5::readTrackLanguages() {
  // Passes the system locale's name, such as "zh_CN", to Settings along with the read.
  const TrackLanguages languages = m_settings.readTrackLanguages(QLocale::system().name());
  showLanguages(preferredAudioLanguage, languages.audio, m_storedAudioLanguages);
  showLanguages(preferredSubtitleLanguage, languages.subtitles, m_storedSubtitleLanguages);
}

void TForm5::writeTrackLanguages() {
  // Remembers the saved lists, so later calls to languagesOf compare against what was just
  // written.
  m_storedAudioLanguages = preferredAudioLanguages();
  m_storedSubtitleLanguages = preferredSubtitleLanguages();
  m_settings.writeTrackLanguages({m_storedAudioLanguages, m_storedSubtitleLanguages});
}

std::string TForm5::preferredAudioLanguages() const {
  return languagesOf(preferredAudioLanguage, m_storedAudioLanguages);
}

std::string TForm5::preferredSubtitleLanguages() const {
  return languagesOf(preferredSubtitleLanguage, m_storedSubtitleLanguages);
}

// Stores the whole list and shows its first code. An empty list shows "chi". For "chi;eng", the
// combo selects the item whose data is "chi" and stored keeps "chi;eng". A code the combo lacks is
// appended as a new item named by languageName and then selected.
void TForm5::showLanguages(QComboBox* combo, const std::string& languages, std::string& stored) {
  stored = languages;
  const std::vector<std::string> codes = languageList(languages);
  const QString first = codes.empty() ? QStringLiteral("chi") : QString::fromStdString(codes.front());
  int at = combo->findData(first);
  if (at < 0) {  // a language the list does not offer, stored by hand
    combo->addItem(QString::fromStdString(languageName(first.toStdString())), first);
    at = combo->count() - 1;
  }
  combo->setCurrentIndex(at);
}

// Returns the whole stored list only while the combo still shows its first code; otherwise it
// returns just the shown code. For example, with "chi;eng" stored, showing chi returns "chi;eng",
// while choosing eng returns "eng".
std::string TForm5::languagesOf(const QComboBox* combo, const std::string& stored) const {
  const std::string shown = combo->currentData().toString().toStdString();
  // The rest of a list stored by hand stays behind the language shown first.
  const std::vector<std::string> codes = languageList(stored);
  if (!codes.empty() && codes.front() == shown) return stored;
  return shown;
}

// Maps 0..3 to the buttons from top (idle) to bottom (normal). Any other value gives nullptr,
// which setState tests.
QRadioButton* TForm5::priorityButton(int priority) const {
  switch (priority) {
    case 0: return bsSkinCheckRadioBox9;
    case 1: return bsSkinCheckRadioBox10;
    case 2: return bsSkinCheckRadioBox11;
    case 3: return bsSkinCheckRadioBox12;
    default: return nullptr;
  }
}

// The mapping does not follow the names' numbering: 2 maps to bsSkinCheckRadioBox4 and 3 to
// bsSkinCheckRadioBox5. Any other value gives nullptr.
QRadioButton* TForm5::afterDoneButton(int action) const {
  switch (action) {
    case 0: return bsSkinCheckRadioBox1;
    case 1: return bsSkinCheckRadioBox2;
    case 2: return bsSkinCheckRadioBox4;
    case 3: return bsSkinCheckRadioBox5;
    default: return nullptr;
  }
}

}  // namespace vantoro::app
