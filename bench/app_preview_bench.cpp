// The main window's preview with the real player (offscreen, fake desktop
// services): from the row's open command to its first picture painted in the
// video panel, from a slider release to the new picture, the window's event
// loop while a file plays, and the snapshot button for each picture type.
// Targets: first picture and seek within 150 ms; no event-loop stall above
// 50 ms while playing.
//
// bench_app_preview [clip, default: a 1280x720 MPEG-4 clip made on first run]
//
// Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER is set.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app_fakes.h"
#include "error_reporting.h"
#include "ff_player_adapter.h"
#include "media_fixtures.h"
#include "tform1.h"

namespace {

namespace fs = std::filesystem;
using namespace vantoro;
using namespace vantoro::app;
using namespace vantoro::app::testing;

std::string benchClip() {
  const fs::path dir = fs::temp_directory_path() / "vantoro-bench-preview";
  fs::create_directories(dir);
  const fs::path clip = dir / "clip-1280x720-12s.mkv";
  if (!fs::exists(clip)) {
    testmedia::ClipSpec clipSpec;
    clipSpec.width = 1280;
    clipSpec.height = 720;
    clipSpec.seconds = 12;
    if (const std::string failed = testmedia::makeClip(clip.string(), clipSpec); !failed.empty()) {
      std::fprintf(stderr, "cannot make the clip: %s\n", failed.c_str());
      std::exit(1);
    }
  }
  return clip.string();
}

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

bool pump(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Counts the video panel's paints.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  VantoroApplication app(argc, argv);
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const std::string clip = argc > 1 ? std::string(argv[1]) : benchClip();

  FFPlayerAdapter player;
  Program program;
  program.settings = std::make_unique<Settings>(program.places);
  program.windows = createWindows(*program.settings, program.platform, program.dialogs, player, *program.engine);
  TForm1& form = program.form1();
  form.show();
  PaintCounter paints;
  form.findChild<QWidget*>(QStringLiteral("Panel6"))->installEventFilter(&paints);

  // Open to the first picture painted, each open replacing the last.
  std::vector<double> opens;
  for (int i = 0; i < 12; ++i) {
    QElapsedTimer t;
    t.start();
    form.T_Movie_PLayer_FileName = clip;
    form.Button31Click();
    const int before = paints.paints;
    if (!pump([&] { return player.shownPicture() && paints.paints > before; })) {
      std::fprintf(stderr, "no picture: %s\n",
                   form.findChild<QPlainTextEdit*>(QStringLiteral("mmoLog"))->toPlainText().toStdString().c_str());
      return 1;
    }
    if (i > 0) opens.push_back(msSince(t));  // the first includes the sound device's start
  }
  std::printf("open to first picture painted: median %.1f ms of %zu (max %.1f)\n", median(opens), opens.size(),
              *std::max_element(opens.begin(), opens.end()));

  // Slider release to the new picture painted, alternating between a quarter and three quarters.
  std::vector<double> seeks;
  const int64_t duration = form.FDuration;
  for (int i = 0; i < 9; ++i) {
    form.bsSkinButton14Click();
    const int value = i % 2 ? 60 : 180;
    const int64_t target = duration * value / form.findChild<QSlider*>(QStringLiteral("bsSkinSlider1"))->maximum();
    form.findChild<QSlider*>(QStringLiteral("bsSkinSlider1"))->setValue(value);
    QElapsedTimer t;
    t.start();
    form.bsSkinSlider1MouseDown();
    form.bsSkinSlider1MouseUp();
    // The picture at the target itself: the player decodes on from the key frame before it.
    if (!pump([&] {
          const auto p = player.shownPicture();
          return p && p->PtsUs <= target && target - p->PtsUs < 40'000;
        })) {
      std::fprintf(stderr, "seek to %lld not shown\n", static_cast<long long>(target));
      return 1;
    }
    seeks.push_back(msSince(t));
  }
  std::printf("slider release to new picture: median %.1f ms of %zu (max %.1f)\n", median(seeks), seeks.size(),
              *std::max_element(seeks.begin(), seeks.end()));

  // Playing: the event loop's worst gap, and the pictures painted against those shown.
  form.bsSkinButton15Click();  // no row selected: nothing
  form.T_Movie_PLayer_FileName = clip;
  form.Button31Click();
  pump([&] { return player.shownPicture() != nullptr; });
  const auto shownBefore = player.stats().PicturesShown;
  const int paintsBefore = paints.paints;
  QElapsedTimer clock;
  clock.start();
  double last = 0, worst = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const double now = msSince(clock);
    worst = std::max(worst, now - last);
    last = now;
  });
  tick.start(5);
  form.bsSkinButton13Click();
  pump([&] { return clock.elapsed() > 5000; }, 6000);
  tick.stop();
  const auto stats = player.stats();
  std::printf("5 s playing: worst event-loop gap %.1f ms; %lld pictures shown, %d painted, %lld dropped\n", worst,
              static_cast<long long>(stats.PicturesShown - shownBefore), paints.paints - paintsBefore,
              static_cast<long long>(stats.PicturesDropped));

  // Snapshots of the picture shown, each type through its menu entry.
  form.bsSkinButton14Click();
  for (const char* item : {"BMP1", "JPG1", "GIF1", "PNG1"}) {
    form.findChild<QMenu*>(QStringLiteral("bsSkinPopupMenu2"))->findChild<QAction*>(QLatin1String(item))->trigger();
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      form.bsSkinButton22Click();
      times.push_back(msSince(t));
    }
    std::printf("snapshot %.3s of %dx%d: median %.1f ms\n", item, player.currentFrame().Width,
                player.currentFrame().Height, median(times));
  }
  const QStringList files = QDir(program.places.defaultSnapshotFolder).entryList(QDir::Files);
  std::printf("%lld snapshot files written; %zu error boxes\n", static_cast<long long>(files.size()),
              program.dialogs.errors.size());
  program.windows.form1.reset();
  return 0;
}
