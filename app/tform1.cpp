/*
 * The main window of a batch converter: it builds every widget by hand at fixed places, fills the
 * format boxes from the catalogue, and passes the user's choices to the session's jobs. Every menu
 * entry and button goes through route, so its handler runs inside runGuarded, which turns any
 * exception into an error box. A change to the category box, the preset box or one of the six
 * advanced lists writes to the chosen rows, schedules a queue save, and records the choice in the
 * settings for the next start. A hardware encoder probe answers from another thread through a
 * queued call, which can add categories and apply a kept choice that had to wait. Closing stops
 * the engine and the player's events, then saves or deletes the queue file.
 */
#include "tform1.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "catalogue.h"
#include "dialogs.h"
#include "error_reporting.h"
#include "job_table_model.h"
#include "local_paths.h"
#include "log_window.h"
#include "output_folder.h"
#include "user_messages.h"
#include "office_combo.h"
#include "open_filter.h"
#include "pictures.h"
#include "platform.h"
#include "player.h"
#include "path_cell.h"
#include "popup_menus.h"
#include "settings.h"
#include "tform2.h"
#include "tform5.h"

namespace vantoro::app {
namespace {

// The length is passed explicitly, so the view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The menu bar's height: the toolbar strip and its buttons start below it.
constexpr int kToolbarTop = 22;
constexpr int kCategoryRowHeight = 50;
constexpr int kPresetRowHeight = 60;

// Runs `action` when the watched widget is clicked.
class ClickFilter : public QObject {
 public:
  // The filter is parented to the window, so it is deleted with the window and not with the
  // watched widget.
  ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A release of any mouse button runs the action, the right button included.
    if (event->type() == QEvent::MouseButtonRelease) m_action();
    // The event is never consumed: the watched widget still gets the release.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_action;
};

// `made`: a button of a kind of its own, to be set up as a big button.
QToolButton* bigButton(QWidget* parent, const char* name, const QString& caption, ToolPicture picture,
                       const QRect& geometry, QToolButton* made = nullptr) {
  // Passing `made` lets a subclass such as DropDownButton get the same setup; when it is null a
  // plain QToolButton is created under `parent`.
  QToolButton* b = made ? made : new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setProperty("bigButton", true);
  b->setText(caption);
  b->setAccessibleName(caption);
  b->setIcon(toolbarIcon(picture));
  b->setIconSize(QSize(36, 36));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setGeometry(geometry);
  // With TabFocus the keyboard can reach the button, but a click does not take the focus away
  // from, for example, the job list.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QToolButton* pictureButton(QWidget* parent, const char* name, const QString& hint, PreviewPicture picture, int x) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setProperty("pictureButton", true);
  b->setIcon(previewIcon(picture));
  b->setIconSize(QSize(20, 20));
  b->setToolTip(hint);
  b->setAccessibleName(hint);  // picture only: the hint is its name
  // Every picture button sits on one row at y 198, just under the slider, which ends at 176 + 20 =
  // 196.
  b->setGeometry(x, 198, 30, 30);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAccessibleName(caption);
  b->setGeometry(geometry);
  return b;
}

// The object name lets the action be looked up by name later.
QAction* menuEntry(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QLatin1String(name));
  return a;
}

}  // namespace

