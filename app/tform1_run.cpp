// The conversion run: start, stop, pause and resume, the engine's progress and
// task ends, and what happens when the batch is over.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>
#include <optional>

#include "advanced_lists.h"
#include "build_tasks.h"
#include "catalogue.h"
#include "dialogs.h"
#include "office_combo.h"
#include "pictures.h"
#include "platform.h"
#include "player.h"
#include "program_places.h"
#include "progress_text.h"
#include "start_plan.h"
#include "tform1.h"
#include "user_messages.h"
#include "tform5.h"

namespace vantoro::app {

// Shared with the engine's threads, so it may outlive the window's members.
struct TForm1::RunLink {
  explicit RunLink(PostToUiFn post) : handOff(std::move(post)) {}
  UiHandOff handOff;
  std::atomic<bool> detached{false};
  std::atomic<uint64_t> batch{0};  // counts Starts; a report of an earlier batch is dropped
  std::mutex frameMutex;
  std::optional<engine::TPreviewFrame> frame;  // the newest preview frame not yet shown
  bool framePosted = false;
};

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
const QString kNotice = QStringLiteral(u"提示");

// The toolbar's numbered pictures: each state-dependent button shows one for
// enabled and one for disabled, and follows every change of its enabled state,
// whoever makes it.
class ToolbarPictures : public QObject {
 public:
  explicit ToolbarPictures(QObject* parent) : QObject(parent) {}

  void follow(QToolButton* button, ToolPicture look, int enabledPicture, int disabledPicture) {
    m_numbers.insert(button, {enabledPicture, disabledPicture});
    const QIcon drawn = toolbarIcon(look);
    QIcon icon;
    const QSize size = button->iconSize();
    icon.addPixmap(drawn.pixmap(size), QIcon::Normal);
    icon.addPixmap(greyed(drawn.pixmap(size)), QIcon::Disabled);
    button->setIcon(icon);
    button->installEventFilter(this);
    apply(button);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) apply(static_cast<QToolButton*>(watched));
    return QObject::eventFilter(watched, event);
  }

 private:
  void apply(QToolButton* button) {
    const auto [on, off] = m_numbers.value(button);
    button->setProperty("picture", button->isEnabled() ? on : off);
  }

  static QPixmap greyed(const QPixmap& source) {
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int grey = 110 + qGray(line[x]) / 3;
        line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 4);
      }
    }
    return QPixmap::fromImage(image);
  }

  QHash<QObject*, std::pair<int, int>> m_numbers;
};

// Column 4 draws how far the task has got as a bar behind its text.
class ProgressDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    bool isNumber = false;
    const int percent = text.endsWith(u'%') ? text.chopped(1).toInt(&isNumber) : -1;
    if (!isNumber || percent < 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // background and selection
    QRect bar = opt.rect.adjusted(2, 3, -2, -3);
    bar.setWidth(bar.width() * std::min(percent, 100) / 100);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(64, 170, 90, 120));
    painter->drawRoundedRect(bar, 2, 2);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(opt.rect.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
  }
};

}  // namespace

// ---------------------------------------------------------------- engine events

