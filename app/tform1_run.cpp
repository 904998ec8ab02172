// The conversion run: start, stop, pause and resume, the engine's progress and
// task ends, and what happens when the batch is over.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "advanced_lists.h"
#include "catalogue.h"
#include "failure_summary.h"
#include "free_space.h"
#include "dialogs.h"
#include "job_table_model.h"
#include "local_paths.h"
#include "office_combo.h"
#include "pictures.h"
#include "platform.h"
#include "player.h"
#include "program_places.h"
#include "progress_text.h"
#include "qt_owner_loop.h"
#include "tform1.h"
#include "user_messages.h"
#include "tform5.h"

namespace vantoro::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
const QString kNotice = QStringLiteral(u"提示");
constexpr int kOverallRefreshMs = 1000;  // the overall line's clock ticks at least this often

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

// Column 4 draws how far the task has got as a bar behind its text. On the
// selected row the bar is a light fill in a light frame, so that it stands out
// from the selection's colour in every skin, and the text over it turns dark.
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
    const bool selected = opt.state & QStyle::State_Selected;
    const QRect track = opt.rect.adjusted(2, 3, -2, -3);
    QRect bar = track;
    bar.setWidth(track.width() * std::min(percent, 100) / 100);
    const QRect textRect = opt.rect.adjusted(4, 0, -2, 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
      const QColor light = opt.palette.color(QPalette::HighlightedText);
      const QColor highlight = opt.palette.color(QPalette::Highlight);
      painter->setPen(QPen(light, 1));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(track).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
      painter->setPen(Qt::NoPen);
      painter->setBrush(mix(highlight, light, 0.8));
      painter->drawRoundedRect(bar, 2, 2);
      // Dark text over the bar, the selection's text colour beside it.
      painter->setClipRect(bar);
      painter->setPen(QColor(32, 32, 32));
      painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
      painter->setClipRect(QRect(bar.right() + 1, opt.rect.top(), opt.rect.right() - bar.right(), opt.rect.height()));
      painter->setPen(light);
    } else {
      painter->setPen(Qt::NoPen);
      painter->setBrush(QColor(64, 170, 90, 120));
      painter->drawRoundedRect(bar, 2, 2);
      painter->setPen(opt.palette.color(QPalette::Text));
    }
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
  }

 private:
  // `a` moved the fraction `t` of the way towards `b`.
  static QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
  }
};

}  // namespace

// ---------------------------------------------------------------- engine events

void TForm1::setUpRunControls() {
  completionSoundFile = vantoro::app::completionSoundFile(QCoreApplication::applicationDirPath());
  lvFiles->setItemDelegateForColumn(kColProgress, new ProgressDelegate(lvFiles));

  auto* pictures = new ToolbarPictures(this);
  pictures->follow(bsSkinMenuSpeedButton1, ToolPicture::Add, 0, 17);
  pictures->follow(bsSkinButton2, ToolPicture::Start, 3, 13);
  pictures->follow(bsSkinButton10, ToolPicture::Stop, 4, 14);
  pictures->follow(bsSkinButton11, ToolPicture::Pause, 5, 15);
  pictures->follow(bsSkinButton12, ToolPicture::Resume, 6, 16);

  // Over the list's buttons, which have nothing to do while a batch runs.
  overallLine = new QLabel(jobGroup);
  overallLine->setObjectName(QStringLiteral("overallLine"));
  overallLine->setAccessibleName(QStringLiteral(u"总进度"));
  overallLine->setGeometry(7, 192, 538, 39);
  overallLine->setAlignment(Qt::AlignCenter);
  overallLine->setAutoFillBackground(true);
  overallLine->hide();
  m_overallTimer = new QTimer(this);
  m_overallTimer->setInterval(kOverallRefreshMs);
  connect(m_overallTimer, &QTimer::timeout, this, [this] { refreshOverallProgress(); });
}

