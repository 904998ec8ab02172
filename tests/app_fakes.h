#pragma once
// Stand-ins for the desktop: they record what the windows asked for and never
// open a window, a browser, a sound or a shutdown.

#include <QDialog>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "platform.h"
#include "player.h"
#include "settings.h"
#include "windows.h"

namespace vantoro::app::testing {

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

  std::vector<QString> urls, folders, sounds;
  int shutdowns = 0;
  bool sleepInhibited = false;
};

class FakeDialogs : public Dialogs {
 public:
  QString openFile(QWidget*, const QString&, const QString& filter) override {
    lastFilter = filter;
    return nextFiles.isEmpty() ? QString() : nextFiles.first();
  }
  QStringList openFiles(QWidget*, const QString&, const QString& filter) override {
    lastFilter = filter;
    return nextFiles;
  }
  QString selectFolder(QWidget*, const QString& title, const QString&) override {
    folderTitles.push_back(title);
    return nextFolder;
  }
  void information(QWidget*, const QString&, const QString& text) override { informations.push_back(text); }
  void warning(QWidget*, const QString&, const QString& text) override { warnings.push_back(text); }
  void error(QWidget*, const QString& text) override { errors.push_back(text); }
  std::optional<int> selectSkin(QWidget*, int current) override {
    skinDialogOpenedAt.push_back(current);
    return nextSkin;
  }
  int showModal(QDialog& dialog) override {
    modals.push_back(dialog.objectName());
    if (whileModal) whileModal(dialog);
    return dialog.result();
  }

  QStringList nextFiles;
  QString nextFolder;
  QString lastFilter;
  std::optional<int> nextSkin;
  std::function<void(QDialog&)> whileModal;  // plays the user inside a modal dialog
  std::vector<QString> folderTitles, informations, warnings, errors, modals;
  std::vector<int> skinDialogOpenedAt;
};

// A settings folder and home of its own, and the windows of one run.
struct Program {
  explicit Program(const QString& iniText = {}, bool createIni = false) {
    places.iniPath = dir.filePath(QStringLiteral("option.ini"));
    places.defaultOutputFolder = dir.filePath(QStringLiteral(u"home/Vantoro视频软件/输出"));
    places.defaultSnapshotFolder = dir.filePath(QStringLiteral(u"home/Vantoro视频软件/快照"));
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
    windows = createWindows(*settings, platform, dialogs, player);
  }
  TForm1& form1() { return *windows.form1; }
  TForm5& form5() { return *windows.form5; }

  QTemporaryDir dir;
  SettingsPlaces places;
  FakePlatform platform;
  FakeDialogs dialogs;
  NullPlayer player;
  std::unique_ptr<Settings> settings;
  Windows windows;
};

}  // namespace vantoro::app::testing
