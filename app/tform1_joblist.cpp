// The job list's commands: adding files, removing, emptying, moving, renaming,
// and the selection that brings a row's choices back into the lists.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "add_file.h"
#include "catalogue.h"
#include "dialogs.h"
#include "job_table_model.h"
#include "local_paths.h"
#include "office_combo.h"
#include "player.h"
#include "row_edit.h"
#include "rules.h"
#include "user_messages.h"
#include "tform1.h"
#include "tform5.h"

namespace vantoro::app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kNotice = QStringLiteral(u"提示");

// The order in which selecting a row restores the six advanced lists.
constexpr AdvancedSlot kRestoreOrder[kAdvancedSlotCount] = {
    AdvancedSlot::Resolution, AdvancedSlot::VideoBitrate, AdvancedSlot::AudioBitrate,
    AdvancedSlot::Aspect,     AdvancedSlot::FrameRate,    AdvancedSlot::SampleRate};
constexpr int kSkippedShown = 20;     // a longer list of skipped files is cut short in the box
constexpr int kRepaintEveryMs = 40;   // events are let through this often while files are added

// Hands a watched widget's events to the window; returning true eats the event.
class EventHook : public QObject {
 public:
  EventHook(QObject* parent, std::function<bool(QEvent*)> hook) : QObject(parent), m_hook(std::move(hook)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    return m_hook(event) || QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool(QEvent*)> m_hook;
};

// Local files and folders named by a drag, by their bytes; empty when it
// carries nothing else.
std::vector<std::string> droppedPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (std::optional<std::string> path = localFileOfUrl(url)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

// ---------------------------------------------------------------- wiring

void TForm1::connectJobList() {
  connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    refreshCommands();
    runGuarded([this] { lvFilesSelectItem(); });
  });
  // Whether the list has rows is read from the list itself.
  for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(m_jobs, rowsChanged, this, [this] { refreshCommands(); });
  connect(m_jobs, &QAbstractItemModel::modelReset, this, [this] { refreshCommands(); });
  connect(lvFiles, &QAbstractItemView::doubleClicked, this,
          [this] { runGuarded([this] { lvFilesDblClick(); }); });

  // Drops land on the list or, while it is empty, on the hint that covers it.
  const auto dropHook = [this](QEvent* event) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (droppedPaths(drag->mimeData()).empty() || working() || m_adding) {
          drag->ignore();
        } else {
          drag->setDropAction(Qt::CopyAction);
          drag->accept();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> paths = droppedPaths(drop->mimeData());
        if (paths.empty()) return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Added after the drop has been answered, so the dragging program is not kept waiting.
        QTimer::singleShot(0, this, [this, paths] { runGuarded([this, paths] { addPaths(paths); }); });
        return true;
      }
      default: return false;
    }
  };
  for (QWidget* target : {static_cast<QWidget*>(lvFiles->viewport()), static_cast<QWidget*>(bsSkinPanel5)}) {
    target->setAcceptDrops(true);
    target->installEventFilter(new EventHook(this, dropHook));
  }
  lvFiles->viewport()->installEventFilter(new EventHook(this, [this](QEvent* event) {
    // The list changes its selection on the release, after this hook: the
    // click is handled once the list is done with it, so that it sees the
    // selection the click leaves.
    if (event->type() == QEvent::MouseButtonRelease)
      QMetaObject::invokeMethod(this, [this] { runGuarded([this] { lvFilesClick(); }); }, Qt::QueuedConnection);
    return false;
  }));

  // The box lies over the list, beside it rather than inside it: a list shows
  // screen readers only its cells, and the box must be found while it is open.
  edt = new QLineEdit(lvFiles->parentWidget());
  edt->setObjectName(QStringLiteral("edt"));
  edt->setAccessibleName(QStringLiteral(u"输出文件名"));
  edt->setFrame(false);
  edt->hide();
  edt->installEventFilter(new EventHook(this, [this](QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
      // Another window taking the focus (a message box, another program) is
      // not leaving the box; another control of this window is.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !edt->isHidden()) {
        QTimer::singleShot(0, this, [this] { runGuarded([this] { edtExit(); }); });
      }
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        lvFiles->setFocus();  // leaving the box finishes the rename
        return true;
      }
      if (key == Qt::Key_Escape) {
        cancelRename();
        lvFiles->setFocus();
        return true;
      }
    }
    return false;
  }));
  // It follows its cell when the list scrolls or a column is resized.
  connect(lvFiles->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRenameBox(); });
  connect(lvFiles->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRenameBox(); });
  connect(lvFiles->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeRenameBox(); });

  addProgress = new QProgressBar(this);
  addProgress->setObjectName(QStringLiteral("addProgress"));
  addProgress->setAccessibleName(QStringLiteral(u"添加文件进度"));
  // Over the list's buttons, which have nothing to do while files are added.
  addProgress->setGeometry(jobGroup->x() + 7, jobGroup->y() + 192, 538, 31);
  addProgress->setFormat(QStringLiteral(u"正在添加文件 %v/%m"));
  addProgress->setAlignment(Qt::AlignCenter);
  addProgress->hide();
}

