#pragma once
// A main window of a conversion run for the window tests: its own settings
// folder, output folder and saved list, the fake engine (or the real one), and
// the generated clips the tests share.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <memory>
#include <string>

#include "add_file.h"
#include "app_fakes.h"
#include "app_widgets.h"
#include "catalogue.h"
#include "fake_engine.h"
#include "media_fixtures.h"
#include "office_combo.h"
#include "qt_owner_loop.h"
#include "tform1.h"
#include "tform5.h"

namespace vantoro::app::testing {

inline void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

// Clips shared by every test of the program, made once.
struct Clips {
  QTemporaryDir dir;
  std::string shortClip;  // converts in a fraction of a second
  std::string longClip;   // a name only: the fake engine never opens it
  Clips() {
    shortClip = dir.filePath(QStringLiteral("short.mkv")).toStdString();
    longClip = dir.filePath(QStringLiteral("long.mkv")).toStdString();
    testmedia::ClipSpec small;
    small.width = 160;
    small.height = 120;
    small.seconds = 0.4;
    EXPECT_EQ(testmedia::makeClip(shortClip, small), "");
  }
};

inline const Clips& clips() {
  static const Clips made;
  return made;
}

// A clip of the real engine's, made once beside the shared ones.
inline std::string madeClip(const QString& name, int width, int height, double seconds) {
  const std::string p = clips().dir.filePath(name).toStdString();
  testmedia::ClipSpec clipSpec;
  clipSpec.width = width;
  clipSpec.height = height;
  clipSpec.seconds = seconds;
  EXPECT_EQ(testmedia::makeClip(p, clipSpec), "");
  return p;
}

// A clip the real engine converts for seconds (upscaled by the preset), made
// only by the tests that need one.
inline const std::string& realLongClip() {
  static const std::string path = madeClip(QStringLiteral("long-real.mkv"), 640, 480, 40);
  return path;
}

// A clip that converts for a few tenths of a second: long enough that tasks
// started a few milliseconds apart overlap.
inline const std::string& realMediumClip() {
  static const std::string path = madeClip(QStringLiteral("medium-real.mkv"), 320, 240, 3);
  return path;
}

enum AfterDone { kOpenFolder = 0, kShutDown = 1, kSound = 2, kNothing = 3 };

enum class Engine { Fake, Real };

// One window of a run with an output folder of its own.
struct RunWindow {
  void setUp(Engine kind = Engine::Fake) {
    clips();
    if (kind == Engine::Fake) {
      auto made = std::make_unique<vantoro::testing::FakeEngine>(reports);
      fake = made.get();
      program.engine = std::move(made);
    }
    program.start();
    out = program.dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    form().FileOutPutPath = out;
    widget<QLineEdit>(form(), "Video_OutPut_Folder_Edit")->setText(out);
    // The AVI MPEG-4 preset: quick to encode.
    for (int i = 0; categoryAt(i); ++i)
      if (categoryAt(i)->code == 0) form().setCategoryIndex(i);
    setAfterDone(kNothing);
    setThreads(1);
  }
  void tearDown() {
    if (form().working()) form().btnStopClick();
  }

  TForm1& form() { return program.form1(); }
  engine::MediaEngine& engine() { return *program.engine; }
  TForm5& options() { return program.form5(); }
  FakePlatform& platform() { return program.platform; }
  FakeDialogs& dialogs() { return program.dialogs; }

  void setThreads(int count) { options().bsSkinComboBox2->setCurrentIndex(count - 1); }
  void setAfterDone(AfterDone action) {
    QRadioButton* const buttons[] = {options().bsSkinCheckRadioBox1, options().bsSkinCheckRadioBox2,
                                     options().bsSkinCheckRadioBox4, options().bsSkinCheckRadioBox5};
    buttons[action]->setChecked(true);
  }
  void setOverwrite(bool on) { (on ? options().bsSkinCheckRadioBox3 : options().bsSkinCheckRadioBox6)->setChecked(true); }

  // Adds a file through the session, as the add commands do, with the choices shown.
  int addRow(const std::string& path) {
    BatchSettings settings = form().session().settings();
    settings.outputFolder = out.toStdString();
    settings.overwrite = options().overwriteFiles();
    form().session().setSettings(settings);
    const std::optional<RefusedFile> refused = form().session().add(
        path,
        {widget<OfficeComboBox>(form(), "bsSkinOfficeComboBox2")->currentIndex(),
         widget<OfficeComboBox>(form(), "bsSkinOfficeComboBox1")->currentIndex(),
         selectedPositions(form().currentAdvancedLists())},
        [](const std::string&) {});
    EXPECT_FALSE(refused) << (refused ? refused->detail : "");
    return form().session().size() - 1;
  }
  void addRows(const std::string& path, int count) {
    for (int i = 0; i < count; ++i) addRow(path);
  }
  void setOutputName(int rowIndex, const std::string& name) {
    EXPECT_TRUE(form().session().setOutputName(rowIndex, name)) << name;
  }
  // The row's own choice of tracks, as the dialog would set it.
  void setTracks(int rowIndex, const TrackChoiceEdit& edit) { EXPECT_TRUE(form().session().setTracks(rowIndex, edit)); }
  std::string column(int rowIndex, int column) { return form().jobs().row(rowIndex)[column]; }
  bool runToEnd(int timeoutMs = 90000) {
    if (fake) fake->runToEnd();
    return waitUntil([&] { return !form().working(); }, timeoutMs);
  }
  bool someProgress() {
    if (fake) {
      fake->startTasks();
      fake->progress(0, 30);
    }
    return waitUntil(
        [&] {
          for (int i = 0; i < form().jobs().count(); ++i)
            if (!column(i, kColPosition).empty()) return true;
          return false;
        },
        30000);
  }
  int completionCalls() {
    return static_cast<int>(platform().folders.size() + platform().sounds.size()) + platform().shutdowns;
  }
  // The toolbar picture the button called `name` shows.
  int picture(const char* name) { return widget<QToolButton>(form(), name)->property("picture").toInt(); }

  QtOwnerLoop reports;  // where the fake engine's reports are waited for; outlives the engine
  Program program;
  vantoro::testing::FakeEngine* fake = nullptr;  // the engine unless a test runs the real one
  QString out;
};

class RunTest : public ::testing::Test, public RunWindow {
 protected:
  void SetUp() override { setUp(kind()); }
  void TearDown() override { tearDown(); }
  virtual Engine kind() const { return Engine::Fake; }
};

// Whole batches through the real engine.
class RealRunTest : public RunTest {
 protected:
  Engine kind() const override { return Engine::Real; }
};

}  // namespace vantoro::app::testing
