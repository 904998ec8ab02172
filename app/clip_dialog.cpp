/*
 * Builds a dialog with a start field and an end field, each with a button that copies a position
 * into it, plus buttons that clear both fields, accept or reject. setUp must run before each
 * showing: it stores the position source, labels the file and fills the fields. After acceptance
 * the caller reads startText and endText.
 */
#include "clip_dialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_button.h"

namespace vantoro::app {

namespace {

// Converts a std::string, here the text clipTimeText gives, to a QString.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TClipDialog::TClipDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("clipDialog"));
  setWindowTitle(QStringLiteral(u"截取片段"));
  setAccessibleName(windowTitle());

  m_fileLabel = new QLabel(this);
  m_fileLabel->setObjectName(QStringLiteral("clipFile"));
  m_fileLabel->setWordWrap(true);

  auto* grid = new QGridLayout;
  // Adds one grid row of caption, edit and button, and writes the new edit and button into the
  // referenced members. chopped(1) drops the caption's trailing colon, so the edit for "开始：" is
  // named "开始".
  const auto row = [&](int at, const QString& caption, const char* editName, QLineEdit*& edit, const char* hereName,
                       QPushButton*& here) {
    auto* label = new QLabel(caption, this);
    edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(editName));
    edit->setAccessibleName(caption.chopped(1));
    edit->setPlaceholderText(QStringLiteral("00:00:00.000"));
    label->setBuddy(edit);
    here = dialogButton(this, hereName, QStringLiteral(u"设为当前位置"),
                        caption.chopped(1) + QStringLiteral(u"设为当前位置"));
    grid->addWidget(label, at, 0);
    grid->addWidget(edit, at, 1);
    grid->addWidget(here, at, 2);
  };
  row(0, QStringLiteral(u"开始："), "clipStart", startEdit, "clipStartHere", startHereButton);
  row(1, QStringLiteral(u"结束："), "clipEnd", endEdit, "clipEndHere", endHereButton);

  wholeFileButton = dialogButton(this, "clipWholeFile", QStringLiteral(u"整个文件"), QStringLiteral(u"整个文件"));
  wholeFileButton->setToolTip(QStringLiteral(u"清空开始和结束：转换整个文件"));
  okButton = dialogButton(this, "clipOk", QStringLiteral(u"确定"), QStringLiteral(u"确定"));
  okButton->setDefault(true);
  cancelButton = dialogButton(this, "clipCancel", QStringLiteral(u"取消"), QStringLiteral(u"取消"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(wholeFileButton);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_fileLabel);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // m_position stays empty until setUp supplies one, so the test keeps an empty std::function from
  // being called and the button then does nothing.
  connect(startHereButton, &QPushButton::clicked, this, [this] {
    if (m_position) startEdit->setText(qs(clipTimeText(m_position())));
  });
  connect(endHereButton, &QPushButton::clicked, this, [this] {
    if (m_position) endEdit->setText(qs(clipTimeText(m_position())));
  });
  connect(wholeFileButton, &QPushButton::clicked, this, [this] {
    startEdit->clear();
    endEdit->clear();
  });
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TClipDialog::setUp(const QString& fileName, int64_t durationUs, std::optional<ClipRange> part,
                        std::function<int64_t()> position) {
  m_position = std::move(position);
  QString about = QFileInfo(fileName).fileName();
  if (durationUs > 0) about += QStringLiteral(u"（时长 ") + qs(clipTimeText(durationUs)) + QStringLiteral(u"）");
  m_fileLabel->setText(about);
  // Without a part the start is 0. The end is the part's start plus its length, for example
  // 5,000,000 + 2,000,000 = 7,000,000 µs; without a part it is the duration when that is positive,
  // and otherwise empty.
  const int64_t start = part ? part->startUs : 0;
  startEdit->setText(qs(clipTimeText(start)));
  if (part) endEdit->setText(qs(clipTimeText(part->startUs + part->lengthUs)));
  else if (durationUs > 0) endEdit->setText(qs(clipTimeText(durationUs)));
  else endEdit->clear();
  // Focus and selection let the user type a new start over the old one at once.
  startEdit->setFocus();
  startEdit->selectAll();
}

// Surrounding spaces are removed; an empty text is what the whole-file button leaves.
QString TClipDialog::startText() const { return startEdit->text().trimmed(); }
QString TClipDialog::endText() const { return endEdit->text().trimmed(); }

}  // namespace vantoro::app
