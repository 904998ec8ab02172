#pragma once
// The main window: menus, toolbar, preview group, job list, the preset lists
// and the advanced lists, with the handlers every control routes to.

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "advanced_lists.h"
#include "clip_range.h"
#include "job_session.h"
#include "command_states.h"
#include "ff_logger.h"
#include "free_space.h"
#include "hardware_probe.h"
#include "media_engine.h"
#include "job_row.h"
#include "job_table_model.h"
#include "player_types.h"
#include "queue_file.h"
#include "settings.h"
#include "skins.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;

namespace vantoro::app {

class Dialogs;
class LogWindow;
class OfficeComboBox;
class Platform;
class Player;
class QtOwnerLoop;
class Settings;
class TClipDialog;
class TTrackDialog;
class TForm2;
class TForm5;

inline constexpr const char* kApplicationTitle = "Vantoro蓝光高清格式转换器";
inline constexpr int kClientWidth = 839;
inline constexpr int kClientHeight = 522;

class TForm1 : public QWidget {
 public:
  // Runs FormCreate. The services are the window's only way to the desktop
  // and to the media engine.
  TForm1(Settings& settings, Platform& platform, Dialogs& dialogs, Player& player, engine::MediaEngine& engine,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // The dialogs created after the main window.
  void setAboutBox(TForm2* about) { m_form2 = about; }
  void setOptionsDialog(TForm5* options) { m_form5 = options; }

  // ---- the job list: the rows in the model, the selection in the view ----
  JobTableModel& jobs() { return *m_jobs; }
  // The jobs behind the list, the batch, and the verbs both faces use.
  JobSession& session() { return *m_session; }
  // The one row that renaming, a part, moving and the preview act on: the
  // current row when it is selected, else the first selected; -1 when none.
  int selectedRow() const;
  std::vector<int> selectedRows() const;  // in the list's order; a choice in the lists applies to them all
  void selectAllRows();
  void selectRow(int index);
  void setHintVisible(bool visible);  // the usage hint over the empty list

  // ---- program selections; they raise the change handling like a user's choice ----
  void setCategoryIndex(int index);  // always refills the preset list
  void setPresetIndex(int index);    // always runs the preset change
  // Selects a position; the change handling runs when the shown text changes.
  void setAdvancedPosition(AdvancedSlot slot, int position);
  AdvancedLists currentAdvancedLists() const;

  void appendLog(const QString& line);

  // The hardware encoders that opened on this machine, as the probe started
  // by FormCreate found them: the category list then also offers the
  // categories of hardware presets that one of them serves.
  void hardwareEncodersFound(const std::vector<std::string>& names);

  // ---- engine ----
  void setEnginePreview(bool on);  // the engine's live preview during conversion
  bool enginePreview() const;
  bool engineStopped() const { return m_engineStopped; }
  // A log line of the engine or FFmpeg; may run on any thread.
  void FFLoggerLog(uint32_t threadId, TLogLevel level, const std::string& message);
  // The same with the task it belongs to, which the log window can show apart.
  void FFLoggerLog(const engine::TLogEntry& entry);

  int skinIndex() const { return bsSkinData1.skinIndex(); }
  void setSkinIndex(int index) { bsSkinData1.setSkinIndex(index); }

  // ---- window events ----
  void FormCreate();
  void FormActivate();     // keyboard focus to the preset list
  bool FormCloseQuery();   // detaches events and stops the engine; never refuses
  void N4Click();          // 文件 → 退出

  // ---- hidden commands ----
  void Button17Click();  // reads the output folder from the settings file and shows it
  void Button16Click();  // writes the output folder to the settings file
  void Button21Click();  // sets the file-type filter of the open dialogs
  void Button3Click();   // reads the stored skin and applies it
  void Button4Click();   // writes the active skin to the settings file
  void Button2Click();   // refills the preset list for the selected category and selects its first preset
  void Button18Click();  // refills the six advanced lists for the selected preset
  void Button20Click();  // opens the output folder in the file browser

  // ---- list changes ----
  void bsSkinOfficeComboBox2Change();  // category changed
  void bsSkinOfficeComboBox1Change();  // preset changed: applied to the selected row
  void bsSkinComboBox1Change();   // resolution
  void bsSkinComboBox2Change();   // video bitrate
  void bsSkinComboBox9Change();   // frame rate
  void bsSkinComboBox3Change();   // audio bitrate
  void bsSkinComboBox10Change();  // sample rate
  void bsSkinComboBox4Change();   // aspect

  // ---- menu and buttons ----
  void btnAddClick();           // add one file
  void Button8Click();          // add several files
  void N21Click();              // add every file of a folder
  void N2222Click();            // add several files (drop-down)
  void N3331Click();            // add a folder (drop-down)
  void bsSkinButton3Click();    // move the selected row up
  void bsSkinButton4Click();    // move the selected row down
  void bsSkinButton7Click();    // remove the selected row
  void bsSkinButton8Click();    // empty the job list
  void N26Click();              // rename the selected row's output
  void bsSkinButton21Click();   // rename the selected row's output
  void bsSkinButton2Click();    // start the conversion
  void bsSkinButton10Click();   // stop the conversion
  void bsSkinButton11Click();   // pause the conversion
  void bsSkinButton12Click();   // resume the conversion
  void N24Click();              // options dialog
  void bsSkinButton19Click();   // options dialog
  void N23Click();              // choose a skin
  void bsSkinButton9Click();    // choose a skin
  void N15Click();              // help page
  void N19Click();              // web site
  void N5Click();               // about box
  void showLogWindow();         // the log of this run
  void showLogOfRow();          // the log window with only the selected row's lines
  void bsSkinButton5Click();    // choose the output folder
  void bsSkinButton6Click();    // open the output folder
  void Video_OutPut_Folder_EditClick();
  void bsSkinButton13Click();   // preview: play
  void bsSkinButton14Click();   // preview: pause
  void bsSkinButton15Click();   // preview: stop and rewind
  void bsSkinButton16Click();   // preview: mute
  void bsSkinButton20Click();   // preview: sound on again
  void bsSkinButton22Click();   // snapshot
  void bsSkinButton23Click();   // snapshot settings menu
  void MenuItem1Click();        // open the snapshot folder
  void MenuItem2Click();        // choose the snapshot folder
  void BMP1Click();
  void JPG1Click();
  void GIF1Click();
  void PNG1Click();

  // ---- fields ----
  QString FileOutPutPath;
  std::string T_Movie_PLayer_FileName;  // the system's bytes
  int64_t FDuration = 0;
  QString bsSkinSlider1_down_UP;
  QString openDialogFilter;  // filter text of OpenDialog1 and OpenDialog2

  // ---- job list commands and selection (tform1_joblist.cpp) ----
  void Button12Click();  // adds every file of a folder
  void btnRemoveClick();  // removes the selected row and its engine task
  void btnClearClick();   // empties the job list and the engine's tasks
  void lvFilesClick();       // a click that leaves no row selected stops the preview
  void lvFilesDblClick();    // renames the selected row without a message
  void lvFilesSelectItem();  // the selected row's choices back into the lists, then its preview
  void edtExit();            // the rename box was left: the typed name becomes the output name
  // Files and folders from the command line or dropped on the job list, by
  // the system's bytes (see local_paths.h): the files as one "添加多个文件",
  // each folder as "添加整个目录". False, with nothing added, while a batch
  // runs or another add is under way.
  bool addPaths(const std::vector<std::string>& paths);
  bool addPaths(const QStringList& paths);  // names Qt gave
  bool adding() const { return m_adding; }
  // Files and folders another start of the program handed over: the window
  // comes to the front and adds them as if dropped. While a batch runs they
  // are refused with a message; while another add or a dialog is under way
  // they wait for it.
  void filesHandedOver(const std::vector<std::string>& paths);
  void filesHandedOver(const QStringList& paths);  // names Qt gave

  // ---- a part of a file (tform1_clip.cpp) ----
  void clipRangeClick();  // "截取片段…" for the selected row

  // ---- the tracks of a file (tform1_tracks.cpp) ----
  void tracksClick();  // "音轨和字幕…" for the selected rows

  // ---- the saved job list (tform1_queue.cpp) ----
  // Asks whether to bring back the list a run that did not end cleanly left;
  // `then` runs once that is settled (at once when there is nothing to ask).
  void restoreSavedQueue(const std::function<void()>& then = {});
  // Writes the list soon, once for a burst of changes.
  void scheduleQueueSave();
  void saveQueueNow();
  // Closing at a signal: the list stays saved for the next start.
  void keepQueueOnClose() { m_keepQueue = true; }
  QString queueFile() const;
  // Free space of the output folder's file system; tests put their own.
  FreeSpaceFn freeSpace = freeSpaceOf;
  // How long "停止" waits once the running tasks have ended; tests wait less.
  int stopSettleMs = 1000;

  // ---- conversion run (tform1_run.cpp) ----
  bool working() const { return m_session->working(); }  // a batch is running (or paused)
  void btnStartClick();   // builds the batch from the rows and starts it
  void btnStopClick();    // stops the batch and returns most controls to idle
  void btnPauseClick();
  void btnResumeClick();
  void Button22Click();   // locks the settings controls, as while a batch runs
  void Button23Click();   // frees the settings controls again
  void Button25Click();   // shuts the computer down
  void Button29Click();   // plays the completion sound if it is there
  // A task's progress and a task's or the batch's end, on the window's thread.
  void FFVCLProgress(const TProgressInfo& info);
  void FFVCLTerminate(const TTerminateInfo& info);
  // The toolbar pictures that follow the enabled states and the rows' progress bars; run once by FormCreate.
  void setUpRunControls();
  // The live preview of conversion was switched on or off.
  void conversionPreviewSwitched(bool on);
  QString completionSoundFile;  // "sounds/ring001.wav" beside the executable or in the installation

  // ---- preview player and snapshots (tform1_preview.cpp) ----
  void Button31Click();  // opens T_Movie_PLayer_FileName paused in the preview
  // The player's reports, on the window's thread.
  void FFPlayerFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight, int& AScreenWidth, int& AScreenHeight);
  void FFPlayerPosition(int64_t APTS);
  void FFPlayerState(engine::TPlayState AState);
  void bsSkinSlider1MouseDown();  // holds the picture while the thumb is dragged
  void bsSkinSlider1MouseUp();    // seeks to the thumb and plays on
  void bsSkinSlider1Change();     // nothing: keyboard and program moves never seek

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // ---- controls; each one's object name is its member name ----
  QMenuBar* MainMenu1 = nullptr;
  QAction *Item111 = nullptr, *Item121 = nullptr, *N21 = nullptr, *N4 = nullptr;
  QAction *N16 = nullptr, *N17 = nullptr, *N13 = nullptr, *N14 = nullptr, *N26 = nullptr;
  QAction *N7 = nullptr, *N8 = nullptr, *N10 = nullptr, *N11 = nullptr;
  QAction* clipAction = nullptr;    // "截取片段…", in the 编辑 menu and the row's menu
  QAction* tracksAction = nullptr;  // "音轨和字幕…", in the 编辑 menu and the row's menu
  QAction* selectAllAction = nullptr;  // "全选" (Ctrl+A) in the 编辑 menu
  QMenu* rowMenu = nullptr;         // the job list's context menu
  QAction* logOfRowAction = nullptr;  // "查看此文件的日志", in the row's menu
  QAction *N24 = nullptr, *N23 = nullptr, *N22 = nullptr;
  QAction *N15 = nullptr, *N19 = nullptr, *N5 = nullptr;
  QMenu* bsSkinPopupMenu1 = nullptr;
  QAction *N11111 = nullptr, *N2222 = nullptr, *N3331 = nullptr;

