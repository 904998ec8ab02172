// vantoro-cli: the converter without a window. Same catalogue, naming, rows and
// engine records as the window program.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "catalogue.h"
#include "catalogue_json.h"

namespace {

void printCatalogue() {
  using namespace vantoro;
  for (const Category& category : categories()) {
    std::cout << category.caption << "  (" << category.presets.size() << ")\n";
    for (const Preset& preset : category.presets) {
      std::printf("  %5d  %s\n         %s\n", preset.number, std::string(preset.title).c_str(),
                  std::string(preset.caption).c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Vantoro 批量音视频转换 (命令行)", "vantoro-cli"};
  app.require_subcommand(1);

  auto* presets = app.add_subcommand("presets", "列出全部输出格式与预置方案");
  bool json = false;
  presets->add_flag("--json", json, "以 JSON 输出整个目录");

  CLI11_PARSE(app, argc, argv);

  if (*presets) {
    if (json) std::cout << vantoro::catalogueJson().dump(1) << '\n';
    else printCatalogue();
    return 0;
  }
  return 0;
}
