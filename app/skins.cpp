/*
 * Holds eight color themes, turns one into a Qt style sheet and a matching palette, applies the
 * pair to the whole application, and offers a dialog to pick one. skinStyleSheet() fills a fixed
 * template by replacing @-names with the chosen theme's colors. skinPalette() maps the same colors
 * to palette roles, so widgets drawn by either path agree. SkinEngine keeps the active index and
 * pushes both onto the QApplication whenever it changes. SelectSkinDialog lists the themes in
 * index order and gives only its preview frame the highlighted theme, leaving the rest of the
 * dialog in the active one.
 */
#include "skins.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace vantoro::app {
namespace {

// One theme's colors as "#rrggbb" strings. QColor reads them for the palette, and they are pasted
// as text into the style sheet; name is what the list shows.
struct Theme {
  const char16_t* name;
  const char* window;      // window background
  const char* panel;       // group and tab background
  const char* base;        // inputs and lists
  const char* text;
  const char* accent;      // selection, focus, title strip
  const char* buttonTop;   // button gradient
  const char* buttonBottom;
  const char* border;
};

// Entries are in index order: the stored skin index and the dialog's list row both point here, and
// index 1 (kDesignSkin) is the starting theme. The array holds exactly kSkinCount entries, so the
// two change together.
const std::array<Theme, kSkinCount> kThemes{{
    {u"木星战甲", "#f3f2f1", "#ffffff", "#ffffff", "#262626", "#d24726", "#ffffff", "#ece9e6", "#c8c6c4"},
    {u"土星战甲", "#2d3540", "#38424f", "#252c35", "#e9eef3", "#3c9be8", "#52606f", "#3b4653", "#1c222a"},
    {u"宇宙战甲", "#221d27", "#2e2733", "#1a161e", "#efe6d2", "#c9a44c", "#4a3f50", "#30283a", "#14111a"},
    {u"星河战甲", "#1c2633", "#243142", "#151d28", "#e3f1fb", "#1fb5d8", "#35506b", "#233447", "#0f151d"},
    {u"银河战甲", "#e7edf4", "#f5f8fb", "#ffffff", "#1d2b3a", "#2f6db5", "#ffffff", "#d6e1ee", "#a9b9cc"},
    {u"金星战甲", "#e4e6e8", "#f1f2f3", "#ffffff", "#24282c", "#6b7b8c", "#fafafa", "#d3d6d9", "#a3a8ad"},
    {u"火星战甲", "#fafafa", "#ffffff", "#ffffff", "#202020", "#c0392b", "#ffffff", "#efefef", "#d0d0d0"},
    {u"水星战甲", "#dcefee", "#ecf7f6", "#ffffff", "#12302e", "#00897b", "#f7fcfb", "#c9e6e3", "#8fc3bd"},
}};

// at() throws std::out_of_range outside 0..kSkinCount-1; the public functions check the range
// first and return an empty value instead.
const Theme& theme(int index) { return kThemes.at(static_cast<size_t>(index)); }

}  // namespace

QString skinDisplayName(int index) {
  if (index < 0 || index >= kSkinCount) return {};
  return QString::fromUtf16(theme(index).name);
}