void TForm1::makeSession() {
  SessionEvents events;
  // The list follows every job; the saved list follows what the user did and each task's end.
  events.jobAdded = [this](int index) { m_jobs->jobAdded(index); };
  events.jobChanged = [this](int index) { m_jobs->jobChanged(index); };
  events.jobRemoved = [this](int index) { m_jobs->jobRemoved(index); };
  events.jobMoved = [this](int from, int to) { m_jobs->jobMoved(from, to); };
  events.listCleared = [this] { m_jobs->listCleared(); };
  events.runChanged = [this] { refreshCommands(); };
  events.progress = [this](int, const TProgressInfo& info) { FFVCLProgress(info); };
  events.jobEnded = [this](int, const TTerminateInfo& info) { runGuarded([&] { FFVCLTerminate(info); }); };
  events.batchEnded = [this](const TTerminateInfo& info) { runGuarded([&] { FFVCLTerminate(info); }); };
  events.previewFrame = [this](int, const engine::TPreviewFrame& frame) { showConversionFrame(frame); };
  m_ownerLoop = new QtOwnerLoop(this);
  m_session = std::make_unique<JobSession>(m_engine, *m_ownerLoop, std::move(events));
  m_session->setFreeSpace([this](const std::string& folder) {
    return freeSpace ? freeSpace(folder) : std::nullopt;
  });
}

BatchSettings TForm1::batchSettings() const {
  BatchSettings settings;
  settings.outputFolder = localPath(FileOutPutPath);
  settings.overwrite = m_form5 && m_form5->overwriteFiles();
  settings.priority = static_cast<TThreadPriority>(std::clamp(m_form5 ? m_form5->threadPriority() : 3, 0, 3));
  settings.threadCount = m_form5 ? m_form5->threadCount() : 1;  // 0 when the text is no number: taken as 1
  if (m_form5) {
    settings.preferredAudioLanguages = m_form5->preferredAudioLanguages();
    settings.preferredSubtitleLanguages = m_form5->preferredSubtitleLanguages();
  }
  return settings;
}

void TForm1::detachRunEvents() {
  if (m_session) m_session->shutdown();
  runEnded();
}

void TForm1::runEnded() {
  m_platform.setSleepInhibited(false);
  if (m_conversionPreview) m_conversionPreview->hide();
  if (m_overallTimer) m_overallTimer->stop();
  if (overallLine) overallLine->hide();
  m_platform.setTaskbarProgress({});
}

void TForm1::refreshOverallProgress() {
  if (!working()) return;
  const BatchRun& batch = m_session->batch();
  const QString text = qs(batch.overallText());
  overallLine->setText(text);
  // A screen reader reads a label by its name, "总进度": the whole line is its
  // description, and each change of it is announced (DescriptionChanged).
  overallLine->setAccessibleDescription(text);
  m_platform.setTaskbarProgress({true, batch.overallProgress().fraction(), batch.tasksLeft()});
}

void TForm1::FFVCLProgress(const TProgressInfo&) {
  // The job's row has taken the report already.
  refreshOverallProgress();
}

void TForm1::FFVCLTerminate(const TTerminateInfo& info) {
  if (info.TaskIndex < 0) {
    runEnded();
    // The completion action first: a shut-down waits for nobody.
    runCompletionAction();
    if (!m_batchStopped) notifyBatchEnd();
    showFailureSummary();
    scheduleQueueSave();
    return;
  }
  // A failure is collected for the one box at the end of the batch; its row says it at once.
  refreshOverallProgress();
  scheduleQueueSave();
}

void TForm1::showFailureSummary() {
  if (std::exchange(m_failuresShown, true)) return;
  // The engine's own words (FFmpeg's and the system's, often English) only in the box's details.
  const BoxText box = failureSummaryBox(m_session->batch().failures());
  if (!box.text.empty()) m_dialogs.warning(this, QString::fromUtf8(kApplicationTitle), qs(box.text), qs(box.details));
}

