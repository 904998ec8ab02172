#pragma once
// Stand-ins for the desktop: they record what the windows asked for and never
// open a window, a browser, a sound or a shutdown.

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "ffmpeg_engine.h"
#include "platform.h"
#include "player.h"
#include "settings.h"
#include "program_windows.h"

namespace vantoro::app::testing {

// Runs the event loop until `done` holds; false when it still does not after
// `timeoutMs` (a guard against hanging, not a measurement).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 8000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Removes files at the end of a test: a temporary folder cannot remove a name
// that is not UTF-8 itself (Qt lists it under another name).
struct RemovedAtEnd {
  std::vector<std::string> paths;
  ~RemovedAtEnd() {
    std::error_code ec;
    for (const std::string& path : paths) std::filesystem::remove(path, ec);
  }
};

class FakePlatform : public Platform {
 public:
  bool openUrl(const QUrl& url) override {
    urls.push_back(url.toString());
    return true;
  }
  bool openFolder(const QString& folder) override {
    folders.push_back(folder);
    return true;
  }
  bool shutdown() override {
    ++shutdowns;
    return true;
  }
  bool playSound(const QString& file) override {
    sounds.push_back(file);
    return true;
  }
  void setSleepInhibited(bool inhibited) override { sleepInhibited = inhibited; }
  void setTaskbarProgress(const TaskbarProgress& progress) override { taskbar.push_back(progress); }
  void notify(const CompletionNotice& notice) override { notices.push_back(notice); }

  std::vector<QString> urls, folders, sounds;
  std::vector<TaskbarProgress> taskbar;  // every call, in order
  std::vector<CompletionNotice> notices;  // every notification, in order
  int shutdowns = 0;
  bool sleepInhibited = false;
};

// Answers every dialog at once, as the user in the test would.
class FakeDialogs : public Dialogs {
 public:
  void openFile(QWidget*, const QString&, const QString& filter, Done<QString> done) override {
    lastFilter = filter;
    done(nextFiles.isEmpty() ? QString() : nextFiles.first());
  }
  void openFiles(QWidget*, const QString&, const QString& filter, Done<QStringList> done) override {
    lastFilter = filter;
    done(nextFiles);
  }
  void selectFolder(QWidget*, const QString& title, const QString& startFolder, Done<QString> done) override {
    folderTitles.push_back(title);
    folderStarts.push_back(startFolder);
    done(nextFolder);
  }
  void saveFile(QWidget*, const QString& title, const QString& suggested, const QString&, Done<QString> done) override {
    saveTitles.push_back(title + u'|' + suggested);
    done(nextSaveFile);
  }
  void information(QWidget*, const QString& title, const QString& text, const QString& details) override {
    informationTitles.push_back(title);
    informations.push_back(text);
    informationDetails.push_back(details);
  }
  void warning(QWidget*, const QString& title, const QString& text, const QString& details) override {
    if (whileWarning) whileWarning(text);
    warningTitles.push_back(title);
    warnings.push_back(text);
    warningDetails.push_back(details);
  }
  void question(QWidget*, const QString& title, const QString& text, Done<bool> done) override {
    questions.push_back(title + u'|' + text);
    const bool yes = answers.empty() ? answer : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    done(yes);
  }
  void error(QWidget*, const QString& text, const QString& details) override {
    errors.push_back(text);
    errorDetails.push_back(details);
  }
  void selectSkin(QWidget*, int current, Done<std::optional<int>> done) override {
    skinDialogOpenedAt.push_back(current);
    done(nextSkin);
  }
  void showModal(QDialog& dialog, Done<int> done) override {
    modals.push_back(dialog.objectName());
    if (whileModal) whileModal(dialog);
    done(dialog.result());
  }
  // Shown offscreen and left open, as the user would leave it; `whileModal`
  // plays the user in it as in a modal one.
  void showModeless(QDialog& dialog, Done<int> done) override {
    modeless.push_back(dialog.objectName());
    QObject::connect(
        &dialog, &QDialog::finished, &dialog,
        [done = std::move(done)](int result) {
          if (done) done(result);
        },
        Qt::SingleShotConnection);
    dialog.show();
    if (whileModal) whileModal(dialog);
  }

