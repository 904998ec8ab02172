// Adding files to the job list: probe, engine task, fields, output and row for
// each file, as the window's add commands do. Target: 100 short files in at
// most one second.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "job_session.h"
#include "catalogue.h"
#include "ffmpeg_engine.h"
#include "media_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Builds the 100 input paths once per process: the static's lambda runs only on the first call, so
// every benchmark iteration reuses the same list and the same files on disk.
const std::vector<std::string>& shortFiles() {
  static const std::vector<std::string> files = [] {
    const fs::path dir = fs::temp_directory_path() / "vantoro-bench-add";
    fs::create_directories(dir);
    std::vector<std::string> paths;
    vantoro::testmedia::ClipSpec clipSpec;
    clipSpec.seconds = 0.5;
    const std::string first = (dir / "clip000.mp4").string();
    // Only clip000 is encoded, and only when it is missing; a clip left in the temporary folder by
    // an earlier run is reused as it stands.
    if (!fs::exists(first)) vantoro::testmedia::makeClip(first, clipSpec);
    for (int i = 0; i < 100; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "clip%03d.mp4", i);
      const fs::path p = dir / name;
      // The other 99 names are byte copies of the first clip, so every probe sees identical
      // half-second media; for i = 0 the name is the first clip itself and the exists check skips
      // the copy.
      if (!fs::exists(p)) fs::copy_file(first, p);
      paths.push_back(p.string());
    }
    return paths;
  }();
  return files;
}

void BM_Add100Files(benchmark::State& state) {
  using namespace vantoro;
  const auto& files = shortFiles();
  // The preselected advanced choices of the first category's first preset; selectedPositions turns
  // them into the positions every job is opened with.
  const AdvancedLists lists = advancedListsFor(presetNumber(0, 0));
  const std::string out = (fs::temp_directory_path() / "vantoro-bench-add-out").string();
  for (auto _ : state) {
    // A new engine per iteration, so building it is part of each timed run.
    engine::FFmpegEngine engine;
    int added = 0;
    for (const std::string& file : files) {
      const OpenedJob opened =
          openJob(engine, file, {0, 0, selectedPositions(lists)}, OutputNaming{out, false, pathExists}, [](auto&) {});
      // A file counts as added only when openJob produced a job.
      added += opened.job.has_value();
    }
    // Any refused file marks the run as an error instead of reporting a time for fewer files.
    if (added != 100) state.SkipWithError("not every file was added");
  }
  // Items are files, so the reported rate reads as files per second.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Add100Files)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
