// The main window converting 19 rows at 19 at once (offscreen, real engine,
// fake desktop services): how late the window's event loop runs while the
// tasks report, and how long Stop takes in all, its one-second wait included,
// while the loop keeps running. Targets: never late by more than 16 ms (one
// frame), during Stop too; Stop within 1.5 s.
//
// bench_app_run [seconds-of-conversion-to-watch] [priority 0 idle .. 3 normal]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app_fakes.h"
#include "catalogue.h"
#include "error_reporting.h"
#include "media_fixtures.h"
#include "office_combo.h"
#include "tform1.h"
#include "tform5.h"

namespace {

namespace fs = std::filesystem;
using namespace vantoro;
using namespace vantoro::app;
using namespace vantoro::app::testing;

constexpr int kRows = 19;
constexpr int kTickMs = 5;

std::string benchClip() {
  const fs::path dir = fs::temp_directory_path() / "vantoro-bench-run";
  fs::create_directories(dir);
  const fs::path clip = dir / "clip-640x480-60s.mkv";
  if (!fs::exists(clip)) {
    testmedia::ClipSpec clipSpec;
    clipSpec.width = 640;
    clipSpec.height = 480;
    clipSpec.seconds = 60;
    if (const std::string failed = testmedia::makeClip(clip.string(), clipSpec); !failed.empty()) {
      std::fprintf(stderr, "cannot make the clip: %s\n", failed.c_str());
      std::exit(1);
    }
  }
  return clip.string();
}

// CPU time the calling thread has used, in nanoseconds.
int64_t threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Gaps between ticks of a fast timer: the event loop's latency. A late tick is
// the window's own work (CPU time of the window's thread between two ticks) or
// a wait for a core that the other threads and programs hold; both are kept.
struct LoopWatch {
  QTimer timer;
  QElapsedTimer clock;
  qint64 last = 0;
  int64_t lastCpu = 0;
  std::vector<double> lateMs;
  double mostWorkMs = 0;  // the most CPU the window's thread used between two ticks
  LoopWatch() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kTickMs);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.nsecsElapsed();
      const int64_t cpu = threadCpuNs();
      lateMs.push_back(std::max(0.0, (now - last) / 1e6 - kTickMs));
      mostWorkMs = std::max(mostWorkMs, (cpu - lastCpu) / 1e6);
      last = now;
      lastCpu = cpu;
    });
  }
  void start() {
    lateMs.clear();
    mostWorkMs = 0;
    clock.start();
    last = 0;
    lastCpu = threadCpuNs();
    timer.start();
  }
  double max() const { return lateMs.empty() ? 0 : *std::max_element(lateMs.begin(), lateMs.end()); }
  double percentile(double p) const {
    if (lateMs.empty()) return 0;
    std::vector<double> sorted = lateMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<size_t>(p * (sorted.size() - 1))];
  }
};

void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  VantoroApplication app(argc, argv);
  const int watchMs = argc > 1 ? std::atoi(argv[1]) * 1000 : 8000;
  const std::string clip = benchClip();

  Program program;
  program.start();
  TForm1& form = program.form1();
  const QString out = program.dir.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  form.FileOutPutPath = out;
  form.findChild<QLineEdit*>(QStringLiteral("Video_OutPut_Folder_Edit"))->setText(out);
  for (int i = 0; categoryAt(i); ++i)
    if (categoryAt(i)->code == 0) form.setCategoryIndex(i);  // AVI MPEG-4
  program.form5().bsSkinComboBox2->setCurrentIndex(kRows - 1);
  program.form5().bsSkinCheckRadioBox5->setChecked(true);  // nothing after the batch
  const int priority = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 3) : 3;
  QRadioButton* const priorities[] = {program.form5().bsSkinCheckRadioBox9, program.form5().bsSkinCheckRadioBox10,
                                      program.form5().bsSkinCheckRadioBox11, program.form5().bsSkinCheckRadioBox12};
  priorities[priority]->setChecked(true);
  BatchSettings settings = form.session().settings();
  settings.outputFolder = out.toStdString();
  form.session().setSettings(settings);
  for (int i = 0; i < kRows; ++i) {
    const std::optional<RefusedFile> refused = form.session().add(
        clip,
        {form.findChild<QComboBox*>(QStringLiteral("bsSkinOfficeComboBox2"))->currentIndex(),
         form.findChild<QComboBox*>(QStringLiteral("bsSkinOfficeComboBox1"))->currentIndex(),
         selectedPositions(form.currentAdvancedLists())},
        [](const std::string&) {});
    if (refused) {
      std::fprintf(stderr, "cannot add the clip: %s\n", refused->detail.c_str());
      return 1;
    }
  }
  form.show();
  runFor(500);  // the first paint (fonts, pictures) is not the run's doing

  LoopWatch watch;
  QElapsedTimer startClock;
  startClock.start();
  form.bsSkinButton2Click();  // opens the 19 inputs again: a stall of its own, measured apart
  const double startMs = startClock.nsecsElapsed() / 1e6;
  watch.start();
  runFor(watchMs);
  const double runMax = watch.max(), runP99 = watch.percentile(0.99), runMedian = watch.percentile(0.5);
  const double runWork = watch.mostWorkMs;
  const size_t ticks = watch.lateMs.size();
  int reporting = 0;
  for (int i = 0; i < form.jobs().count(); ++i) reporting += form.jobs().row(i)[kColProgress].empty() ? 0 : 1;
  const bool stillRunning = form.working();

  watch.start();
  QElapsedTimer stopClock;
  stopClock.start();
  form.bsSkinButton10Click();
  const double stopMs = stopClock.nsecsElapsed() / 1e6;
  runFor(50);
  const double stopStall = watch.max(), stopWork = watch.mostWorkMs;

  std::printf("rows %d at %d at once, priority %d, watched %.1f s, %d rows with progress, still running: %s\n", kRows,
              kRows, priority, watchMs / 1000.0, reporting, stillRunning ? "yes" : "no");
  std::printf("Start (tasks rebuilt from the rows, inputs opened again): %.1f ms\n", startMs);
  std::printf("event loop while converting: %zu ticks of %d ms, late by median %.2f ms, p99 %.2f ms, max %.2f ms "
              "(target <= 16); the window's own work between two ticks at most %.2f ms\n",
              ticks, kTickMs, runMedian, runP99, runMax, runWork);
  std::printf("Stop in all: %.1f ms (target <= 1500); the event loop meanwhile late by at most %.1f ms (target <= 16), "
              "its own work between two ticks at most %.2f ms\n",
              stopMs, stopStall, stopWork);
  return 0;
}