  QToolButton* bsSkinMenuSpeedButton1 = nullptr;  // "添加"
  QToolButton* bsSkinButton2 = nullptr;           // "开始"
  QToolButton* bsSkinButton10 = nullptr;          // "停止"
  QToolButton* bsSkinButton11 = nullptr;          // "暂停"
  QToolButton* bsSkinButton12 = nullptr;          // "继续"
  QToolButton* bsSkinButton19 = nullptr;          // "选项"
  QToolButton* bsSkinButton9 = nullptr;           // "皮肤", invisible

  QGroupBox* bsSkinPanel3 = nullptr;  // "视频预览"
  QWidget* Panel6 = nullptr;
  QSlider* bsSkinSlider1 = nullptr;
  QToolButton *bsSkinButton13 = nullptr, *bsSkinButton14 = nullptr, *bsSkinButton15 = nullptr;
  QToolButton *bsSkinButton16 = nullptr, *bsSkinButton20 = nullptr;
  QToolButton *bsSkinButton22 = nullptr, *bsSkinButton23 = nullptr;
  QMenu* bsSkinPopupMenu2 = nullptr;

  QGroupBox* jobGroup = nullptr;
  QTableView* lvFiles = nullptr;
  QPushButton *bsSkinButton7 = nullptr, *bsSkinButton8 = nullptr, *bsSkinButton4 = nullptr;
  QPushButton *bsSkinButton3 = nullptr, *bsSkinButton21 = nullptr;
  QLabel* bsSkinPanel5 = nullptr;  // usage hint over the empty job list
  QLabel* overallLine = nullptr;   // "总进度 …" under the list while a batch runs