// ---------------------------------------------------------------- hidden commands

// ---------------------------------------------------------------- adding

bool TForm1::canAdd() const { return !working() && !m_adding && !m_closing; }

bool TForm1::startAddCommand() {
  // New names go by the output folder shown.
  BatchSettings settings = batchSettings();
  settings.outputFolder = localPath(Video_OutPut_Folder_Edit->text());
  m_session->setSettings(settings);
  const std::string programFolder = localPath(QCoreApplication::applicationDirPath());
  return ensureMediaLibraries(m_engine, programFolder, [this](const std::string& line) { appendLog(qs(line)); });
}

bool TForm1::addOneFile(const std::string& path, AddRefusal& why) {
  return addOneFile(path, bsSkinOfficeComboBox2->currentIndex(), bsSkinOfficeComboBox1->currentIndex(),
                    currentAdvancedLists(), why);
}

bool TForm1::addOneFile(const std::string& path, int categoryIndex, int presetIndex, const AdvancedLists& lists,
                        AddRefusal& why) {
  const std::optional<RefusedFile> refused =
      m_session->add(path, {categoryIndex, presetIndex, selectedPositions(lists)},
                     [this](const std::string& line) { appendLog(qs(line)); });
  if (refused) {
    // The engine's own words are in the log and the box's details.
    why = {qs(refused->reason), qs(refused->detail)};
    return false;
  }
  setHintVisible(false);
  scheduleQueueSave();
  // Only a file that became a row may name snapshots or be reopened by "停止".
  T_Movie_PLayer_FileName = path;
  return true;
}

TForm1::AddSummary TForm1::addFileList(const std::vector<std::string>& paths, const AddOne& addOne) {
  AddSummary summary;
  m_adding = true;
  const bool showProgress = paths.size() > 1;
  if (showProgress) {
    addProgress->setRange(0, static_cast<int>(paths.size()));
    addProgress->setValue(0);
    addProgress->show();
    addProgress->raise();
  }
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  int done = 0;
  for (const std::string& path : paths) {
    if (m_closing) break;
    AddRefusal why;
    // By its bytes: a name that is not UTF-8 has no QString that finds it.
    if (isFolder(path)) {
      summary.skipped.emplace_back(shownPath(path), qs(reasonInChinese(TFailureKind::IsFolder)));
    } else if (!isFileOrOther(path)) {
      summary.skipped.emplace_back(shownPath(path), QStringLiteral(u"文件不存在"));
    } else if (addOne ? addOne(static_cast<size_t>(done), why) : addOneFile(path, why)) {
      ++summary.added;
    } else {
      summary.skipped.emplace_back(shownPath(path), why.reason);
      if (!why.detail.isEmpty() && why.detail != why.reason) summary.details.emplace_back(shownPath(path), why.detail);
    }
    ++done;
    // The first file, then every few tens of milliseconds, the window catches up.
    if (showProgress &&
        (done == 1 || sinceEvents.elapsed() >= kRepaintEveryMs || done == static_cast<int>(paths.size()))) {
      addProgress->setValue(done);
      // Paints and timers only: no click or key can start another command meanwhile.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      sinceEvents.restart();
    }
  }
  addProgress->hide();
  m_adding = false;
  return summary;
}