void TForm1::showConversionFrame(const engine::TPreviewFrame& frame) {
  if (!working() || !m_engine.Preview()) return;
  if (frame.Width <= 0 || frame.Height <= 0 ||
      frame.Rgb.size() < static_cast<size_t>(frame.Width) * 3 * static_cast<size_t>(frame.Height))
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
  const QImage image(frame.Rgb.data(), frame.Width, frame.Height, frame.Width * 3, QImage::Format_RGB888);
  m_conversionPicture->setPixmap(QPixmap::fromImage(
      image.scaled(m_conversionPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  QString title = QStringLiteral(u"转换预览");
  if (const int row = m_session->indexOfTask(frame.TaskIndex); row >= 0)
    title += QStringLiteral(" - ") + QFileInfo(qs(m_session->job(row).input)).fileName();
  m_conversionPreview->setWindowTitle(title);
  if (!m_conversionPreview->isVisible()) m_conversionPreview->show();
}

void TForm1::conversionPreviewSwitched(bool on) {
  // Switching on shows the window with the next frame a running task sends.
  if (!on && m_conversionPreview) m_conversionPreview->hide();
}

// ---------------------------------------------------------------- control states

CommandState TForm1::commandState() const {
  return m_session->commandState(static_cast<int>(selectedRows().size()));
}

bool TForm1::allowedWithASelection(Command command) const {
  CommandState state = commandState();
  state.selectedRows = std::max(state.selectedRows, 1);
  return commandStates(state).on(command);
}

void TForm1::refreshCommands() {
  const CommandStates states = commandStates(commandState());
  for (int c = 0; c < kCommandCount; ++c) {
    const auto command = static_cast<Command>(c);
    const bool on = states.on(command);
    const CommandControls controls = commandControls(command);
    for (QWidget* w : controls.widgets) w->setEnabled(on);
    for (QAction* a : controls.actions) a->setEnabled(on);
  }
  // "暂停" and "继续" lie on one spot: one of them shows.
  bsSkinButton11->setVisible(states.shown(Command::PauseButton));
  bsSkinButton12->setVisible(states.shown(Command::ResumeButton));
  // The settings controls: an advanced list the selected preset does not offer stays off.
  const bool settings = states.on(Command::Settings);
  if (bsSkinOfficeComboBox2->isEnabled() != settings) {
    bsSkinOfficeComboBox2->setEnabled(settings);
    bsSkinOfficeComboBox2->repaint();  // at once, before a long add or start
  }
  bsSkinOfficeComboBox1->setEnabled(settings);
  const AdvancedLists offered =
      advancedListsFor(presetNumber(bsSkinOfficeComboBox2->currentIndex(), bsSkinOfficeComboBox1->currentIndex()));
  for (int s = 0; s < kAdvancedSlotCount; ++s)
    advancedList(static_cast<AdvancedSlot>(s))->setEnabled(settings && offered[s].enabled);
  bsSkinButton5->setEnabled(settings);
}

TForm1::CommandControls TForm1::commandControls(Command command) const {
  switch (command) {
    case Command::Add: return {{bsSkinMenuSpeedButton1}, {Item111, Item121, N21, N11111, N2222, N3331}};
    case Command::Start: return {{bsSkinButton2}, {N7}};
    case Command::Stop: return {{bsSkinButton10}, {N8}};
    case Command::PauseButton: return {{bsSkinButton11}, {}};
    case Command::PauseMenu: return {{}, {N10}};
    case Command::ResumeButton: return {{bsSkinButton12}, {}};
    case Command::ResumeMenu: return {{}, {N11}};
    case Command::Remove: return {{bsSkinButton7}, {N13}};
    case Command::Rename: return {{bsSkinButton21}, {N26}};
    case Command::Clear: return {{bsSkinButton8}, {N14}};
    case Command::Clip: return {{}, {clipAction, tracksAction}};
    case Command::Settings: break;  // in refreshCommands: the advanced lists follow the preset too
  }
  return {};
}

void TForm1::Button22Click() { m_session->lockSettings(true); }

void TForm1::Button23Click() { m_session->lockSettings(false); }

// ---------------------------------------------------------------- commands

bool TForm1::startAccepted(const StartOutcome& outcome) {
  switch (outcome.refusal) {
    case StartRefusal::None: return true;
    case StartRefusal::OutputFolder:
      m_dialogs.information(this, kNotice, qs(startProblemText(outcome.problem, TextFace::Window)));
      break;
    case StartRefusal::OutputNames: m_dialogs.information(this, kNotice, qs(outcome.message)); break;
    case StartRefusal::Tasks:
      m_dialogs.warning(this, kNotice, qs(outcome.message) + QStringLiteral(u"\n转换没有开始。"),
                        qs(startProblemDetails(outcome.problem)));
      break;
    case StartRefusal::EngineBusy:
      // The last batch has not wound down yet: back to idle, nothing lost.
      m_dialogs.information(this, kNotice, QStringLiteral(u"上一次转换还没有完全结束，请稍后再开始。"));
      break;
  }
  return false;
}

void TForm1::btnStartClick() {
  if (working() || m_closing || m_session->size() == 0) return;
  m_session->setSettings(batchSettings());
  m_session->start(
      [this](const std::string& question, std::function<void(bool)> answer) {
        m_dialogs.question(this, kNotice, qs(question), [this, answer](bool yes) { runGuarded([&] { answer(yes && !m_closing); }); });
      },
      [this](const std::optional<StartOutcome>& outcome) {
        if (!outcome || !startAccepted(*outcome)) return;
        batchStarted();
        // Files gone or unreadable since they were added: their rows failed at once, the others convert.
        for (const SkippedInput& skipped : outcome->skipped) {
          const FailedTask& failure = skipped.failure;
          QString line = QStringLiteral(u"***无法打开输入文件：") + qs(failure.inputPath) + QStringLiteral(u"：") +
                         qs(failureReason(failure));
          if (!failure.detail.empty()) line += QStringLiteral(u"（") + qs(failure.detail) + QStringLiteral(u"）");
          appendLog(line);
        }
      });
}

void TForm1::batchStarted() {
  m_failuresShown = false;
  m_batchStopped = false;
  m_platform.setSleepInhibited(true);
  refreshOverallProgress();
  overallLine->show();
  overallLine->raise();
  m_overallTimer->start();
  scheduleQueueSave();
}

void TForm1::btnStopClick() {
  m_batchStopped = true;  // the user is here: a batch end that follows tells the desktop nothing
  m_session->stop(stopSettleMs, [this] {
    m_player.stop(true);
    runEnded();
  });
  // Failures before the stop are told now; a batch end that may follow says nothing more.
  showFailureSummary();
  scheduleQueueSave();
}

void TForm1::btnPauseClick() { m_session->pause(); }

void TForm1::btnResumeClick() { m_session->resume(); }

void TForm1::bsSkinButton2Click() { btnStartClick(); }
void TForm1::bsSkinButton10Click() { btnStopClick(); }
void TForm1::bsSkinButton11Click() { btnPauseClick(); }  // "继续" takes the place of "暂停"
void TForm1::bsSkinButton12Click() { btnResumeClick(); }

// ---------------------------------------------------------------- completion actions

void TForm1::runCompletionAction() {
  // Also after a batch in which every file failed: the chosen action is what
  // the user left the machine to do (the rows keep their reasons, and the
  // saved list with them).
  switch (m_form5 ? m_form5->completionAction() : CompletionAction::Nothing) {
    case CompletionAction::OpenFolder: Button20Click(); break;
    case CompletionAction::ShutDown: Button25Click(); break;
    case CompletionAction::PlaySound: Button29Click(); break;
    case CompletionAction::Nothing: break;
  }
}

void TForm1::notifyBatchEnd() {
  // Every row took part in the batch and has its mark by now.
  int converted = 0, failed = 0;
  for (int i = 0; i < m_session->size(); ++i) {
    const QueuedStatus status = m_session->job(i).status;
    converted += status == QueuedStatus::Done;
    failed += status == QueuedStatus::Failed;
  }
  CompletionNotice notice;
  notice.summary = failed == 0 ? QStringLiteral(u"转换完成：%1 个文件").arg(converted)
                               : QStringLiteral(u"转换结束：%1 个成功，%2 个失败").arg(converted).arg(failed);
  notice.folder = Video_OutPut_Folder_Edit->text();
  notice.body = QStringLiteral(u"输出文件夹：") + notice.folder;
  m_platform.notify(notice);
}

void TForm1::Button25Click() { m_platform.shutdown(); }

void TForm1::Button29Click() {
  if (QFileInfo(completionSoundFile).isFile()) m_platform.playSound(completionSoundFile);
}

}  // namespace vantoro::app