  QTabWidget* bsSkinPageControl1 = nullptr;
  OfficeComboBox* bsSkinOfficeComboBox2 = nullptr;  // categories
  OfficeComboBox* bsSkinOfficeComboBox1 = nullptr;  // presets
  QLineEdit* Video_OutPut_Folder_Edit = nullptr;
  QPushButton *bsSkinButton5 = nullptr, *bsSkinButton6 = nullptr;  // "浏览...", "打开"
  QComboBox *bsSkinComboBox1 = nullptr, *bsSkinComboBox2 = nullptr, *bsSkinComboBox9 = nullptr;
  QComboBox *bsSkinComboBox3 = nullptr, *bsSkinComboBox10 = nullptr, *bsSkinComboBox4 = nullptr;

  LogWindow* logWindow = nullptr;
  QPlainTextEdit* mmoLog = nullptr;

  QLineEdit* edt = nullptr;             // in-place rename box over column 3
  QProgressBar* addProgress = nullptr;  // how far an add of several files has got

  SkinEngine bsSkinData1;
  std::unique_ptr<engine::TFFLogger> FFLogger;

  QComboBox* advancedList(AdvancedSlot slot) const;
  void buildMenus();
  void buildToolbar();
  void buildPreviewGroup();
  void buildJobList();
  void buildSettingsTabs();
  void buildLogWindow();