void TForm1::reportSkipped(const AddSummary& summary, const QString& lead) {
  QStringList lines;
  if (!lead.isEmpty()) lines << lead;
  if (!summary.skipped.empty()) {
    if (!lines.isEmpty()) lines << QString();
    lines << QStringLiteral(u"以下文件没有添加：");
    const int count = static_cast<int>(summary.skipped.size());
    for (int i = 0; i < std::min(count, kSkippedShown); ++i) {
      const auto& [file, reason] = summary.skipped[static_cast<size_t>(i)];
      lines << QFileInfo(file).fileName() + QStringLiteral(u"：") + reason;
    }
    if (count > kSkippedShown) lines << QStringLiteral(u"……另有 %1 个文件（详见日志）").arg(count - kSkippedShown);
  }
  // The engine's own words, of the files listed, for the box's details.
  QStringList details;
  for (const auto& [file, words] : summary.details) {
    if (details.size() >= kSkippedShown) break;
    details << QFileInfo(file).fileName() + QStringLiteral(u"：") + words;
  }
  if (!lines.isEmpty())
    m_dialogs.information(this, kNotice, lines.join(QLatin1Char('\n')), details.join(QLatin1Char('\n')));
}

void TForm1::selectLastRow() {
  if (m_session->size() == 0) return;
  selectRow(m_session->size() - 1);
  lvFiles->setFocus();
}

void TForm1::btnAddClick() {
  if (!canAdd() || !startAddCommand()) return;
  m_dialogs.openFile(this, QStringLiteral(u"打开文件"), openDialogFilter, [this](const QString& file) {
    runGuarded([&] {
      if (file.isEmpty() || !QFileInfo(file).isFile() || !canAdd()) return;
      const AddSummary summary = addFileList({localPath(file)});
      if (summary.added > 0) selectLastRow();
      reportSkipped(summary, {});
    });
  });
}

void TForm1::Button8Click() {
  if (!canAdd() || !startAddCommand()) return;
  m_dialogs.openFiles(this, QStringLiteral(u"打开文件"), openDialogFilter, [this](const QStringList& files) {
    runGuarded([&] {
      if (!files.isEmpty() && canAdd()) addSeveralFiles(files);
    });
  });
}

void TForm1::addSeveralFiles(const QStringList& files) {
  // The last file chosen becomes the first row.
  std::vector<std::string> paths;
  for (auto it = files.crbegin(); it != files.crend(); ++it) paths.push_back(localPath(*it));
  const AddSummary summary = addFileList(paths);
  selectLastRow();
  reportSkipped(summary, {});
}

void TForm1::Button12Click() {
  if (!canAdd() || !startAddCommand()) return;
  m_dialogs.selectFolder(this, QStringLiteral(u"选择目录"), m_lastAddFolder, [this](const QString& folder) {
    runGuarded([&] {
      if (folder.isEmpty() || !QFileInfo(folder).isDir() || !canAdd()) return;
      m_lastAddFolder = folder;
      addFolder(localPath(folder));
    });
  });
}

void TForm1::addFolder(const std::string& folder) {
  const int before = m_session->size();
  std::vector<std::string> paths = filesInFolder(folder);
  std::reverse(paths.begin(), paths.end());
  const AddSummary summary = addFileList(paths);
  selectLastRow();
  reportSkipped(summary, m_session->size() > before ? QString() : QStringLiteral(u"在该目录没有发现可以用的视频或音频文件！"));
}

