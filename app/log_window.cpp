/*
 * Keeps every line in m_lines with the job of its task, and shows in the memo only the lines that
 * pass the current filter. append adds to both, the memo only when the line passes; showJob and
 * showAll change the filter and rebuild the memo from m_lines through refill. Copy and save read
 * the memo's text, so they take only the lines shown.
 */
#include "log_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "dialog_button.h"
#include "dialogs.h"
#include "tform1.h"

namespace vantoro::app {
namespace {

// As many lines as the memo keeps; older ones go first.
constexpr size_t kMaxLines = 20000;

}  // namespace

LogWindow::LogWindow(Dialogs& dialogs, JobOfTask jobOfTask, QWidget* parent)
    : QWidget(parent, Qt::Window), m_dialogs(dialogs), m_jobOfTask(std::move(jobOfTask)) {
  setObjectName(QStringLiteral("logWindow"));
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral(u"日志"));
  resize(680, 360);
  m_memo = new QPlainTextEdit(this);
  m_memo->setObjectName(QStringLiteral("mmoLog"));
  m_memo->setAccessibleName(QStringLiteral(u"日志"));
  m_memo->setReadOnly(true);
  // The memo drops its oldest blocks past the same cap that m_lines keeps.
  m_memo->setMaximumBlockCount(static_cast<int>(kMaxLines));

  m_filterLabel = new QLabel(this);
  m_filterLabel->setObjectName(QStringLiteral("logFilterLabel"));
  m_filterLabel->hide();
  // The filter caption and "显示全部" stay hidden until showJob.
  m_showAllButton = dialogButton(this, "logShowAllButton", QStringLiteral(u"显示全部"));
  m_showAllButton->hide();
  QPushButton* copy = dialogButton(this, "logCopyButton", QStringLiteral(u"复制全部"));
  QPushButton* save = dialogButton(this, "logSaveButton", QStringLiteral(u"保存…"));
  QPushButton* clear = dialogButton(this, "logClearButton", QStringLiteral(u"清空"));
  connect(m_showAllButton, &QPushButton::clicked, this, [this] { showAll(); });
  connect(copy, &QPushButton::clicked, this, [this] { copyAll(); });
  connect(save, &QPushButton::clicked, this, [this] { this->save(); });
  connect(clear, &QPushButton::clicked, this, [this] { this->clear(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_filterLabel);
  buttons->addWidget(m_showAllButton);
  buttons->addStretch();
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addWidget(clear);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_memo);
  layout->addLayout(buttons);
}

void LogWindow::append(const QString& line, int taskId) {
  Line entry{line, std::nullopt};
  // A task's job is asked once and cached; when the lookup finds none the line gets no job, so it
  // shows only while no filter is set, and the next line of that task asks again.
  if (taskId >= 0) {
    if (const auto known = m_taskJobs.find(taskId); known != m_taskJobs.end()) {
      entry.jobId = known->second;
    } else if (const std::optional<int64_t> job = m_jobOfTask ? m_jobOfTask(taskId) : std::nullopt) {
      m_taskJobs.emplace(taskId, *job);
      entry.jobId = job;
    }
  }
  // The oldest line goes before the new one is added, keeping the list at kMaxLines.
  if (m_lines.size() >= kMaxLines) m_lines.pop_front();
  m_lines.push_back(entry);
  // A line that does not pass the filter stays in m_lines and appears when refill runs after
  // showAll.
  if (shown(entry)) m_memo->appendPlainText(line);
}

void LogWindow::showJob(int64_t jobId, const QString& fileName) {
  m_shownJob = jobId;
  m_filterLabel->setText(QStringLiteral(u"只显示“%1”的日志").arg(fileName));
  m_filterLabel->show();
  m_showAllButton->show();
  refill();
}

void LogWindow::showAll() {
  m_shownJob.reset();
  m_filterLabel->hide();
  m_showAllButton->hide();
  refill();
}

// Joins the shown lines with newlines, replaces the memo's text and moves to the end so the latest
// line is in view.
void LogWindow::refill() {
  QString text;
  for (const Line& line : m_lines) {
    if (!shown(line)) continue;
    if (!text.isEmpty()) text += u'\n';
    text += line.text;
  }
  m_memo->setPlainText(text);
  m_memo->moveCursor(QTextCursor::End);
}

void LogWindow::copyAll() { QGuiApplication::clipboard()->setText(m_memo->toPlainText()); }

void LogWindow::save() {
  // The text is taken now, so the file holds what was shown when the button was pressed even if
  // lines arrive before the dialog answers.
  const QString text = m_memo->toPlainText();
  m_dialogs.saveFile(this, QStringLiteral(u"保存日志"), QStringLiteral(u"日志.txt"), QStringLiteral(u"文本文件|*.txt"),
                     [this, text](const QString& path) {
                       // An empty path ends the callback without writing.
                       if (path.isEmpty()) return;
                       QSaveFile file(path);
                       // A non-empty log gets a final newline; an empty one writes an empty file.
                       // QSaveFile replaces the file only on commit, so a failed write leaves the
                       // old file as it was.
                       const QByteArray bytes = text.isEmpty() ? QByteArray() : (text + u'\n').toUtf8();
                       if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                         m_dialogs.warning(this, QString::fromUtf8(kApplicationTitle),
                                           QStringLiteral(u"无法保存日志文件：") + path);
                     });
}

// Only the lines go; the filter and the cached task-to-job map stay.
void LogWindow::clear() {
  m_lines.clear();
  m_memo->clear();
}

void LogWindow::keyPressEvent(QKeyEvent* event) {
  // Only Escape without modifiers closes; every other key goes to QWidget.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace vantoro::app