QString skinStyleSheet(int index) {
  if (index < 0 || index >= kSkinCount) return {};
  const Theme& t = theme(index);
  // Placeholders are @names, and none is a prefix of another (@buttonTop, @buttonBottom, @border),
  // so the replace order below cannot cut one in half; a new name such as @button would break
  // that. The QWidget#Panel6 rule holds no placeholder, so it stays #101010 in every theme.
  QString sheet = QStringLiteral(R"(
QWidget { color: @text; font-size: 9pt; }
QWidget#TForm1, QDialog, QWidget#logWindow { background: @window; }
QMenuBar { background: @panel; border-bottom: 1px solid @border; }
QMenuBar::item { padding: 2px 9px; background: transparent; }
QMenuBar::item:selected { background: @accent; color: #ffffff; }
QMenu { background: @panel; border: 1px solid @border; }
QMenu::item { padding: 4px 24px 4px 20px; }
QMenu::item:selected { background: @accent; color: #ffffff; }
QMenu::item:disabled { color: @muted; }
QMenu::separator { height: 1px; background: @border; margin: 3px 6px; }
QFrame#toolbarStrip { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @panel, stop:1 @window);
  border-bottom: 1px solid @border; }
QGroupBox { background: @panel; border: 1px solid @border; border-radius: 4px; margin-top: 14px; }
QGroupBox#jobGroup { margin-top: 0px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: @accent; font-weight: bold; }
QPushButton, QToolButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonTop, stop:1 @buttonBottom);
  border: 1px solid @border; border-radius: 4px; padding: 3px 8px; }
QPushButton:hover, QToolButton:hover { border-color: @accent; }
QPushButton:pressed, QToolButton:pressed { background: @accent; color: #ffffff; }
QPushButton:disabled, QToolButton:disabled { color: @muted; }
QToolButton[bigButton="true"] { background: transparent; border: 1px solid transparent; }
QToolButton[bigButton="true"]:hover { border-color: @accent; background: @panel; }
QToolButton[bigButton="true"]::menu-indicator { subcontrol-position: bottom right; }
QToolButton[pictureButton="true"] { padding: 2px; }
QLineEdit, QPlainTextEdit, QListWidget { background: @base; border: 1px solid @border; border-radius: 3px;
  selection-background-color: @accent; selection-color: #ffffff; }
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView { background: @base; border: 1px solid @accent; selection-background-color: @accent;
  selection-color: #ffffff; outline: 0; }
QTabWidget::pane { background: @panel; border: 1px solid @border; border-radius: 3px; top: -1px; }
QTabBar::tab { background: @window; border: 1px solid @border; padding: 4px 14px; margin-right: 2px;
  border-top-left-radius: 4px; border-top-right-radius: 4px; }
QTabBar::tab:selected { background: @panel; border-bottom-color: @panel; color: @accent; font-weight: bold; }
QTableView { background: @base; gridline-color: @border; border: 1px solid @border;
  selection-background-color: @accent; selection-color: #ffffff; }
QHeaderView::section { background: @buttonBottom; border: 0; border-right: 1px solid @border;
  border-bottom: 1px solid @border; padding: 2px 4px; }
QSlider::groove:horizontal { height: 4px; background: @border; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent; border-radius: 2px; }
QSlider::handle:horizontal { background: @buttonTop; border: 1px solid @accent; width: 10px; margin: -5px 0;
  border-radius: 5px; }
QWidget#Panel6 { background: #101010; border: 1px solid @border; }
)");
  // @muted is the text color at alpha 110 of 255, written as rgba(). For the first theme, text
  // #262626 gives rgba(38, 38, 38, 110).
  QColor mutedColor(t.text);
  mutedColor.setAlpha(110);
  // Each replace() edits sheet in place, replaces every occurrence and returns the sheet, which
  // lets the calls chain.
  sheet.replace(QLatin1String("@window"), QLatin1String(t.window))
      .replace(QLatin1String("@panel"), QLatin1String(t.panel))
      .replace(QLatin1String("@base"), QLatin1String(t.base))
      .replace(QLatin1String("@text"), QLatin1String(t.text))
      .replace(QLatin1String("@accent"), QLatin1String(t.accent))
      .replace(QLatin1String("@buttonTop"), QLatin1String(t.buttonTop))
      .replace(QLatin1String("@buttonBottom"), QLatin1String(t.buttonBottom))
      .replace(QLatin1String("@border"), QLatin1String(t.border))
      .replace(QLatin1String("@muted"), QStringLiteral("rgba(%1, %2, %3, 110)")
                                            .arg(mutedColor.red())
                                            .arg(mutedColor.green())
                                            .arg(mutedColor.blue()));
  return sheet;
}

// Out of range gives a default QPalette. Buttons take the lower gradient color and AlternateBase
// the panel color; highlighted text is white, as selection-color is in the sheet.
QPalette skinPalette(int index) {
  if (index < 0 || index >= kSkinCount) return {};
  const Theme& t = theme(index);
  QPalette p;
  p.setColor(QPalette::Window, QColor(t.window));
  p.setColor(QPalette::WindowText, QColor(t.text));
  p.setColor(QPalette::Base, QColor(t.base));
  p.setColor(QPalette::AlternateBase, QColor(t.panel));
  p.setColor(QPalette::Text, QColor(t.text));
  p.setColor(QPalette::Button, QColor(t.buttonBottom));
  p.setColor(QPalette::ButtonText, QColor(t.text));
  p.setColor(QPalette::Highlight, QColor(t.accent));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(t.panel));
  p.setColor(QPalette::ToolTipText, QColor(t.text));
  p.setColor(QPalette::Link, QColor(t.accent));
  // Disabled text uses the same alpha 110 as @muted, so disabled text drawn from the palette and
  // from the sheet looks alike.
  QColor disabled(t.text);
  disabled.setAlpha(110);
  p.setColor(QPalette::Disabled, QPalette::Text, disabled);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  return p;
}

// Applies kDesignSkin at once. If no QApplication exists yet, apply() does nothing, and
// setSkinIndex() with the same index does not apply again. The theme therefore takes effect only
// when the engine is made after the QApplication, or when the index later changes.
SkinEngine::SkinEngine() { apply(); }

bool SkinEngine::setSkinIndex(int index) {
  if (index < 0 || index >= kSkinCount || index == m_index) return false;
  m_index = index;
  apply();
  return true;
}

// Setting both on the application restyles every open window and every later one. With only a
// QCoreApplication, or none, the cast yields null and nothing is set.
void SkinEngine::apply() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  app->setPalette(skinPalette(m_index));
  app->setStyleSheet(skinStyleSheet(m_index));
}

SelectSkinDialog::SelectSkinDialog(int current, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select skin"));
  setObjectName(QStringLiteral("bsSelectSkinDialog1"));
  // CustomizeWindowHint drops the default title-bar buttons, leaving only the title and the close
  // button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  m_list = new QListWidget(this);
  m_list->setAccessibleName(QStringLiteral(u"皮肤"));
  // Row i is theme i, which selectedIndex() relies on.
  for (int i = 0; i < kSkinCount; ++i) m_list->addItem(skinDisplayName(i));
  m_list->setFixedWidth(150);

  // A small window made of the controls the program uses, drawn in the
  // highlighted theme.
  m_preview = new QFrame(this);
  m_preview->setObjectName(QStringLiteral("skinPreview"));
  m_preview->setAutoFillBackground(true);
  m_preview->setMinimumSize(300, 220);
  m_preview->setAccessibleName(QStringLiteral(u"预览"));
  auto* previewLayout = new QVBoxLayout(m_preview);
  auto* title = new QLabel(QStringLiteral(u"Vantoro蓝光高清格式转换器"), m_preview);
  title->setStyleSheet(QStringLiteral("font-weight: bold;"));
  previewLayout->addWidget(title);
  auto* group = new QGroupBox(QStringLiteral(u"视频预览"), m_preview);
  auto* groupLayout = new QVBoxLayout(group);
  auto* combo = new QComboBox(group);
  combo->addItems({QStringLiteral(u"BD视频"), QStringLiteral(u"常用视频")});
  groupLayout->addWidget(combo);
  groupLayout->addWidget(new QRadioButton(QStringLiteral(u"正常优先级进行"), group));
  auto* check = new QCheckBox(QStringLiteral(u"转换时进行实时视频预览"), group);
  check->setChecked(true);
  groupLayout->addWidget(check);
  previewLayout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QPushButton(QStringLiteral(u"开始"), m_preview));
  auto* disabled = new QPushButton(QStringLiteral(u"停止"), m_preview);
  disabled->setEnabled(false);
  buttons->addWidget(disabled);
  previewLayout->addLayout(buttons);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->button(QDialogButtonBox::Ok)->setText(QStringLiteral(u"确定"));
  box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(m_list);
  top->addWidget(m_preview, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(box);

  // Moving the highlight redraws the preview; a double click accepts with that row.
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { showPreview(row); });
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // An out-of-range current falls back to the first theme.
  m_list->setCurrentRow(current >= 0 && current < kSkinCount ? current : 0);
  // Called again in case setting the row emitted no change, so the preview is drawn from the
  // start.
  showPreview(m_list->currentRow());
}

int SelectSkinDialog::selectedIndex() const { return m_list->currentRow(); }

// A row of -1 (no current item) leaves the preview as it is.
void SelectSkinDialog::showPreview(int index) {
  if (index < 0) return;
  m_preview->setPalette(skinPalette(index));
  // The sheet goes on the preview alone, so the rest of the dialog keeps the active theme. The
  // sheet's background rules name other widgets, not this frame, so an extra rule paints the frame
  // with the theme's window color.
  m_preview->setStyleSheet(skinStyleSheet(index) +
                           QStringLiteral("QFrame#skinPreview { background: %1; }").arg(skinPalette(index).color(QPalette::Window).name()));
}

}  // namespace vantoro::app