void TForm1::attachRunEvents() {
  completionSoundFile = vantoro::app::completionSoundFile(QCoreApplication::applicationDirPath());
  lvFiles->setItemDelegateForColumn(kColProgress, new ProgressDelegate(lvFiles));

  auto* pictures = new ToolbarPictures(this);
  pictures->follow(bsSkinMenuSpeedButton1, ToolPicture::Add, 0, 17);
  pictures->follow(bsSkinButton2, ToolPicture::Start, 3, 13);
  pictures->follow(bsSkinButton10, ToolPicture::Stop, 4, 14);
  pictures->follow(bsSkinButton11, ToolPicture::Pause, 5, 15);
  pictures->follow(bsSkinButton12, ToolPicture::Resume, 6, 16);

  // A queued call on this window's thread. Only the engine's threads post, and
  // the engine (a member) is gone before the window's QObject is.
  m_runLink = std::make_shared<RunLink>(
      [this](std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); });
  const std::shared_ptr<RunLink> link = m_runLink;

  engine::TEngineEvents events;
  events.OnProgress = [this, link](const TProgressInfo& info) {
    // On a task's worker thread: waits until the row shows the report, or
    // until a stop is requested, so a row never shows an older report last.
    if (link->detached.load()) return;
    const uint64_t batch = link->batch.load();
    link->handOff.runAndWait(
        [this, link, info, batch] {
          if (!link->detached.load() && batch == link->batch.load()) FFVCLProgress(info);
        },
        FFVCL.StopToken());
  };
  events.OnTerminate = [this, link](const TTerminateInfo& info) {
    // On a short-lived engine thread: hands the end over and returns. Ends are
    // handled one after another, even across a message box's own loop.
    if (link->detached.load()) return;
    const uint64_t batch = link->batch.load();
    link->handOff.post([this, link, info, batch] {
      m_taskEnds.add([this, link, info, batch] {
        if (link->detached.load() || batch != link->batch.load()) return;
        runHandler("FFVCLTerminate", [this, &info] { FFVCLTerminate(info); });
      });
    });
  };
  events.OnPreviewFrame = [this, link](const engine::TPreviewFrame& frame) {
    // On the engine's preview thread: at most one frame is on its way to the
    // window; a newer one replaces a frame still waiting.
    if (link->detached.load()) return;
    std::lock_guard lock(link->frameMutex);
    link->frame = frame;
    if (link->framePosted) return;
    link->framePosted = true;
    link->handOff.post([this] { showConversionFrame(); });
  };
  FFVCL.SetEvents(std::move(events));
}

void TForm1::detachRunEvents() {
  if (m_runLink) m_runLink->detached.store(true);
  if (m_conversionPreview) m_conversionPreview->hide();
  m_platform.setSleepInhibited(false);
}

void TForm1::FFVCLProgress(const TProgressInfo& info) {
  const int index = info.TaskIndex;
  if (index < 0 || index >= rowCount()) return;
  JobRow r = row(index);
  applyProgressToRow(r, info);
  setRow(index, r);  // only the cells whose text changed
}

void TForm1::FFVCLTerminate(const TTerminateInfo& info) {
  if (info.TaskIndex < 0) {
    enterIdleState();
    FFVCL.ClearTasks();
    applyAddCommandsState(true);
    bsSkinButton2->setEnabled(true);
    N7->setEnabled(true);
    m_working = false;
    m_platform.setSleepInhibited(false);
    if (m_conversionPreview) m_conversionPreview->hide();
    runCompletionAction();
  } else if (info.Finished && info.TaskIndex < rowCount()) {
    JobRow r = row(info.TaskIndex);
    r[kColProgress] = "100%";
    setRow(info.TaskIndex, r);
  }
  if (info.Exception) {
    const std::string input = info.TaskIndex >= 0 && info.TaskIndex < rowCount() ? row(info.TaskIndex)[kColInput] : "";
    m_dialogs.warning(this, QString::fromUtf8(kApplicationTitle), qs(taskFailureText(input, info.ExceptionMsg)));
  }
}