// The flags leave out the maximise button, and setFixedSize below also keeps the window from being
// resized, because every child is placed at fixed pixel positions.
TForm1::TForm1(Settings& settings, Platform& platform, Dialogs& dialogs, Player& player, engine::MediaEngine& engine,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_engine(engine),
      m_settings(settings),
      m_platform(platform),
      m_dialogs(dialogs),
      m_player(player) {
  setObjectName(QStringLiteral("TForm1"));
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setAccessibleName(windowTitle());
  setWindowIcon(QIcon(productPicture(64)));
  setFixedSize(kClientWidth, kClientHeight);

  // Each log entry arrives through the entry callback, which may run on any thread;
  // FFLoggerLog(entry) queues it to the window's thread.
  FFLogger = std::make_unique<engine::TFFLogger>();
  FFLogger->SetOnLogEntry([this](const engine::TLogEntry& entry) { FFLoggerLog(entry); });

  // The order of the build steps matters: the job list needs the session and the menu actions, and
  // FormCreate may write to the log window, so the log window must be built before it runs.
  makeSession();
  buildMenus();
  buildToolbar();
  buildPreviewGroup();
  buildJobList();
  buildSettingsTabs();
  buildLogWindow();

  // FormCreate runs only once every widget exists, because it fills the boxes and may write to the
  // log.
  FormCreate();
}

TForm1::~TForm1() {
  // The engine outlives the window: none of its reports may reach it any more.
  if (!m_engineStopped) stopEngineAndWait();
}

// ---------------------------------------------------------------- building

void TForm1::buildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  // The window uses no layout: the bar is placed across the full width, kToolbarTop pixels high.
  MainMenu1->setGeometry(0, 0, kClientWidth, kToolbarTop);
  MainMenu1->setAccessibleName(QStringLiteral(u"主菜单"));

  QMenu* file = MainMenu1->addMenu(QStringLiteral(u"文件"));
  Item111 = menuEntry(file, "Item111", QStringLiteral(u"添加一个文件"));
  Item121 = menuEntry(file, "Item121", QStringLiteral(u"添加多个文件"));
  N21 = menuEntry(file, "N21", QStringLiteral(u"添加整个目录"));
  file->addSeparator();
  N4 = menuEntry(file, "N4", QStringLiteral(u"退出"));
  // These shortcuts are shown in the menu. Ctrl+O, Ctrl+Q and Ctrl+L also act while the menu is
  // closed because the loop below adds those actions to the window.
  Item111->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* edit = MainMenu1->addMenu(QStringLiteral(u"编辑"));
  N16 = menuEntry(edit, "N16", QStringLiteral(u"上移文件"));
  N17 = menuEntry(edit, "N17", QStringLiteral(u"下移文件"));
  edit->addSeparator();
  N13 = menuEntry(edit, "N13", QStringLiteral(u"删除选择"));
  N14 = menuEntry(edit, "N14", QStringLiteral(u"清空文件"));
  edit->addSeparator();
  N26 = menuEntry(edit, "N26", QStringLiteral(u"重新命名"));
  clipAction = menuEntry(edit, "clipAction", QStringLiteral(u"截取片段…"));
  tracksAction = menuEntry(edit, "tracksAction", QStringLiteral(u"音轨和字幕…"));
  edit->addSeparator();
  selectAllAction = menuEntry(edit, "selectAllAction", QStringLiteral(u"全选"));
  // Keys the job list takes only while it has the focus: an edit box keeps its own Delete and Ctrl+A.
  N13->setShortcut(QKeySequence(Qt::Key_Delete));
  N26->setShortcut(QKeySequence(Qt::Key_F2));
  selectAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  // This works together with lvFiles->addActions in buildJobList: the keys act only in the list or
  // its children.
  for (QAction* a : {N13, N26, selectAllAction}) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

  QMenu* action = MainMenu1->addMenu(QStringLiteral(u"动作"));
  N7 = menuEntry(action, "N7", QStringLiteral(u"开始转换"));
  N8 = menuEntry(action, "N8", QStringLiteral(u"停止转换"));
  action->addSeparator();
  N10 = menuEntry(action, "N10", QStringLiteral(u"暂停转换"));
  N11 = menuEntry(action, "N11", QStringLiteral(u"继续继续"));

  QMenu* tools = MainMenu1->addMenu(QStringLiteral(u"功能"));
  N24 = menuEntry(tools, "N24", QStringLiteral(u"转换设置"));
  N23 = menuEntry(tools, "N23", QStringLiteral(u"软件皮肤"));
  tools->addSeparator();
  N22 = menuEntry(tools, "N22", QStringLiteral(u"查看日志"));
  N22->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

  QMenu* help = MainMenu1->addMenu(QStringLiteral(u"帮助"));
  N15 = menuEntry(help, "N15", QStringLiteral(u"帮助系统"));
  N15->setShortcut(QKeySequence(Qt::Key_F1));
  N15->setShortcutContext(Qt::WindowShortcut);
  addAction(N15);  // F1 also while the menu is closed
  // WindowShortcut together with addAction on the window makes Ctrl+O, Ctrl+Q and Ctrl+L work
  // wherever the focus is in this window.
  for (QAction* a : {Item111, N4, N22}) {
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  help->addSeparator();
  N19 = menuEntry(help, "N19", QStringLiteral(u"官方网站"));
  N5 = menuEntry(help, "N5", QStringLiteral(u"关于软件"));

  // Several entries share a handler: the menu's Item111 and the toolbar's N11111 both run
  // btnAddClick, and N16, N17, N13 and N14 run the same handlers as the job list's buttons.
  route(Item111, "btnAddClick", &TForm1::btnAddClick);
  route(Item121, "Button8Click", &TForm1::Button8Click);
  route(N21, "N21Click", &TForm1::N21Click);
  route(N4, "N4Click", &TForm1::N4Click);
  route(N16, "bsSkinButton3Click", &TForm1::bsSkinButton3Click);
  route(N17, "bsSkinButton4Click", &TForm1::bsSkinButton4Click);
  route(N13, "bsSkinButton7Click", &TForm1::bsSkinButton7Click);
  route(N14, "bsSkinButton8Click", &TForm1::bsSkinButton8Click);
  route(N26, "N26Click", &TForm1::N26Click);
  route(clipAction, "clipRangeClick", &TForm1::clipRangeClick);
  route(tracksAction, "tracksClick", &TForm1::tracksClick);
  route(selectAllAction, "selectAllRows", &TForm1::selectAllRows);
  route(N7, "bsSkinButton2Click", &TForm1::bsSkinButton2Click);
  route(N8, "bsSkinButton10Click", &TForm1::bsSkinButton10Click);
  route(N10, "bsSkinButton11Click", &TForm1::bsSkinButton11Click);
  route(N11, "bsSkinButton12Click", &TForm1::bsSkinButton12Click);
  route(N24, "N24Click", &TForm1::N24Click);
  route(N23, "N23Click", &TForm1::N23Click);
  route(N22, "showLogWindow", &TForm1::showLogWindow);
  route(N15, "N15Click", &TForm1::N15Click);
  route(N19, "N19Click", &TForm1::N19Click);
  route(N5, "N5Click", &TForm1::N5Click);
}

void TForm1::buildToolbar() {
  auto* strip = new QFrame(this);
  strip->setObjectName(QStringLiteral("toolbarStrip"));
  // The strip covers the toolbar band, from 22 to 22 + 79 = 101, and lower() keeps it behind the
  // sibling buttons placed over it.
  strip->setGeometry(0, kToolbarTop, kClientWidth, 79);
  strip->lower();

  // The buttons start 8 pixels below the menu bar, at y 30.
  const int y = kToolbarTop + 8;
  bsSkinPopupMenu1 = new QMenu(this);
  bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
  bsSkinPopupMenu1->setAccessibleName(QStringLiteral(u"添加"));
  N11111 = menuEntry(bsSkinPopupMenu1, "N11111", QStringLiteral(u"添加一个文件"));
  N2222 = menuEntry(bsSkinPopupMenu1, "N2222", QStringLiteral(u"添加多个文件"));
  N3331 = menuEntry(bsSkinPopupMenu1, "N3331", QStringLiteral(u"添加整个目录"));
  route(N11111, "btnAddClick", &TForm1::btnAddClick);
  route(N2222, "N2222Click", &TForm1::N2222Click);
  route(N3331, "N3331Click", &TForm1::N3331Click);

  // A press anywhere on "添加" drops the menu down.
  bsSkinMenuSpeedButton1 = bigButton(this, "bsSkinMenuSpeedButton1", QStringLiteral(u"添加"), ToolPicture::Add,
                                     QRect(9, y, 86, 62), new DropDownButton(bsSkinPopupMenu1, this));
  bsSkinButton2 = bigButton(this, "bsSkinButton2", QStringLiteral(u"开始"), ToolPicture::Start, QRect(117, y, 76, 62));
  bsSkinButton10 = bigButton(this, "bsSkinButton10", QStringLiteral(u"停止"), ToolPicture::Stop, QRect(197, y, 78, 62));
  bsSkinButton11 = bigButton(this, "bsSkinButton11", QStringLiteral(u"暂停"), ToolPicture::Pause, QRect(281, y, 78, 62));
  // "继续" has the same rectangle as "暂停", so the two share one spot on the toolbar.
  bsSkinButton12 = bigButton(this, "bsSkinButton12", QStringLiteral(u"继续"), ToolPicture::Resume, QRect(281, y, 78, 62));
  bsSkinButton19 = bigButton(this, "bsSkinButton19", QStringLiteral(u"选项"), ToolPicture::Options, QRect(377, y, 76, 62));
  bsSkinButton9 = bigButton(this, "bsSkinButton9", QStringLiteral(u"皮肤"), ToolPicture::Skin, QRect(457, y, 76, 62));
  // The skin button starts hidden; the "软件皮肤" menu entry still reaches the same dialog through
  // N23Click.
  bsSkinButton9->setVisible(false);
  bsSkinButton11->raise();  // "暂停" lies over "继续"
  bsSkinButton2->setToolTip(QStringLiteral(u"开始转换列表中的文件"));
  bsSkinButton10->setToolTip(QStringLiteral(u"停止正在进行的转换"));
  bsSkinButton11->setToolTip(QStringLiteral(u"暂停正在进行的转换"));
  bsSkinButton12->setToolTip(QStringLiteral(u"继续已暂停的转换"));

  route(bsSkinButton2, "bsSkinButton2Click", &TForm1::bsSkinButton2Click);
  route(bsSkinButton10, "bsSkinButton10Click", &TForm1::bsSkinButton10Click);
  route(bsSkinButton11, "bsSkinButton11Click", &TForm1::bsSkinButton11Click);
  route(bsSkinButton12, "bsSkinButton12Click", &TForm1::bsSkinButton12Click);
  route(bsSkinButton19, "bsSkinButton19Click", &TForm1::bsSkinButton19Click);
  route(bsSkinButton9, "bsSkinButton9Click", &TForm1::bsSkinButton9Click);
}

void TForm1::buildPreviewGroup() {
  bsSkinPanel3 = new QGroupBox(QStringLiteral(u"视频预览"), this);
  bsSkinPanel3->setObjectName(QStringLiteral("bsSkinPanel3"));
  bsSkinPanel3->setAccessibleName(bsSkinPanel3->title());
  // The group's coordinates are in the window; the slider and the buttons below use the group's
  // own coordinates.
  bsSkinPanel3->setGeometry(6, 105, 259, 238);

  bsSkinSlider1 = new QSlider(Qt::Horizontal, bsSkinPanel3);
  bsSkinSlider1->setObjectName(QStringLiteral("bsSkinSlider1"));
  bsSkinSlider1->setAccessibleName(QStringLiteral(u"播放位置"));
  bsSkinSlider1->setGeometry(9, 176, 241, 20);
  // The range equals the slider's width of 241 pixels; a single step and a page step both move it
  // by 5.
  bsSkinSlider1->setRange(0, 241);
  bsSkinSlider1->setSingleStep(5);
  bsSkinSlider1->setPageStep(5);

  bsSkinButton13 = pictureButton(bsSkinPanel3, "bsSkinButton13", QStringLiteral(u"播放"), PreviewPicture::Play, 9);
  bsSkinButton14 = pictureButton(bsSkinPanel3, "bsSkinButton14", QStringLiteral(u"暂停"), PreviewPicture::Pause, 42);
  bsSkinButton15 = pictureButton(bsSkinPanel3, "bsSkinButton15", QStringLiteral(u"停止"), PreviewPicture::Stop, 75);
  bsSkinButton16 = pictureButton(bsSkinPanel3, "bsSkinButton16", QStringLiteral(u"静音"), PreviewPicture::Mute, 111);
  // Mute and unmute share x 111; only mute shows at first.
  bsSkinButton20 = pictureButton(bsSkinPanel3, "bsSkinButton20", QStringLiteral(u"静音"), PreviewPicture::Unmute, 111);
  bsSkinButton20->setVisible(false);
  bsSkinButton22 = pictureButton(bsSkinPanel3, "bsSkinButton22", QStringLiteral(u"快照"), PreviewPicture::Snapshot, 183);
  bsSkinButton23 = pictureButton(bsSkinPanel3, "bsSkinButton23", QStringLiteral(u"设置"), PreviewPicture::Settings, 219);

  bsSkinPopupMenu2 = new QMenu(this);
  bsSkinPopupMenu2->setObjectName(QStringLiteral("bsSkinPopupMenu2"));
  bsSkinPopupMenu2->setAccessibleName(QStringLiteral(u"设置"));
  QAction* openFolder = menuEntry(bsSkinPopupMenu2, "MenuItem1", QStringLiteral(u"打开快照目录"));
  QAction* setFolder = menuEntry(bsSkinPopupMenu2, "MenuItem2", QStringLiteral(u"设置快照目录"));
  bsSkinPopupMenu2->addSeparator();
  QMenu* types = bsSkinPopupMenu2->addMenu(QStringLiteral(u"快照保存类型"));
  QAction* bmp = menuEntry(types, "BMP1", QStringLiteral(u"BMP文件"));
  QAction* jpg = menuEntry(types, "JPG1", QStringLiteral(u"JPG文件"));
  QAction* gif = menuEntry(types, "GIF1", QStringLiteral(u"GIF文件"));
  QAction* png = menuEntry(types, "PNG1", QStringLiteral(u"PNG文件"));
  route(openFolder, "MenuItem1Click", &TForm1::MenuItem1Click);
  route(setFolder, "MenuItem2Click", &TForm1::MenuItem2Click);
  route(bmp, "BMP1Click", &TForm1::BMP1Click);
  route(jpg, "JPG1Click", &TForm1::JPG1Click);
  route(gif, "GIF1Click", &TForm1::GIF1Click);
  route(png, "PNG1Click", &TForm1::PNG1Click);

  route(bsSkinButton13, "bsSkinButton13Click", &TForm1::bsSkinButton13Click);
  route(bsSkinButton14, "bsSkinButton14Click", &TForm1::bsSkinButton14Click);
  route(bsSkinButton15, "bsSkinButton15Click", &TForm1::bsSkinButton15Click);
  route(bsSkinButton16, "bsSkinButton16Click", &TForm1::bsSkinButton16Click);
  route(bsSkinButton20, "bsSkinButton20Click", &TForm1::bsSkinButton20Click);
  route(bsSkinButton22, "bsSkinButton22Click", &TForm1::bsSkinButton22Click);
  route(bsSkinButton23, "bsSkinButton23Click", &TForm1::bsSkinButton23Click);
  // The settings button is given the snapshot menu built above.
  exposeMenuOf(bsSkinButton23, bsSkinPopupMenu2);

  // The video area belongs to the window and lies over the group.
  Panel6 = new QWidget(this);
  Panel6->setObjectName(QStringLiteral("Panel6"));
  Panel6->setAttribute(Qt::WA_StyledBackground);
  Panel6->setAccessibleName(QStringLiteral(u"视频画面"));
  // The video area is placed in window coordinates, inside the group's frame: it ends at 132 + 145
  // = 277, above the slider's top at 105 + 176 = 281.
  Panel6->setGeometry(15, 132, 240, 145);
  Panel6->raise();
  // The preview is connected only once the video area and every preview control exist.
  connectPreview();
}

void TForm1::buildJobList() {
  jobGroup = new QGroupBox(this);
  jobGroup->setObjectName(QStringLiteral("jobGroup"));
  jobGroup->setAccessibleName(QStringLiteral(u"文件列表"));
  jobGroup->setGeometry(274, 107, 552, 236);

  // The model reads *m_session, so makeSession must have run before this.
  m_jobs = new JobTableModel(*m_session, this);
  lvFiles = new QTableView(jobGroup);
  lvFiles->setModel(m_jobs);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setAccessibleName(QStringLiteral(u"文件列表"));
  lvFiles->setGeometry(7, 8, 538, 182);
  lvFiles->setShowGrid(true);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFiles->setTextElideMode(Qt::ElideMiddle);        // a long path keeps its file name in sight
  lvFiles->setItemDelegateForColumn(0, new PathCellDelegate(lvFiles));  // and gives up its folder first
  lvFiles->addActions({N13, N26, selectAllAction});  // their keys act while the list has the focus
  // Rows cannot be edited in place; renaming goes through N26 and bsSkinButton21.
  lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lvFiles->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  lvFiles->setWordWrap(false);
  lvFiles->verticalHeader()->setVisible(false);
  lvFiles->setCornerButtonEnabled(false);
  // This is the table's corner button, which is disabled just above; it is named only when
  // findChild finds it.
  if (auto* corner = lvFiles->findChild<QAbstractButton*>()) corner->setAccessibleName(QStringLiteral(u"全选"));
  lvFiles->verticalHeader()->setDefaultSectionSize(22);
  QHeaderView* header = lvFiles->horizontalHeader();
  header->setMinimumSectionSize(0);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const auto& columns = jobColumns();
  // Each column takes its width from jobColumns(); a width of 0 is how a column is hidden.
  for (int i = 0; i < kJobRowColumnCount; ++i) {
    // Hidden columns keep width 0 and cannot be dragged open.
    header->setSectionResizeMode(i, columns[i].width == 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
    header->resizeSection(i, columns[i].width);
  }
  // The estimate is read beside the size written so far.
  header->moveSection(header->visualIndex(kColEstimatedSize), header->visualIndex(kColOutputSize) + 1);

  rowMenu = new QMenu(this);
  rowMenu->setObjectName(QStringLiteral("rowMenu"));
  rowMenu->setAccessibleName(QStringLiteral(u"文件列表菜单"));
  rowMenu->addAction(clipAction);
  rowMenu->addAction(tracksAction);
  logOfRowAction = new QAction(QStringLiteral(u"查看此文件的日志"), this);
  logOfRowAction->setObjectName(QStringLiteral("logOfRowAction"));
  route(logOfRowAction, "showLogOfRow", &TForm1::showLogOfRow);
  rowMenu->addAction(logOfRowAction);
  lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right click outside every row opens no menu.
  connect(lvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = lvFiles->indexAt(at);
    if (!index.isValid()) return;
    // A row of the selection keeps the others: the menu's commands take them all.
    if (lvFiles->selectionModel()->isRowSelected(index.row(), {}))
      lvFiles->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else
      selectRow(index.row());
    // The position is mapped from the viewport, because indexAt and the signal's point are both in
    // viewport coordinates.
    rowMenu->popup(lvFiles->viewport()->mapToGlobal(at));
  });

  // The buttons sit just below the list, which ends at 8 + 182 = 190 inside the group.
  const int y = 196;
  bsSkinButton7 = pushButton(jobGroup, "bsSkinButton7", QStringLiteral(u"删除"), QRect(35, y, 76, 31));
  bsSkinButton8 = pushButton(jobGroup, "bsSkinButton8", QStringLiteral(u"清空"), QRect(121, y, 76, 31));
  bsSkinButton4 = pushButton(jobGroup, "bsSkinButton4", QStringLiteral(u"下移"), QRect(212, y, 76, 31));
  bsSkinButton3 = pushButton(jobGroup, "bsSkinButton3", QStringLiteral(u"上移"), QRect(301, y, 76, 31));
  bsSkinButton21 = pushButton(jobGroup, "bsSkinButton21", QStringLiteral(u"重命名"), QRect(387, y, 76, 31));
  // Only these three buttons get a tooltip, which repeats the caption.
  for (QPushButton* b : {bsSkinButton4, bsSkinButton3, bsSkinButton21}) b->setToolTip(b->text());
  route(bsSkinButton7, "bsSkinButton7Click", &TForm1::bsSkinButton7Click);
  route(bsSkinButton8, "bsSkinButton8Click", &TForm1::bsSkinButton8Click);
  route(bsSkinButton4, "bsSkinButton4Click", &TForm1::bsSkinButton4Click);
  route(bsSkinButton3, "bsSkinButton3Click", &TForm1::bsSkinButton3Click);
  route(bsSkinButton21, "bsSkinButton21Click", &TForm1::bsSkinButton21Click);

  // The hint covers the job list's area; it is a sibling of jobGroup raised above it, and
  // setHintVisible shows or hides it.
  bsSkinPanel5 = new QLabel(this);
  bsSkinPanel5->setObjectName(QStringLiteral("bsSkinPanel5"));
  bsSkinPanel5->setGeometry(274, 105, 552, 238);
  bsSkinPanel5->setPixmap(hintPicture(bsSkinPanel5->size()));
  bsSkinPanel5->setAccessibleName(QStringLiteral(u"使用提示"));
  bsSkinPanel5->setAccessibleDescription(
      QStringLiteral(u"1. 点击“添加”按钮添加要转换的文件；2. 选择列表中的文件，设置输出格式；3. 点击“开始”按钮开始转换。"));
  bsSkinPanel5->raise();
  // The job list is connected only after its buttons and its context menu exist.
  connectJobList();
}

void TForm1::buildSettingsTabs() {
  bsSkinPageControl1 = new QTabWidget(this);
  bsSkinPageControl1->setObjectName(QStringLiteral("bsSkinPageControl1"));
  bsSkinPageControl1->setGeometry(8, 351, 819, 160);

  // The page has no parent until addTab reparents it to the tab widget.
  auto* general = new QWidget;
  general->setObjectName(QStringLiteral("bsSkinTabSheet1"));
  auto* formatLabel = new QLabel(QStringLiteral(u"输出格式："), general);
  formatLabel->setGeometry(40, 23, 86, 51);
  formatLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bsSkinOfficeComboBox2 = new OfficeComboBox(kCategoryRowHeight, 4, general);
  bsSkinOfficeComboBox2->setObjectName(QStringLiteral("bsSkinOfficeComboBox2"));
  bsSkinOfficeComboBox2->setGeometry(131, 23, 140, 51);
  bsSkinOfficeComboBox2->setAccessibleName(formatLabel->text());
  formatLabel->setBuddy(bsSkinOfficeComboBox2);
  // Only categories that can be shown are added now; hardware ones may follow in
  // hardwareEncodersFound. The preset box stays empty until FormCreate calls Button2Click.
  addShownCategories();
  bsSkinOfficeComboBox2->setCurrentIndex(0);
  bsSkinOfficeComboBox1 = new OfficeComboBox(kPresetRowHeight, 4, general);
  bsSkinOfficeComboBox1->setObjectName(QStringLiteral("bsSkinOfficeComboBox1"));
  bsSkinOfficeComboBox1->setGeometry(277, 23, 456, 51);
  bsSkinOfficeComboBox1->setAccessibleName(QStringLiteral(u"输出格式预设"));
  // The drop-down is as wide as the box, so long descriptions stay readable.
  bsSkinOfficeComboBox1->view()->setMinimumWidth(456);

  auto* folderLabel = new QLabel(QStringLiteral(u"输出文件夹："), general);
  folderLabel->setGeometry(28, 86, 98, 26);
  folderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Video_OutPut_Folder_Edit = new QLineEdit(general);
  Video_OutPut_Folder_Edit->setObjectName(QStringLiteral("Video_OutPut_Folder_Edit"));
  // The path cannot be typed in: a folder is chosen with "浏览...", and a click on the box only
  // moves the focus back to the list.
  Video_OutPut_Folder_Edit->setReadOnly(true);
  Video_OutPut_Folder_Edit->setGeometry(131, 86, 477, 26);
  Video_OutPut_Folder_Edit->setAccessibleName(folderLabel->text());
  folderLabel->setBuddy(Video_OutPut_Folder_Edit);
  // The box is narrower than many paths: the whole one on hovering.
  connect(Video_OutPut_Folder_Edit, &QLineEdit::textChanged, Video_OutPut_Folder_Edit,
          [edit = Video_OutPut_Folder_Edit](const QString& text) { edit->setToolTip(QDir::toNativeSeparators(text)); });
  // The filter is wrapped in runGuarded like a routed handler.
  Video_OutPut_Folder_Edit->installEventFilter(
      new ClickFilter(this, [this] { runGuarded([this] { Video_OutPut_Folder_EditClick(); }); }));
  bsSkinButton5 = pushButton(general, "bsSkinButton5", QStringLiteral(u"浏览..."), QRect(616, 85, 76, 28));
  bsSkinButton6 = pushButton(general, "bsSkinButton6", QStringLiteral(u"打开"), QRect(698, 85, 60, 28));
  route(bsSkinButton5, "bsSkinButton5Click", &TForm1::bsSkinButton5Click);
  route(bsSkinButton6, "bsSkinButton6Click", &TForm1::bsSkinButton6Click);

  // The user's own choices are what a new row gets at the next start too.
  connect(bsSkinOfficeComboBox2, &QComboBox::activated, this, [this] {
    runGuarded([this] {
      bsSkinOfficeComboBox2Change();
      rememberChoice();
    });
  });
  connect(bsSkinOfficeComboBox1, &QComboBox::activated, this, [this] {
    runGuarded([this] {
      bsSkinOfficeComboBox1Change();
      rememberChoice();
    });
  });

  auto* advanced = new QWidget;
  advanced->setObjectName(QStringLiteral("bsSkinTabSheet2"));
  // Each entry ties a member pointer to its object name, label, grid cell and slot, so the six
  // lists are built by one loop.
  struct Place {
    QComboBox** combo;
    const char* name;
    const char16_t* label;
    int column, row;
    AdvancedSlot slot;
  };
  const Place places[] = {
      {&bsSkinComboBox1, "bsSkinComboBox1", u"视频分辨率：", 0, 0, AdvancedSlot::Resolution},
      {&bsSkinComboBox2, "bsSkinComboBox2", u"视频比特率：", 0, 1, AdvancedSlot::VideoBitrate},
      {&bsSkinComboBox9, "bsSkinComboBox9", u"视频帧率：", 0, 2, AdvancedSlot::FrameRate},
      {&bsSkinComboBox3, "bsSkinComboBox3", u"音频比特率：", 1, 0, AdvancedSlot::AudioBitrate},
      {&bsSkinComboBox10, "bsSkinComboBox10", u"音频采样率：", 1, 1, AdvancedSlot::SampleRate},
      {&bsSkinComboBox4, "bsSkinComboBox4", u"视频缩放：", 1, 2, AdvancedSlot::Aspect},
  };
  for (const Place& p : places) {
    // The two columns start at x 40 and x 430; rows are 38 pixels apart, so row 2 sits at y 14 + 2
    // × 38 = 90.
    const int x = p.column == 0 ? 40 : 430;
    const int y = 14 + p.row * 38;
    auto* label = new QLabel(QString::fromUtf16(p.label), advanced);
    label->setGeometry(x, y, 90, 26);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* combo = new QComboBox(advanced);
    combo->setObjectName(QLatin1String(p.name));
    // The box starts 96 pixels right of its label: in column 0 it spans from x 136 to 366.
    combo->setGeometry(x + 96, y, 230, 26);
    combo->setMaxVisibleItems(8);
    combo->setAccessibleName(label->text());
    label->setBuddy(combo);
    *p.combo = combo;
    const AdvancedSlot slot = p.slot;
    // fillAdvancedList and setAdvancedPosition block this signal, so mainly the user's changes get
    // here. setAdvancedPosition then finds the index already set and only compares the shown text.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, slot] {
      // A user's choice: the handling runs when the shown text changed.
      setAdvancedPosition(slot, advancedList(slot)->currentIndex());
      // rememberChoice runs even when the text did not change.
      rememberChoice();
    });
  }

  bsSkinPageControl1->addTab(general, QStringLiteral(u"常规设置"));
  bsSkinPageControl1->addTab(advanced, QStringLiteral(u"音视频高级设置"));
  bsSkinPageControl1->setCurrentIndex(0);
}

