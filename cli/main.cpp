// vantoro-cli: the converter without a window. Same catalogue, naming, rows and
// engine records as the window program.

#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "catalogue.h"
#include "catalogue_json.h"
#include "command_line.h"
#include "convert_command.h"
#include "default_folders.h"
#include "probe_command.h"
#include "vantoro_version.h"

namespace {

// Prints each category's caption with its count of presets, then each preset: its number
// right-aligned in five columns with its title, and its caption on the line below. Encoder notes
// come last.
void printCatalogue() {
  using namespace vantoro;
  for (const Category& category : categories()) {
    std::cout << category.caption << "  (" << category.presets.size() << ")\n";
    for (const Preset& preset : category.presets) {
      std::printf("  %5d  %s\n         %s\n", preset.number, std::string(preset.title).c_str(),
                  std::string(preset.caption).c_str());
    }
  }
  for (const EncoderNote& note : encoderNotes()) std::cout << "注：" << note.note << "\n";
}

}  // namespace

// Sets up three subcommands, rejects an option left without its value, parses, then runs the one
// subcommand named. Exit codes are 0 for help, version and the catalogue, 2 for a bad command
// line, and otherwise whatever probe or convert returns.
int main(int argc, char** argv) {
  // A reader that goes away (as "| head -1" does) ends nothing: what is
  // printed after goes nowhere, the work goes on, and the exit code is the
  // work's own.
  std::signal(SIGPIPE, SIG_IGN);

  CLI::App app{"Vantoro 批量音视频转换 (命令行)", "vantoro-cli"};
  // Exactly one subcommand must be named; naming none or two is a parse error, which ends with 2
  // in the catch below.
  app.require_subcommand(1);
  // The parser's complaints in the program's language; --help keeps its layout.
  app.failure_message(
      [](const CLI::App*, const CLI::Error& e) { return vantoro::usageErrorText(e.get_name(), e.what()) + "\n"; });
  // The flag prints this line and ends parsing with an error whose exit code is 0.
  app.set_version_flag("--version", "vantoro-cli " VANTORO_VERSION, "显示版本号并退出");

  auto* presets = app.add_subcommand("presets", "列出全部输出格式与预置方案");
  bool json = false;
  presets->add_flag("--json", json, "以 JSON 输出整个目录");

  auto* probe = app.add_subcommand("probe", "显示媒体文件的信息");
  std::vector<std::string> probeFiles;
  bool probeJsonOut = false;
  probe->add_flag("--json", probeJsonOut, "以 JSON 输出（每个文件一个对象，放在一个数组中；时间以秒计）");
  probe->add_option("files", probeFiles, "媒体文件")->required();

  auto* convert = app.add_subcommand("convert", "按预置方案转换文件");
  vantoro::ConvertCommand command;
  // Set before parsing, because the parser leaves it untouched when --out is absent.
  command.outputFolder = vantoro::defaultOutputFolder();
  convert->add_option("--preset", command.presetNumber, "预置方案编号（见 presets）")->required();
  // Slot i is bound to kAdvancedOptions[i]. Negatives are refused, so -1 (the preset's own entry)
  // comes only from leaving the option out.
  for (int slot = 0; slot < 6; ++slot)
    convert
        ->add_option(vantoro::kAdvancedOptions[slot], command.choices[slot], "该预置方案高级列表中的序号（从 0 开始）")
        ->check(CLI::NonNegativeNumber);
  convert->add_option("--out", command.outputFolder, "输出文件夹");
  convert->add_option("--threads", command.threads, "同时转换的文件数 1-19")->check(CLI::Range(1, 19));
  // Names match in any case, e.g. "IDLE" gives tpIdle; any other name is a parse error.
  const std::map<std::string, TThreadPriority> priorities{
      {"idle", tpIdle}, {"lowest", tpLowest}, {"lower", tpLower}, {"normal", tpNormal}};
  convert->add_option("--priority", command.priority, "idle | lowest | lower | normal")
      ->transform(CLI::CheckedTransformer(priorities, CLI::ignore_case));
  convert->add_flag("--overwrite", command.overwrite, "直接覆盖已存在的输出文件");
  auto* verboseFlag = convert->add_flag("-v,--verbose", command.verbose, "显示媒体库的详细信息");
  convert->add_flag("-q,--quiet", command.quiet, "只显示错误和最后一行汇总")->excludes(verboseFlag);
  // Plain strings here; each one becomes an optional field of the command only when it was typed
  // (see below).
  std::string start, length, end;
  auto* startOption = convert->add_option("--start", start, "只转换从这个时间开始的片段（时:分:秒.毫秒、分:秒或秒）");
  auto* lengthOption = convert->add_option("--length", length, "片段的长度");
  auto* endOption = convert->add_option("--end", end, "片段的结束时间");
  lengthOption->excludes(endOption);
  std::string audioTracks, subtitleTracks, burnSubtitle, audioLanguages, subtitleLanguages;
  auto* audioTracksOption =
      convert
          ->add_option("--audio-tracks", audioTracks,
                       "保留的音轨：all 或编号如 2,1（从 1 数起，按 probe 列出的顺序；第一个为默认音轨）")
          ->type_name("all|N[,M...]");
  auto* subtitlesOption =
      convert->add_option("--subtitles", subtitleTracks, "保留的字幕：all、none 或编号如 1,3（从 1 数起）")
          ->type_name("all|none|N[,M...]");
  auto* burnOption =
      convert->add_option("--burn-subtitle", burnSubtitle, "把这条字幕（编号从 1 数起）烧录到画面中")->type_name("N");
  auto* audioLangOption = convert
                              ->add_option("--audio-lang", audioLanguages,
                                           "首选音频语言，如 chi;eng（未指定音轨的文件按它选音轨；默认为系统语言）")
                              ->type_name("CODES");
  auto* subtitleLangOption =
      convert->add_option("--subtitle-lang", subtitleLanguages, "首选字幕语言，如 chi;eng（默认为系统语言）")
          ->type_name("CODES");
  convert->add_flag("--dry-run", command.dryRun, "只显示输出文件名和预计大小，不转换");
  convert->add_option("files", command.files, "要转换的文件")->required();

  // The parser would take "--dry-run" for the value of "--out --dry-run".
  std::set<std::string> valued;
  // Collects the long names, with dashes added, of each option that expects a value. Flags expect
  // none and stay out, e.g. --out goes in and --dry-run does not.
  for (const CLI::Option* option : convert->get_options())
    if (option->get_expected_min() > 0)
      for (const std::string& name : option->get_lnames()) valued.insert("--" + name);
  // Checked on the arguments after the program name, before the parser runs; a missing value ends
  // with 2, like any other bad command line.
  if (const auto missing = vantoro::optionWithoutValue({argv + 1, argv + argc}, valued)) {
    std::cerr << vantoro::optionWithoutValueText(*missing) << "\n";
    return 2;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version end with 0; a command line that cannot be understood
    // with 2, like every other failure to set up (see the manual page).
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (*presets) {
    if (json) std::cout << vantoro::catalogueJson().dump(1) << '\n';
    else printCatalogue();
    return 0;
  }
  if (*probe) return vantoro::runProbe(probeFiles, probeJsonOut);
  if (*convert) {
    // count() is non-zero only when the option was typed, so an absent option leaves its field
    // empty instead of holding an empty string.
    if (startOption->count()) command.start = start;
    if (lengthOption->count()) command.length = length;
    if (endOption->count()) command.end = end;
    if (audioTracksOption->count()) command.audioTracks = audioTracks;
    if (subtitlesOption->count()) command.subtitleTracks = subtitleTracks;
    if (burnOption->count()) command.burnSubtitle = burnSubtitle;
    if (audioLangOption->count()) command.audioLanguages = audioLanguages;
    if (subtitleLangOption->count()) command.subtitleLanguages = subtitleLanguages;
    // Asked at each redraw, so a resized terminal is followed. The ioctl fails when stdout is not
    // a terminal, giving 0, which means the height is unknown.
    const auto terminalHeight = [] {
      winsize size{};
      return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_row) : 0;
    };
    // Progress goes to stdout and messages to stderr, redrawn in place only for a terminal. The
    // empty clock selects the system's steady clock.
    return vantoro::runConvert(command, {stdout, stderr, isatty(STDOUT_FILENO) != 0, {}, terminalHeight});
  }
  return 0;
}