  QStringList nextFiles;
  QString nextFolder;
  QString lastFilter;
  std::optional<int> nextSkin;
  std::function<void(QDialog&)> whileModal;  // plays the user inside a modal dialog
  std::function<void(const QString&)> whileWarning;  // sees each warning box as it opens
  std::vector<QString> folderTitles, informations, warnings, errors, modals;
  std::vector<QString> modeless;      // the dialogs left open beside the windows, in order
  std::vector<QString> folderStarts;  // where each folder dialog opened
  std::vector<QString> informationTitles, warningTitles;
  // The "详细信息" part of each box, in step with its text ("" when it had none).
  std::vector<QString> informationDetails, warningDetails, errorDetails;
  std::vector<QString> questions;  // "title|text" of each question asked
  bool answer = true;              // 是, unless `answers` says otherwise
  std::vector<bool> answers;       // the next answers, in turn
  std::vector<int> skinDialogOpenedAt;
  QString nextSaveFile;             // what the save dialog answers; empty: cancelled
  std::vector<QString> saveTitles;  // "title|suggested name" of each save dialog
};

// A settings folder and home of its own, and the windows of one run.
struct Program {
  explicit Program(const QString& iniText = {}, bool createIni = false) {
    places.iniPath = dir.filePath(QStringLiteral("option.ini"));
    places.defaultOutputFolder = dir.filePath(QStringLiteral(u"home/Vantoro视频软件/输出"));
    places.defaultSnapshotFolder = dir.filePath(QStringLiteral(u"home/Vantoro视频软件/快照"));
    places.queueFile = dir.filePath(QStringLiteral("state/Vantoro/queue.json"));
    if (createIni) writeIni(iniText);
  }
  void writeIni(const QString& text) const {
    QFile f(places.iniPath);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
  }
  QString iniText() const {
    QFile f(places.iniPath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  void start() {
    settings = std::make_unique<Settings>(places);
    windows = createWindows(*settings, platform, dialogs, player, *engine);
    // "停止" waits a second after the tasks have ended; the reports it waits
    // for are handled all the same without the second.
    windows.form1->stopSettleMs = 0;
  }
  TForm1& form1() { return *windows.form1; }
  TForm5& form5() { return *windows.form5; }

  QTemporaryDir dir;
  SettingsPlaces places;
  FakePlatform platform;
  FakeDialogs dialogs;
  NullPlayer player;
  // The real engine unless a test puts another in before start().
  std::unique_ptr<engine::MediaEngine> engine = std::make_unique<engine::FFmpegEngine>();
  std::unique_ptr<Settings> settings;
  Windows windows;
};

// A player that opens any file without decoding it. It records the calls and
// raises, on the spot, the reports a real player would: the file opened, then
// the state of each change.
class RecordingPlayer : public Player {
 public:
  void setEvents(PlayerEvents e) override { events = std::move(e); }
  bool open(const std::string& file, QWidget* target, bool startPaused) override {
    calls.push_back(
        QStringLiteral("open %1 %2").arg(QString::fromStdString(file), startPaused ? u"paused" : u"playing"));
    m_screen = target;
    m_open = !failOpen;
    if (!m_open) return false;
    m_file = file;
    m_paused = startPaused;
    int width = target ? target->width() : 0, height = target ? target->height() : 0;
    if (events.fileOpen) events.fileOpen(durationUs, 320, 240, width, height);
    raise(startPaused ? engine::psPause : engine::psPlay);
    return true;
  }
  void pause() override {
    calls.push_back(QStringLiteral("pause"));
    if (m_open && !m_paused) {
      m_paused = true;
      raise(engine::psPause);
    }
  }
  void resume() override {
    calls.push_back(QStringLiteral("resume"));
    if (m_open && m_paused) {
      m_paused = false;
      raise(engine::psResume);
    }
  }
  void stop(bool wait) override {
    calls.push_back(wait ? QStringLiteral("stop wait") : QStringLiteral("stop"));
    if (!m_open) return;
    m_open = false;
    raise(engine::psStop);
  }
  void seek(int64_t ptsUs, int flags, bool wait) override {
    calls.push_back(QStringLiteral("seek %1 %2%3").arg(ptsUs).arg(flags).arg(wait ? u" wait" : u""));
  }
  void setMute(bool on) override { m_mute = on; }
  bool mute() const override { return m_mute; }
  void updateScreenPosition() override { ++screenUpdates; }
  void detachEvents() override {
    events.position = nullptr;
    events.state = nullptr;
  }
  bool isOpen() const override { return m_open; }
  bool paused() const override { return m_open && m_paused; }
  std::string fileName() const override { return m_open ? m_file : std::string(); }
  int64_t duration() const override { return m_open ? durationUs : 0; }
  QWidget* screen() const override { return m_screen; }
  engine::TRgbImage currentFrame() const override { return m_open ? frame : engine::TRgbImage{}; }
  QString lastErrMsg() const override { return failOpen ? QStringLiteral("cannot open") : QString(); }
  QString fileInfoText() const override {
    return m_open ? QStringLiteral("Input #0, ") + QString::fromStdString(m_file) : QString();
  }

  PlayerEvents events;
  QStringList calls;
  int64_t durationUs = 120'500'000;
  engine::TRgbImage frame;  // what currentFrame gives while a file is open
  bool failOpen = false;
  int screenUpdates = 0;

 private:
  void raise(engine::TPlayState state) {
    if (events.state) events.state(state);
  }
  QWidget* m_screen = nullptr;
  std::string m_file;
  bool m_open = false;
  bool m_paused = false;
  bool m_mute = false;
};

}  // namespace vantoro::app::testing