  // Every menu entry and button goes through here: the control names its
  // handler in its "handler" property, and runs it guarded.
  void route(QAction* action, const char* name, void (TForm1::*handler)());
  void route(QAbstractButton* button, const char* name, void (TForm1::*handler)());
  // Runs a handler, or a part of a command (the rest after a dialog was
  // answered): a failure inside is shown in the standard error box.
  void runGuarded(const std::function<void()>& part);
  void runModal(QDialog& dialog);
  void advancedChoiceChanged(AdvancedSlot slot);
  void fillAdvancedList(AdvancedSlot slot, const AdvancedList& list);
  void stopEngineAndWait();

  engine::MediaEngine& m_engine;  // the media engine, injected like the player
  Settings& m_settings;
  Platform& m_platform;
  Dialogs& m_dialogs;
  Player& m_player;
  TForm2* m_form2 = nullptr;
  TForm5* m_form5 = nullptr;
  std::array<QString, kAdvancedSlotCount> m_shownText;  // what each advanced list showed last
  bool m_engineStopped = false;
  bool m_closing = false;
  bool m_centred = false;
  QString m_lastFolderChoice;

  // ---- job list state (tform1_joblist.cpp) ----
  struct AddSummary {
    int added = 0;
    std::vector<std::pair<QString, QString>> skipped;  // file, reason
    std::vector<std::pair<QString, QString>> details;  // file, the engine's own words (for the box's details)
  };
  void connectJobList();
  bool canAdd() const;
  bool startAddCommand();  // Button6 and the library check
  // Why a file was not added: the reason in Chinese, and the engine's own
  // words (for the box's details; may be empty).
  struct AddRefusal {
    QString reason;
    QString detail;
  };
  // Adds one file of a list (its position, why when skipped); the choices
  // shown when none is given.
  using AddOne = std::function<bool(size_t position, AddRefusal& why)>;
  AddSummary addFileList(const std::vector<std::string>& paths, const AddOne& addOne = {});
  bool addOneFile(const std::string& path, AddRefusal& why);
  // The add path with given choices rather than the lists shown.
  bool addOneFile(const std::string& path, int categoryIndex, int presetIndex, const AdvancedLists& lists,
                  AddRefusal& why);
  void addSeveralFiles(const QStringList& files);
  void addFolder(const std::string& folder);
  void reportSkipped(const AddSummary& summary, const QString& lead);
  void moveSelectedRow(int step);
  void startRename(int row);
  void placeRenameBox();
  void cancelRename();
  void selectLastRow();
  void takeHandedOverFiles();
  // The rows a choice in the lists goes to: the selected ones, or only the
  // row whose own choices are being brought back into the lists.
  std::vector<int> choiceRows() const;
  int m_restoringRow = -1;
  JobTableModel* m_jobs = nullptr;  // a child of the window
  bool m_adding = false;
  std::vector<std::string> m_handedOver;  // handed over, not yet added
  bool m_handedOverWaiting = false;
  int m_renameRow = -1;
  QString m_lastAddFolder;

