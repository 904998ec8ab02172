// The estimated output size against the real one: every preset (at its
// preselected advanced choices; the later video presets also at their three
// quality entries) converts each input given on the command line, and one
// line per conversion says what was estimated and what came out.
//
// Usage: bench_size_estimate [--real=EARLIER.tsv] KIND=FILE... > results.tsv
// Columns: kind, preset number, quality entry, estimate bytes, real bytes,
// estimate / real. Hardware presets are left out (no such encoder opens here).
// With --real the files are not converted: the real sizes are taken from an
// earlier run on the same inputs, so that a change of the estimate is
// measured in seconds.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "job_session.h"
#include "advanced_lists.h"
#include "catalogue.h"
#include "ffmpeg_engine.h"
#include "size_estimate.h"
#include "transcoder.h"

using namespace vantoro;
namespace fs = std::filesystem;

namespace {

struct Variant {
  const Preset* preset;
  int categoryIndex;
  int videoBitratePosition;  // -1: as preselected
};

std::vector<Variant> variants() {
  std::vector<Variant> all;
  for (const Category& category : categories()) {
    if (category.needsHardware) continue;
    for (const Preset& preset : category.presets) {
      all.push_back({&preset, category.index, -1});
      // The quality entries of the later video presets: high, (medium is preselected), low.
      if (category.code == 40)
        for (int position : {0, 2}) all.push_back({&preset, category.index, position});
    }
  }
  return all;
}

}  // namespace

// Real sizes of an earlier run, by "kind preset quality".
std::map<std::string, int64_t> earlierSizes(const std::string& path) {
  std::map<std::string, int64_t> sizes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (cells.size() >= 5 && cells[0] != "kind") sizes[cells[0] + " " + cells[1] + " " + cells[2]] = std::atoll(cells[4].c_str());
  }
  return sizes;
}

int main(int argc, char** argv) {
  std::map<std::string, int64_t> earlier;
  const fs::path out = fs::temp_directory_path() / ("vantoro-size-bench-" + std::to_string(::getpid()));
  fs::create_directories(out);
  std::printf("kind\tpreset\tquality\testimate\treal\tratio\n");
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.rfind("--real=", 0) == 0) {
      earlier = earlierSizes(arg.substr(7));
      continue;
    }
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) continue;
    const std::string kind = arg.substr(0, eq), input = arg.substr(eq + 1);
    for (const Variant& v : variants()) {
      engine::FFmpegEngine engine;
      AdvancedLists lists = advancedListsFor(v.preset->number);
      auto& bitrates = lists[static_cast<int>(AdvancedSlot::VideoBitrate)];
      if (v.videoBitratePosition >= 0) bitrates.selected = v.videoBitratePosition;
      const std::string quality = v.videoBitratePosition >= 0 || v.preset->number / 100 == 40 ? bitrates.shown() : "";
      const OpenedJob opened = openJob(engine, input, {v.categoryIndex, v.preset->index, selectedPositions(lists)},
                                       OutputNaming{out.string(), true}, [](const std::string&) {});
      if (!opened.job) {
        std::fprintf(stderr, "%s %d: not added: %s\n", kind.c_str(), v.preset->number, opened.refused.detail.c_str());
        continue;
      }
      TOutputOptions options = outputOptionsFor(*opened.job);
      options.FileName = (out / opened.job->outputName).string();
      const std::optional<engine::TAVProbe> probe = engine.vcl().InputProbe(opened.job->taskId);
      const std::optional<int64_t> estimate =
          probe ? engine::estimateOutputBytes(options, probe->FileStreamInfo(), probe->FileSize()) : std::nullopt;
      int64_t real = 0;
      if (!earlier.empty()) {
        const auto it = earlier.find(kind + " " + std::to_string(v.preset->number) + " " + quality);
        if (it == earlier.end()) continue;
        real = it->second;
      } else {
        TInputOptions in;
        in.FileName = input;
        engine::TaskHooks hooks;
        hooks.codecThreads = 0;
        hooks.replaceExisting = true;
        const engine::TaskOutcome done = engine::convertFile(in, options, hooks);
        if (!done.finished) {
          std::fprintf(stderr, "%s %d: %s\n", kind.c_str(), v.preset->number, done.message.c_str());
          continue;
        }
        std::error_code ec;
        real = static_cast<int64_t>(fs::file_size(done.outputPath, ec));
        fs::remove(done.outputPath, ec);
      }
      const int64_t guessed = estimate.value_or(-1);
      std::printf("%s\t%d\t%s\t%lld\t%lld\t%.3f\n", kind.c_str(), v.preset->number, quality.c_str(),
                  static_cast<long long>(guessed), static_cast<long long>(real),
                  guessed > 0 && real > 0 ? double(guessed) / double(real) : 0.0);
      std::fflush(stdout);
    }
  }
  fs::remove_all(out);
  return 0;
}