bool TForm1::addPaths(const QStringList& paths) { return addPaths(localPaths(paths)); }

bool TForm1::addPaths(const std::vector<std::string>& paths) {
  if (!canAdd()) return false;
  // In the order given: each run of files as one add, each folder as "添加整个目录".
  std::vector<std::string> files;
  const auto addFiles = [&] {
    if (files.empty()) return true;
    if (!canAdd() || !startAddCommand()) return false;
    const AddSummary summary = addFileList(std::exchange(files, {}));
    selectLastRow();
    reportSkipped(summary, {});
    return true;
  };
  for (const std::string& given : paths) {
    const std::string path = absolutePath(given);
    if (!isFolder(path)) {
      files.push_back(path);
      continue;
    }
    if (!addFiles() || !canAdd() || !startAddCommand()) return false;
    addFolder(path);
  }
  return addFiles();
}

void TForm1::filesHandedOver(const QStringList& paths) { filesHandedOver(localPaths(paths)); }

void TForm1::filesHandedOver(const std::vector<std::string>& paths) {
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
  QApplication::alert(this);  // where the desktop refuses to hand over the focus
  if (m_closing) return;
  m_handedOver.insert(m_handedOver.end(), paths.begin(), paths.end());
  takeHandedOverFiles();
}

void TForm1::takeHandedOverFiles() {
  if (m_handedOver.empty() || m_closing) return;
  if (working()) {
    m_handedOver.clear();
    m_dialogs.information(this, kNotice, QStringLiteral(u"正在转换文件，请在转换结束后再添加文件！"));
    return;
  }
  if (m_adding || QApplication::activeModalWidget() != nullptr) {
    if (m_handedOverWaiting) return;
    m_handedOverWaiting = true;
    QTimer::singleShot(200, this, [this] {
      m_handedOverWaiting = false;
      takeHandedOverFiles();
    });
    return;
  }
  const std::vector<std::string> paths = std::exchange(m_handedOver, {});
  runGuarded([this, paths] { addPaths(paths); });
}

void TForm1::N21Click() { Button12Click(); }
void TForm1::N2222Click() { Button8Click(); }
void TForm1::N3331Click() { N21Click(); }

// ---------------------------------------------------------------- removing and emptying

void TForm1::btnRemoveClick() {
  if (working()) return;
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    m_dialogs.information(this, kNotice, QStringLiteral(u"请先选择您需要删除的项目！"));
    return;
  }
  cancelRename();
  m_session->remove(rows);
  scheduleQueueSave();
  const bool rowsLeft = m_session->size() > 0;
  lvFiles->setFocus();
  if (rowsLeft) {
    lvFiles->clearSelection();
    selectRow(0);
    lvFiles->setFocus();
  } else {
    setHintVisible(true);
    m_player.stop(true);
    bsSkinSlider1->setValue(0);
    T_Movie_PLayer_FileName.clear();
  }
}

void TForm1::btnClearClick() {
  if (working()) return;
  cancelRename();
  m_session->clear();
  scheduleQueueSave();
  setHintVisible(true);
  m_player.stop(true);
  bsSkinSlider1->setValue(0);
  T_Movie_PLayer_FileName.clear();
}

void TForm1::bsSkinButton7Click() { btnRemoveClick(); }
void TForm1::bsSkinButton8Click() { btnClearClick(); }

// ---------------------------------------------------------------- moving

void TForm1::moveSelectedRow(int step) {
  // Also while a batch runs: each row keeps its own task's reports.
  const int k = selectedRow();
  if (!m_session->contains(k) || !m_session->contains(k + step)) return;
  cancelRename();
  selectRow(m_session->move(k, step));
  scheduleQueueSave();
  lvFiles->setFocus();
}

void TForm1::bsSkinButton3Click() { moveSelectedRow(-1); }
void TForm1::bsSkinButton4Click() { moveSelectedRow(+1); }