void TForm1::buildLogWindow() {
  // The lambda maps a task id in the log to a job id. A task with no row in the session, for
  // example after its row was removed, yields nullopt.
  logWindow = new LogWindow(
      m_dialogs,
      [this](int taskId) -> std::optional<int64_t> {
        const int index = m_session->indexOfTask(taskId);
        if (index < 0) return std::nullopt;
        return m_session->job(index).id;
      },
      this);
  // mmoLog points at the log window's text widget, which the log window owns.
  mmoLog = logWindow->memo();
}

// ---------------------------------------------------------------- routing

void TForm1::route(QAction* action, const char* name, void (TForm1::*handler)()) {
  // The handler's name is stored as a dynamic property on the action; nothing in this file reads
  // it.
  action->setProperty("handler", QLatin1String(name));
  // The lambda captures a member function pointer, so one route serves every handler that takes no
  // arguments.
  connect(action, &QAction::triggered, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::route(QAbstractButton* button, const char* name, void (TForm1::*handler)()) {
  button->setProperty("handler", QLatin1String(name));
  connect(button, &QAbstractButton::clicked, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
}

// Every exception is caught, of any type. exceptionMessage gives its text, and splitEngineWords
// separates the user's message from the details shown in the box.
void TForm1::runGuarded(const std::function<void()>& part) {
  try {
    part();
  } catch (...) {
    // The system's own words (often English) go to the box's details.
    const SplitMessage split = splitEngineWords(exceptionMessage(std::current_exception()).toStdString());
    m_dialogs.error(this, qs(split.text), qs(split.details));
  }
}

void TForm1::runModal(QDialog& dialog) {
  // The options dialog and the about box live apart from this window.
  QPointer<TForm1> self(this);
  // The dialog's result is ignored. The QPointer guards against the window being destroyed before
  // the dialog ends, and otherwise the focus goes back to the preset box.
  m_dialogs.showModal(dialog, [self](int) {
    if (self) self->FormActivate();
  });
}

// ---------------------------------------------------------------- job list

int TForm1::selectedRow() const {
  // With rows 2 and 5 selected and the current index on 5, the result is 5; with the current index
  // on unselected row 3 it is 2, the lowest selected row; with nothing selected it is -1.
  const QItemSelectionModel* selection = lvFiles->selectionModel();
  const QModelIndex current = selection->currentIndex();
  if (current.isValid() && selection->isRowSelected(current.row(), {})) return current.row();
  const std::vector<int> rows = selectedRows();
  return rows.empty() ? -1 : rows.front();
}

std::vector<int> TForm1::selectedRows() const {
  std::vector<int> rows;
  // selectedRows lists only rows that are selected whole and gives them in selection order, so
  // they are sorted into row order.
  for (const QModelIndex& index : lvFiles->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TForm1::selectRow(int index) {
  // An index out of range clears the selection instead of selecting anything.
  if (index < 0 || index >= m_session->size()) {
    lvFiles->clearSelection();
    return;
  }
  // This row alone, whatever keys are held meanwhile.
  lvFiles->selectionModel()->setCurrentIndex(m_jobs->index(index, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TForm1::selectAllRows() {
  lvFiles->selectAll();
  // The focus moves to the list so that Delete and F2 then act on the rows just selected.
  lvFiles->setFocus();
}

std::vector<int> TForm1::choiceRows() const {
  // While a row's choices are being shown again (m_restoringRow is 0 or more), changes go to that
  // row alone and not to the selection.
  if (m_restoringRow >= 0) return {m_restoringRow};
  return selectedRows();
}

void TForm1::setHintVisible(bool visible) { bsSkinPanel5->setVisible(visible); }

void TForm1::appendLog(const QString& line) { logWindow->append(line); }

// ---------------------------------------------------------------- selections

void TForm1::setCategoryIndex(int index) {
  {
    // Blocking the signal and calling the handler directly makes it run exactly once, even when
    // the index does not change.
    const QSignalBlocker block(bsSkinOfficeComboBox2);
    bsSkinOfficeComboBox2->setCurrentIndex(index);
  }
  bsSkinOfficeComboBox2Change();
}

void TForm1::setPresetIndex(int index) {
  {
    const QSignalBlocker block(bsSkinOfficeComboBox1);
    bsSkinOfficeComboBox1->setCurrentIndex(index);
  }
  bsSkinOfficeComboBox1->update();
  bsSkinOfficeComboBox1Change();
}

// nullptr is returned only for a value outside the six slots, and callers do not check for it.
QComboBox* TForm1::advancedList(AdvancedSlot slot) const {
  switch (slot) {
    case AdvancedSlot::Resolution: return bsSkinComboBox1;
    case AdvancedSlot::VideoBitrate: return bsSkinComboBox2;
    case AdvancedSlot::FrameRate: return bsSkinComboBox9;
    case AdvancedSlot::AudioBitrate: return bsSkinComboBox3;
    case AdvancedSlot::SampleRate: return bsSkinComboBox10;
    case AdvancedSlot::Aspect: return bsSkinComboBox4;
  }
  return nullptr;
}

AdvancedLists TForm1::currentAdvancedLists() const {
  AdvancedLists lists;
  // The snapshot holds each list's texts, its selected index and whether it is enabled, in slot
  // order 0 to kAdvancedSlotCount - 1.
  for (int s = 0; s < kAdvancedSlotCount; ++s) {
    const QComboBox* combo = advancedList(static_cast<AdvancedSlot>(s));
    AdvancedList& list = lists[s];
    for (int i = 0; i < combo->count(); ++i) list.items.push_back(combo->itemText(i).toStdString());
    list.selected = combo->currentIndex();
    list.enabled = combo->isEnabled();
  }
  return lists;
}

void TForm1::setAdvancedPosition(AdvancedSlot slot, int position) {
  QComboBox* combo = advancedList(slot);
  // The index is set with signals blocked, so the lambda in buildSettingsTabs does not run again.
  if (combo->currentIndex() != position) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(position);
  }
  const QString shown = combo->currentText();
  // m_shownText holds the last text handled for each slot. If a refill puts "1280x720" at a new
  // index, the text is the same and nothing reaches the session.
  QString& last = m_shownText[static_cast<int>(slot)];
  if (shown == last) return;
  last = shown;
  switch (slot) {
    case AdvancedSlot::Resolution: bsSkinComboBox1Change(); break;
    case AdvancedSlot::VideoBitrate: bsSkinComboBox2Change(); break;
    case AdvancedSlot::FrameRate: bsSkinComboBox9Change(); break;
    case AdvancedSlot::AudioBitrate: bsSkinComboBox3Change(); break;
    case AdvancedSlot::SampleRate: bsSkinComboBox10Change(); break;
    case AdvancedSlot::Aspect: bsSkinComboBox4Change(); break;
  }
}

void TForm1::fillAdvancedList(AdvancedSlot slot, const AdvancedList& list) {
  QComboBox* combo = advancedList(slot);
  // The refill itself raises no change; Button18Click decides afterwards, through
  // setAdvancedPosition, which lists count as changed.
  const QSignalBlocker block(combo);
  combo->clear();
  for (const std::string& item : list.items) combo->addItem(QString::fromStdString(item));
  combo->setCurrentIndex(list.selected);
}

void TForm1::advancedChoiceChanged(AdvancedSlot slot) {
  // With no row chosen, the choice only changes what is shown; nothing is written to the session.
  const std::vector<int> rows = choiceRows();
  if (rows.empty()) return;
  const QComboBox* list = advancedList(slot);
  // One row gets only the index; several rows also get the shown text through the other overload.
  if (rows.size() == 1)
    m_session->setAdvancedChoice(rows.front(), slot, list->currentIndex());
  else
    m_session->setAdvancedChoice(rows, slot, list->currentIndex(), list->currentText().toStdString());
  // The queue save is scheduled rather than done on each change.
  scheduleQueueSave();
  lvFiles->setFocus();
}

void TForm1::bsSkinComboBox1Change() { advancedChoiceChanged(AdvancedSlot::Resolution); }
void TForm1::bsSkinComboBox2Change() { advancedChoiceChanged(AdvancedSlot::VideoBitrate); }
void TForm1::bsSkinComboBox9Change() { advancedChoiceChanged(AdvancedSlot::FrameRate); }
void TForm1::bsSkinComboBox3Change() { advancedChoiceChanged(AdvancedSlot::AudioBitrate); }
void TForm1::bsSkinComboBox10Change() { advancedChoiceChanged(AdvancedSlot::SampleRate); }
void TForm1::bsSkinComboBox4Change() { advancedChoiceChanged(AdvancedSlot::Aspect); }

// A new category refills the preset box and selects its first preset.
void TForm1::bsSkinOfficeComboBox2Change() { Button2Click(); }

void TForm1::bsSkinOfficeComboBox1Change() {
  // The tooltip shows the title, plus the description on a second line when there is one.
  const QString description = bsSkinOfficeComboBox1->description(bsSkinOfficeComboBox1->currentIndex());
  bsSkinOfficeComboBox1->setToolTip(description.isEmpty() ? bsSkinOfficeComboBox1->currentText()
                                                          : bsSkinOfficeComboBox1->currentText() + u'\n' + description);
  // The advanced lists are refilled for the new preset before the choice is taken, so the rows get
  // the positions of the new lists and not the old ones.
  Button18Click();
  const std::vector<int> rows = choiceRows();
  if (rows.empty()) return;
  // The jobs convert with exactly what is shown: the preset and the six lists as refilled for it.
  const JobChoice choice{bsSkinOfficeComboBox2->currentIndex(), bsSkinOfficeComboBox1->currentIndex(),
                         selectedPositions(currentAdvancedLists())};
  // One row and several rows use different setPreset overloads.
  if (rows.size() == 1)
    m_session->setPreset(rows.front(), choice);
  else
    m_session->setPreset(rows, choice);
  scheduleQueueSave();
  lvFiles->setFocus();
}

// ---------------------------------------------------------------- hidden commands

void TForm1::Button17Click() {
  // FileOutPutPath holds the same folder as the edit box; bsSkinButton5Click keeps the two in
  // step.
  FileOutPutPath = m_settings.readOutputFolder();
  Video_OutPut_Folder_Edit->setText(FileOutPutPath);
}

void TForm1::Button16Click() { m_settings.writeOutputFolder(FileOutPutPath); }

// The file dialogs' filter is built once and cached in openDialogFilter.
void TForm1::Button21Click() { openDialogFilter = openDialogFilterText(); }

void TForm1::Button3Click() {
  // The skin stays as it is when the settings hold none.
  if (const std::optional<int> index = m_settings.readSkin()) bsSkinData1.setSkinIndex(*index);
}

void TForm1::Button4Click() { m_settings.writeSkin(skinIndex()); }

// The preset box is refilled with its signals blocked. All presets in a category share one
// picture. An index with no category leaves the box empty and selects nothing, so no change
// handler runs.
void TForm1::Button2Click() {
  const int categoryIndex = bsSkinOfficeComboBox2->currentIndex();
  {
    const QSignalBlocker block(bsSkinOfficeComboBox1);
    bsSkinOfficeComboBox1->clear();
    if (const Category* category = categoryAt(categoryIndex)) {
      const QPixmap picture = categoryPicture(category->code, PictureStyle::Preset, 44);
      for (const Preset& preset : category->presets) {
        bsSkinOfficeComboBox1->addEntry(picture, qs(preset.title), qs(preset.caption));
      }
    }
  }
  bsSkinOfficeComboBox1->update();
  // setPresetIndex(0) runs bsSkinOfficeComboBox1Change, which refills the advanced lists and
  // writes to the chosen rows.
  if (bsSkinOfficeComboBox1->count() > 0) setPresetIndex(0);
}

void TForm1::Button18Click() {
  // The number comes from the category's and the preset's positions; advancedListsFor gives the
  // six lists that preset offers.
  const int number = presetNumber(bsSkinOfficeComboBox2->currentIndex(), bsSkinOfficeComboBox1->currentIndex());
  const AdvancedLists lists = advancedListsFor(number);
  // Each list is filled with its signals blocked; which ones changed is decided in the loop below.
  for (int s = 0; s < kAdvancedSlotCount; ++s) fillAdvancedList(static_cast<AdvancedSlot>(s), lists[s]);
  // The lists this preset offers are on, unless a batch runs: a choice would
  // then change the row but not the file being written.
  refreshCommands();
  // Lists whose shown text changed raise their change handling, in list order.
  for (int s = 0; s < kAdvancedSlotCount; ++s) {
    const auto slot = static_cast<AdvancedSlot>(s);
    setAdvancedPosition(slot, advancedList(slot)->currentIndex());
  }
}

// The folder opened is the one shown in the box.
void TForm1::Button20Click() { m_platform.openFolder(Video_OutPut_Folder_Edit->text()); }

// ---------------------------------------------------------------- window events

void TForm1::FormCreate() {
  // The order matters: the output folder, the filter and the skin are read first, then
  // Button2Click fills the presets for the first category. Only then can restoreLastChoice select
  // within those boxes.
  Button17Click();
  Button21Click();
  Button3Click();
  Button2Click();
  restoreLastChoice();
  bsSkinSlider1_down_UP = QStringLiteral("UP");
  setUpRunControls();
  refreshCommands();  // the start-up states
  // Which hardware encoders open is found off this thread; the answer comes
  // back as a queued call, which Qt drops once the window is gone.
  m_hardwareProbe = std::make_unique<engine::HardwareEncoderProbe>(
      hardwareEncoderNames(), [this](const std::vector<std::string>& names) {
        QMetaObject::invokeMethod(this, [this, names] { hardwareEncodersFound(names); }, Qt::QueuedConnection);
      });
}

// The categories are listed in catalogue order; one that needs hardware is
// left out until an encoder for it is known to open, and those come last, so a
// category's place in the list stays its index in the catalogue.
void TForm1::addShownCategories() {
  for (const Category& c : categories()) {
    // With catalogue indexes 0 to 5 and three entries already in the box, 0 to 2 are skipped. If 3
    // cannot be shown yet, the loop stops, and 4 and 5 wait for the next call even if they could
    // be shown.
    if (c.index < bsSkinOfficeComboBox2->count()) continue;
    if (!categoryShown(c, m_hardwareEncoders)) break;
    bsSkinOfficeComboBox2->addEntry(categoryPicture(c.code, PictureStyle::Category, 40), qs(c.caption));
  }
}

void TForm1::hardwareEncodersFound(const std::vector<std::string>& names) {
  // The new list replaces the old one, and addShownCategories continues from the box's current
  // count.
  m_hardwareEncoders = names;
  addShownCategories();
  // The kept choice of a hardware category, unless the lists meanwhile show a row's choices.
  if (const std::optional<LastChoice> pending = std::exchange(m_pendingChoice, std::nullopt)) {
    // The kept choice is not even tried while a row is selected or a batch is working; then, or
    // when its category is still not shown, a line is logged instead.
    if (!selectedRows().empty() || working() || !showLastChoice(*pending))
      appendLog(QStringLiteral(u"上次选择的输出格式在本机不可用，使用默认的输出格式。"));
  }
}

// ---------------------------------------------------------------- the choice kept for the next start

void TForm1::rememberChoice() {
  LastChoice choice;
  // A number below 0 means no valid preset is shown, and nothing is written then.
  choice.presetNumber = presetNumber(bsSkinOfficeComboBox2->currentIndex(), bsSkinOfficeComboBox1->currentIndex());
  if (choice.presetNumber < 0) return;
  for (int s = 0; s < kAdvancedSlotCount; ++s)
    choice.entries[static_cast<size_t>(s)] = advancedList(static_cast<AdvancedSlot>(s))->currentText().toStdString();
  m_pendingChoice.reset();  // the user's own choice wins over one still waiting for the probe
  try {
    // Only SettingsWriteError is caught here; any other exception goes to the caller's runGuarded.
    m_settings.writeLastChoice(choice);
  } catch (const SettingsWriteError& e) {
    // Only the next start misses it: no box for every choice.
    appendLog(QString::fromStdString(e.what()));
  }
}

void TForm1::restoreLastChoice() {
  // With no choice kept, the first category's first preset stays selected.
  const std::optional<LastChoice> kept = m_settings.readLastChoice();
  if (!kept) return;
  if (presetByNumber(kept->presetNumber) == nullptr) {
    appendLog(QStringLiteral(u"上次选择的输出格式已不存在，使用默认的输出格式。"));
    return;
  }
  // A category of hardware presets is offered once the probe has found its encoder.
  if (!showLastChoice(*kept)) m_pendingChoice = kept;
}

bool TForm1::showLastChoice(const LastChoice& choice) {
  const Preset* preset = presetByNumber(choice.presetNumber);
  if (preset == nullptr) return false;
  int categoryIndex = -1;
  // The preset number's hundreds give the category code, so number 305 belongs to code 3. A
  // category that is not in the box yet leaves categoryIndex at -1.
  for (int i = 0; i < bsSkinOfficeComboBox2->count(); ++i) {
    if (categoryCodeForIndex(i) == choice.presetNumber / 100) categoryIndex = i;
  }
  if (categoryIndex < 0) return false;
  setCategoryIndex(categoryIndex);
  // setCategoryIndex has already selected preset 0 through Button2Click, so the preset is set
  // again only when it differs.
  if (preset->index != bsSkinOfficeComboBox1->currentIndex()) setPresetIndex(preset->index);
  const AdvancedLists offered = advancedListsFor(choice.presetNumber);
  for (int s = 0; s < kAdvancedSlotCount; ++s) {
    const auto slot = static_cast<AdvancedSlot>(s);
    const std::string& entry = choice.entries[static_cast<size_t>(s)];
    // Empty entries and lists this preset leaves disabled keep the preset's own values.
    if (entry.empty() || !offered[static_cast<size_t>(s)].enabled) continue;
    const int position = advancedList(slot)->findText(QString::fromStdString(entry), Qt::MatchExactly);
    if (position >= 0) setAdvancedPosition(slot, position);  // an entry no longer listed keeps the preset's own
  }
  return true;
}

// The focus goes to the preset box after the window is shown and after each dialog.
void TForm1::FormActivate() { bsSkinOfficeComboBox1->setFocus(); }

bool TForm1::FormCloseQuery() {
  // m_closing makes the work below run once, however many times a close is asked for.
  if (m_closing) return true;
  m_closing = true;
  // The player's events are detached and the engine is stopped before the queue is dealt with, so
  // no task report can change the list after it is saved.
  m_player.detachEvents();
  stopEngineAndWait();
  // A clean exit leaves no list to restore; one ended by a signal keeps it.
  if (m_queueTimer) m_queueTimer->stop();
  if (m_restorePending) {
    // The saved list was not answered for: it stays as it is.
  } else if (m_keepQueue) {
    // m_keepQueue decides between saving the list and deleting its file.
    saveQueueNow();
  } else if (!queueFile().isEmpty()) {
    removeQueueFile(queueFile().toStdString());
  }
  // The log callback is cleared last, after the engine has stopped.
  FFLogger->SetOnLog(nullptr);
  return true;  // never asks
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The result is ignored: the window always closes.
  FormCloseQuery();
  // The log window is closed along with this one.
  logWindow->close();
  event->accept();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The player is told each time the window moves.
  m_player.updateScreenPosition();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events from the window system, such as restoring from minimised, neither centre the
  // window nor move the focus.
  if (event->spontaneous()) return;
  if (!m_centred) {
    m_centred = true;
    if (const QScreen* s = screen()) {
      const QRect area = s->availableGeometry();
      // On a 1920×1040 area the centre is (959, 519); a 840×560 frame then goes to (539, 239).
      move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
  }
  FormActivate();
}

// close() goes through closeEvent, so quitting from the menu does the same work as closing the
// window.
void TForm1::N4Click() { close(); }

// ---------------------------------------------------------------- engine

void TForm1::setEnginePreview(bool on) {
  // The engine and the window are switched together, so the preview state shown matches the
  // engine's.
  m_engine.SetPreview(on);
  conversionPreviewSwitched(on);
}

bool TForm1::enginePreview() const { return m_engine.Preview(); }

void TForm1::stopEngineAndWait() {
  // No progress or end of a task reaches the window any more; the batch stops
  // the engine and waits for it.
  detachRunEvents();
  // The flag keeps the destructor from stopping the engine again.
  m_engineStopped = true;
}

void TForm1::FFLoggerLog(uint32_t threadId, TLogLevel level, const std::string& message) {
  // Any thread: the line is queued to the window's thread.
  QString text = QString::fromStdString(message);
  while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);  // the line break only: indents stay
  // A line reads "#threadId.level: text"; thread 4120 at level 2 gives "#4120.2: " followed by the
  // message.
  const QString line = QStringLiteral("#%1.%2: %3").arg(threadId).arg(static_cast<int>(level)).arg(text);
  // appendLog touches widgets, so it must run on the window's thread.
  QMetaObject::invokeMethod(this, [this, line] { appendLog(line); }, Qt::QueuedConnection);
}

void TForm1::FFLoggerLog(const engine::TLogEntry& entry) {
  // Any thread, like the line alone; the task is matched to its job on the window's thread.
  QString text = QString::fromStdString(entry.message);
  while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
  const QString line = QStringLiteral("#%1.%2: %3").arg(entry.threadId).arg(static_cast<int>(entry.level)).arg(text);
  // The task id goes with the line, so the log window can later show one job's lines through the
  // lookup given in buildLogWindow.
  QMetaObject::invokeMethod(
      this, [this, line, taskId = entry.taskId] { logWindow->append(line, taskId); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- menus and buttons


void TForm1::N24Click() {
  // Nothing opens while m_form5 is not set.
  if (m_form5) runModal(*m_form5);
}

void TForm1::bsSkinButton19Click() { N24Click(); }

void TForm1::N23Click() {
  // chosen is empty when the skin dialog is cancelled; the current skin index is written to the
  // settings either way.
  m_dialogs.selectSkin(this, skinIndex(), [this](std::optional<int> chosen) {
    // Capturing by reference is enough because runGuarded runs the body at once, inside the
    // callback.
    runGuarded([&] {
      if (chosen) bsSkinData1.setSkinIndex(*chosen);
      FormActivate();
      Button4Click();  // confirmed or not
    });
  });
}

void TForm1::bsSkinButton9Click() { N23Click(); }

void TForm1::N15Click() { m_platform.openUrl(QUrl(QString::fromLatin1(kHelpPageUrl))); }

void TForm1::N19Click() { m_platform.openUrl(QUrl(QString::fromLatin1(kWebSiteUrl))); }

void TForm1::N5Click() {
  if (m_form2) runModal(*m_form2);
}

void TForm1::showLogWindow() {
  // showAll shows the whole log, unlike showJob in showLogOfRow, which shows a single job's
  // entries.
  logWindow->showAll();
  logWindow->show();
  logWindow->raise();
  logWindow->activateWindow();
}

void TForm1::showLogOfRow() {
  // The row is the current one when it is selected, otherwise the lowest selected row; with no row
  // selected nothing opens.
  const int row = selectedRow();
  if (row < 0) return;
  const Job& job = m_session->job(row);
  // The log window is given the job's id and only the file name of its input, not the full path.
  logWindow->showJob(job.id, QFileInfo(qs(job.input)).fileName());
  logWindow->show();
  logWindow->raise();
  logWindow->activateWindow();
}

void TForm1::bsSkinButton5Click() {
  // m_lastFolderChoice is where the dialog opens. It changes even when the folder is then refused,
  // so the next browse starts from the user's last pick.
  m_dialogs.selectFolder(this, QStringLiteral(u"选择输出目录"), m_lastFolderChoice, [this](const QString& folder) {
    runGuarded([&] {
      FormActivate();
      // An empty folder means the dialog was cancelled: only the focus moves.
      if (folder.isEmpty()) return;
      m_lastFolderChoice = folder;
      // The check uses the local form of the path. A refused folder gets a box with the reason and
      // is neither shown nor saved.
      if (const FolderCheck check = checkOutputFolder(localPath(folder)); !check.ok()) {
        m_dialogs.information(this, QStringLiteral(u"提示"),
                              QStringLiteral(u"不能使用这个文件夹作为输出文件夹：") + pathForMessage(folder) + u'\n' +
                                  QString::fromStdString(outputFolderReason(localPath(folder), check.kind)));
        return;
      }
      // A path that is not a directory is dropped without a message.
      if (!QFileInfo(folder).isDir()) return;
      Video_OutPut_Folder_Edit->setText(folder);
      FileOutPutPath = folder;
      // The folder is written to the settings as soon as it is chosen.
      Button16Click();
      lvFiles->setFocus();
    });
  });
}

void TForm1::bsSkinButton6Click() {
  // The folder opened is the one in the box, and the focus goes back to the list.
  Button20Click();
  lvFiles->setFocus();
}

// The box is read-only, so a click only sends the focus back to the job list.
void TForm1::Video_OutPut_Folder_EditClick() { lvFiles->setFocus(); }

}  // namespace vantoro::app
