// Adding 100 short files through the main window's "添加多个文件": probe,
// engine task, fields, output name, row, log lines, the progress bar and the
// final selection. Target: at most one second for the 100 files.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include <cstdio>
#include <filesystem>

#include "app_fakes.h"
#include "media_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Unlike the cached list in the other benchmark, this runs on each call, but it is called once
// before the loop; existing clips and copies from earlier runs are kept.
QStringList shortFiles() {
  const fs::path dir = fs::temp_directory_path() / "vantoro-bench-window-add";
  fs::create_directories(dir);
  vantoro::testmedia::ClipSpec clipSpec;
  clipSpec.seconds = 0.5;
  const fs::path first = dir / "clip000.mp4";
  if (!fs::exists(first)) vantoro::testmedia::makeClip(first.string(), clipSpec);
  QStringList paths;
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip%03d.mp4", i);
    const fs::path p = dir / name;
    if (!fs::exists(p)) fs::copy_file(first, p);
    paths << QString::fromStdString(p.string());
  }
  return paths;
}

void BM_WindowAdds100Files(benchmark::State& state) {
  using namespace vantoro::app::testing;
  const QStringList files = shortFiles();
  for (auto _ : state) {
    // Setup is untimed: a new started Program per iteration, with the output folder typed into the
    // window's edit.
    state.PauseTiming();
    Program program;
    program.start();
    vantoro::app::TForm1& form = program.form1();
    form.findChild<QLineEdit*>(QStringLiteral("Video_OutPut_Folder_Edit"))
        ->setText(program.dir.filePath(QStringLiteral("out")));
    // The 100 paths are handed to the program's dialogs as the next files chosen, so the click
    // below adds them without anyone picking files.
    program.dialogs.nextFiles = files;
    state.ResumeTiming();

    // Only this click is meant to be timed: the window's whole add path for the 100 files.
    form.Button8Click();

    state.PauseTiming();
    // The count check runs with timing paused; timing resumes before the iteration ends, so
    // destroying the Program at the end of the loop body is also timed.
    if (form.jobs().count() != 100) state.SkipWithError("not every file was added");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
// One iteration should take at most 1000 ms, so milliseconds are the unit; at least 3 s of
// iterations are run.
BENCHMARK(BM_WindowAdds100Files)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set before QApplication is built, and only when the caller has not
  // chosen a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // QApplication is created first and takes its own arguments; benchmark::Initialize then parses
  // the remaining flags.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