  // ---- run state (tform1_run.cpp) ----
  struct CommandControls {
    std::vector<QWidget*> widgets;
    std::vector<QAction*> actions;
  };
  CommandControls commandControls(Command command) const;
  // The box that says why a start was refused; false then.
  bool startAccepted(const StartOutcome& outcome);
  // Where the run and the list stand now, with the rows and the selection.
  CommandState commandState() const;
  // Every command's control enabled, and shown, as commandStates says; the
  // only place that switches them.
  void refreshCommands();
  // What the run and the list allow `command` were a row selected: the
  // command itself says when none is.
  bool allowedWithASelection(Command command) const;
  void showConversionFrame(const engine::TPreviewFrame& frame);  // the live preview of conversion
  void runCompletionAction();
  void notifyBatchEnd();  // the desktop's notification: how many files converted, how many failed
  void makeSession();  // the session's batch takes over the engine's reports
  BatchSettings batchSettings() const;  // the output folder and the options as they stand
  void runEnded();  // the sleep guard and the live preview end with the run
  void batchStarted();  // the window follows a batch the session started
  void refreshOverallProgress();  // the line under the list and the dock's entry
  void showFailureSummary();      // the one box for the batch's failures, once
  void detachRunEvents();  // at close: nothing of the engine reaches the window any more
  QtOwnerLoop* m_ownerLoop = nullptr;  // a child of the window
  std::unique_ptr<JobSession> m_session;
  QWidget* m_conversionPreview = nullptr;
  QLabel* m_conversionPicture = nullptr;
  QTimer* m_overallTimer = nullptr;
  bool m_failuresShown = true;  // the summary of the last batch is out (or not due)
  bool m_batchStopped = false;  // "停止" was pressed during the batch that runs or ran last

  // ---- clip and queue state ----
  // Pre-filled with the row's part (or the whole file), or with what was typed before a refusal.
  void openClipDialog(int row, const std::optional<std::pair<QString, QString>>& typed = {});
  void addRestoredRows(const QueueRestore& restore);
  TClipDialog* m_clipDialog = nullptr;
  std::optional<JobId> m_clipJob;  // the row the open part dialog is for; nothing while it is closed
  void closeClipDialogIfRowGone();
  TTrackDialog* m_trackDialog = nullptr;
  int64_t m_previewPositionUs = 0;  // the preview's last reported position
  QTimer* m_queueTimer = nullptr;
  bool m_keepQueue = false;
  bool m_restorePending = false;  // the restore question is open
  bool m_queueWriteFailed = false;  // said once in the log until a write works again

  // ---- preview state (tform1_preview.cpp) ----
  void connectPreview();  // player events, slider mouse, snapshot menu marks
  void markSnapshotType(int type);  // the menu's mark on one of the four picture types
  void chooseSnapshotType(int type);  // stores a type picked in the menu
  QAction* m_snapshotTypeItems[4] = {};  // BMP1, JPG1, GIF1, PNG1
  int m_markedSnapshotType = 0;

  // ---- categories that need hardware (tform1.cpp) ----
  void addShownCategories();  // appends the categories now offered after those listed
  std::vector<std::string> m_hardwareEncoders;

  // ---- the choice kept for the next start (tform1.cpp) ----
  void rememberChoice();     // the user chose in the lists: kept in the settings file
  void restoreLastChoice();  // at start-up: the lists show what was kept, if it is still offered
  // Shows the kept choice if its category is offered by now; false when it is not.
  bool showLastChoice(const LastChoice& choice);
  std::optional<LastChoice> m_pendingChoice;  // a hardware category's, until the probe has answered
  // Last, so that it is destroyed first: its thread posts to this window.
  std::unique_ptr<engine::HardwareEncoderProbe> m_hardwareProbe;
};

}  // namespace vantoro::app