// ---------------------------------------------------------------- renaming

void TForm1::startRename(int r) {
  lvFiles->scrollTo(lvFiles->model()->index(r, kColOutputName));
  m_renameRow = r;
  edt->setText(shownPath(nameForEditing(m_session->job(r).outputName)));
  placeRenameBox();
  edt->show();
  edt->raise();
  edt->setFocus();
  edt->selectAll();
}

void TForm1::placeRenameBox() {
  if (!m_session->contains(m_renameRow)) return;
  QRect cell = lvFiles->visualRect(lvFiles->model()->index(m_renameRow, kColOutputName));
  cell.setWidth(lvFiles->columnWidth(kColOutputName));
  QWidget* rows = lvFiles->viewport();
  edt->setGeometry(QRect(rows->mapTo(edt->parentWidget(), cell.topLeft()), cell.size()));
  // Only the part over the rows shows, as if the box lay inside the list.
  const QRect shown = rows->rect().intersected(cell).translated(-cell.topLeft());
  // Scrolled out of sight, it keeps a mask beside itself: an empty mask would be no mask.
  if (shown.size() == cell.size())
    edt->clearMask();
  else
    edt->setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown));
}

void TForm1::cancelRename() {
  m_renameRow = -1;
  edt->hide();
}

void TForm1::bsSkinButton21Click() {
  if (working()) return;
  const int k = selectedRow();
  if (k < 0) {
    m_dialogs.information(this, kNotice, QStringLiteral(u"请先选中您需要重命名的项目！"));
    return;
  }
  startRename(k);
}

void TForm1::N26Click() { bsSkinButton21Click(); }

void TForm1::lvFilesDblClick() {
  if (working()) return;
  const int k = selectedRow();
  if (k >= 0) startRename(k);
}

void TForm1::edtExit() {
  if (edt->isHidden()) return;
  if (!m_session->contains(m_renameRow)) {
    cancelRename();
    return;
  }
  // A name left as it was shown keeps its bytes, also those that were shown
  // as replacement characters.
  const std::string before = nameForEditing(m_session->job(m_renameRow).outputName);
  const std::string typed = edt->text() == shownPath(before) ? before : localPath(edt->text());
  const RenameOutcome outcome = m_session->rename(m_renameRow, typed);
  switch (outcome.result) {
    case RenameOutcome::Result::KeptOpen: break;
    case RenameOutcome::Result::Refused:
      m_dialogs.information(this, kNotice, qs(outcome.message));
      edt->setFocus();
      edt->selectAll();
      break;
    case RenameOutcome::Result::Renamed:
      cancelRename();
      scheduleQueueSave();
      break;
  }
}

// ---------------------------------------------------------------- clicks and selection

void TForm1::lvFilesClick() {
  if (selectedRow() < 0) m_player.stop(true);
}

void TForm1::lvFilesSelectItem() {
  const int selected = selectedRow();
  if (!m_session->contains(selected)) return;
  const Job& job = m_session->job(selected);
  const int categoryIndex = job.categoryIndex, presetIndex = job.presetIndex;
  const AdvancedPositions positions = job.positions;
  const std::string input = job.input;

  {
    // The change handling the lists raise goes to this row alone: the other
    // selected rows keep their own choices.
    struct Restoring {
      int& row;
      ~Restoring() { row = -1; }
    } restoring{m_restoringRow};
    m_restoringRow = selected;
    setCategoryIndex(categoryIndex);
    setPresetIndex(presetIndex);
    for (const AdvancedSlot slot : kRestoreOrder) {
      const int position = positions[static_cast<int>(slot)];
      if (position >= advancedList(slot)->count()) return;
      setAdvancedPosition(slot, position);
    }
  }
  bsSkinSlider1->setValue(0);
  T_Movie_PLayer_FileName = input;
  Button31Click();
}

}  // namespace vantoro::app