void TForm1::showConversionFrame() {
  std::optional<engine::TPreviewFrame> frame;
  {
    std::lock_guard lock(m_runLink->frameMutex);
    frame.swap(m_runLink->frame);
    m_runLink->framePosted = false;
  }
  if (!frame || m_runLink->detached.load() || !m_working || !FFVCL.Preview()) return;
  if (frame->Width <= 0 || frame->Height <= 0 ||
      frame->Rgb.size() < static_cast<size_t>(frame->Width) * 3 * static_cast<size_t>(frame->Height))
    return;
  if (!m_conversionPreview) {
    m_conversionPreview = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint);
    m_conversionPreview->setObjectName(QStringLiteral("conversionPreview"));
    m_conversionPreview->setAttribute(Qt::WA_ShowWithoutActivating);
    m_conversionPicture = new QLabel(m_conversionPreview);
    m_conversionPicture->setObjectName(QStringLiteral("conversionPicture"));
    m_conversionPicture->setAlignment(Qt::AlignCenter);
    m_conversionPicture->setFixedSize(320, 180);
    m_conversionPicture->setStyleSheet(QStringLiteral("background: black;"));
    auto* layout = new QVBoxLayout(m_conversionPreview);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_conversionPicture);
    m_conversionPreview->move(geometry().topRight() + QPoint(12, 0));
  }
  const QImage image(frame->Rgb.data(), frame->Width, frame->Height, frame->Width * 3, QImage::Format_RGB888);
  m_conversionPicture->setPixmap(QPixmap::fromImage(
      image.scaled(m_conversionPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  QString title = QStringLiteral(u"转换预览");
  if (frame->TaskIndex >= 0 && frame->TaskIndex < rowCount())
    title += QStringLiteral(" - ") + QFileInfo(qs(row(frame->TaskIndex)[kColInput])).fileName();
  m_conversionPreview->setWindowTitle(title);
  if (!m_conversionPreview->isVisible()) m_conversionPreview->show();
}

void TForm1::conversionPreviewSwitched(bool on) {
  // Switching on shows the window with the next frame a running task sends.
  if (!on && m_conversionPreview) m_conversionPreview->hide();
}

// ---------------------------------------------------------------- control states


void TForm1::applyAddCommandsState(bool enabled) {
  bsSkinMenuSpeedButton1->setEnabled(enabled);
  for (QAction* a : {N11111, N2222, N3331, Item111, Item121, N21}) a->setEnabled(enabled);
}

void TForm1::enterWorkingState() {
  applyAddCommandsState(false);
  bsSkinButton2->setEnabled(false);
  N7->setEnabled(false);
  bsSkinButton10->setEnabled(true);
  N8->setEnabled(true);
  bsSkinButton11->setEnabled(true);
  N10->setEnabled(true);
  bsSkinButton12->setEnabled(false);
  N11->setEnabled(false);
  // A pause that a batch end overtook may have left "继续" in front.
  bsSkinButton11->setVisible(true);
  bsSkinButton12->setVisible(false);
  bsSkinButton7->setEnabled(false);
  N13->setEnabled(false);
  bsSkinButton21->setEnabled(false);
  N26->setEnabled(false);
  bsSkinButton8->setEnabled(false);
  N14->setEnabled(false);
  m_working = true;
  Button22Click();
}

void TForm1::enterIdleState() {
  bsSkinButton7->setEnabled(false);
  N13->setEnabled(false);
  bsSkinButton21->setEnabled(false);
  N26->setEnabled(false);
  bsSkinButton8->setEnabled(true);
  N14->setEnabled(true);
  bsSkinButton10->setEnabled(false);
  N8->setEnabled(false);
  bsSkinButton11->setEnabled(false);
  N10->setEnabled(false);
  bsSkinButton12->setEnabled(false);
  N11->setEnabled(false);
  Button23Click();
}

void TForm1::Button22Click() {
  bsSkinOfficeComboBox2->setEnabled(false);
  bsSkinOfficeComboBox2->repaint();
  bsSkinOfficeComboBox1->setEnabled(false);
  for (int s = 0; s < kAdvancedSlotCount; ++s) advancedList(static_cast<AdvancedSlot>(s))->setEnabled(false);
  bsSkinButton5->setEnabled(false);
}

void TForm1::Button23Click() {
  bsSkinOfficeComboBox2->setEnabled(true);
  bsSkinOfficeComboBox2->repaint();
  bsSkinOfficeComboBox1->setEnabled(true);
  // A list the selected preset does not offer stays disabled.
  const AdvancedLists offered =
      advancedListsFor(presetNumber(bsSkinOfficeComboBox2->currentIndex(), bsSkinOfficeComboBox1->currentIndex()));
  for (int s = 0; s < kAdvancedSlotCount; ++s) advancedList(static_cast<AdvancedSlot>(s))->setEnabled(offered[s].enabled);
  bsSkinButton5->setEnabled(true);
}

// ---------------------------------------------------------------- commands

bool TForm1::buildBatch() {
  // A folder removed since it was chosen (or a drive plugged out) is made again
  // rather than failing every row one after another.
  if (!QDir().mkpath(FileOutPutPath)) {
    m_dialogs.information(this, kNotice,
                          QStringLiteral(u"无法创建输出文件夹：") + FileOutPutPath +
                              QStringLiteral(u"\n请用“浏览...”选择一个可以写入的文件夹。转换没有开始。"));
    return false;
  }
  std::vector<JobRow> rows;
  rows.reserve(static_cast<size_t>(rowCount()));
  for (int i = 0; i < rowCount(); ++i) rows.push_back(row(i));
  const bool overwrite = m_form5 && m_form5->overwriteFiles();
  const StartPlan plan = planOutputsAtStart(rows, FileOutPutPath.toStdString(), overwrite);
  if (!plan.ok) {
    m_dialogs.information(this, kNotice, qs(plan.message));
    return false;
  }
  // The names the files will really get, as the rows show them.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i][kColOutputName] == plan.outputNames[i]) continue;
    rows[i][kColOutputName] = plan.outputNames[i];
    setRow(static_cast<int>(i), rows[i]);
  }
  if (beforeTasksBuilt) beforeTasksBuilt();
  const BuildTasksResult built = buildTasksFromRows(FFVCL, rows, plan.outputPaths);
  if (!built.ok) {
    m_dialogs.warning(this, kNotice, qs(built.message) + QStringLiteral(u"\n转换没有开始。"));
    return false;
  }
  return true;
}

void TForm1::button28Click() { buildBatch(); }

void TForm1::btnStartClick() {
  if (m_working || rowCount() == 0) return;
  const int priority = m_form5 ? m_form5->threadPriority() : 3;
  FFVCL.SetThreadPriority(static_cast<TThreadPriority>(std::clamp(priority, 0, 3)));
  if (!buildBatch()) return;
  enterWorkingState();
  const int threads = m_form5 ? m_form5->threadCount() : 1;  // 0 when the text is no number
  m_runLink->batch.fetch_add(1);
  m_platform.setSleepInhibited(true);
  if (!FFVCL.Start(std::clamp(threads, 1, engine::MediaEngine::MaxThreadCount))) {
    // The last batch has not wound down yet: back to idle, nothing lost.
    m_platform.setSleepInhibited(false);
    enterIdleState();
    applyAddCommandsState(true);
    bsSkinButton2->setEnabled(true);
    N7->setEnabled(true);
    m_working = false;
    m_dialogs.information(this, kNotice, QStringLiteral(u"上一次转换还没有完全结束，请稍后再开始。"));
  }
}

void TForm1::waitOnWindowThread(int ms) {
  // The window keeps painting and takes the engine's last reports meanwhile,
  // but no click or key press reaches a handler before the wait is over.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::btnStopClick() {
  bsSkinButton10->setEnabled(false);
  N8->setEnabled(false);
  bsSkinButton2->setEnabled(true);
  N7->setEnabled(true);
  Button23Click();
  FFVCL.Stop(true);  // a worker waiting for this thread is let go by the stop
  m_player.stop(true);
  m_working = false;
  m_platform.setSleepInhibited(false);
  if (m_conversionPreview) m_conversionPreview->hide();
  waitOnWindowThread(1000);
  FFVCL.ClearTasks();
  applyAddCommandsState(true);
  bsSkinButton11->setVisible(true);
  bsSkinButton12->setEnabled(false);
  bsSkinButton12->setVisible(false);
}

void TForm1::btnPauseClick() {
  bsSkinButton11->setEnabled(false);
  N10->setEnabled(false);
  bsSkinButton12->setEnabled(true);
  N11->setEnabled(true);
  FFVCL.Pause();
}

void TForm1::btnResumeClick() {
  bsSkinButton11->setEnabled(true);
  N10->setEnabled(true);
  bsSkinButton12->setEnabled(false);
  N11->setEnabled(false);
  FFVCL.Resume();
}

void TForm1::bsSkinButton2Click() { btnStartClick(); }
void TForm1::bsSkinButton10Click() { btnStopClick(); }

void TForm1::bsSkinButton11Click() {
  btnPauseClick();
  bsSkinButton11->setVisible(false);  // "继续" takes its place
  bsSkinButton12->setVisible(true);
}

void TForm1::bsSkinButton12Click() {
  btnResumeClick();
  bsSkinButton11->setVisible(true);
  bsSkinButton12->setVisible(false);
}

// ---------------------------------------------------------------- completion actions

void TForm1::runCompletionAction() {
  switch (m_form5 ? m_form5->afterDone() : 3) {
    case 0: Button20Click(); break;
    case 1: Button25Click(); break;
    case 2: Button29Click(); break;
    default: break;
  }
}

void TForm1::Button25Click() { m_platform.shutdown(); }

void TForm1::Button29Click() {
  if (QFileInfo(completionSoundFile).isFile()) m_platform.playSound(completionSoundFile);
}

}  // namespace vantoro::app
