/*
 * Turns raw command-line input and the parser's errors into Chinese messages for the user.
 * optionWithoutValue scans the raw arguments for an option left without its value. plainWords
 * rewrites the parser's English error texts into Chinese by matching them whole with regexes, and
 * usageErrorText adds the pointer to --help. The track and language helpers each return either the
 * normalized value or an error message. systemLanguage picks the locale from the environment.
 */
#include "command_line.h"

#include <regex>

#include "track_choice.h"

namespace vantoro {

std::optional<std::string> optionWithoutValue(const std::vector<std::string>& args,
                                              const std::set<std::string>& valued) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (!valued.count(args[i])) continue;
    // rfind with position 0 tests for a "--" prefix; ["--out", "--quiet"] or a trailing "--out"
    // both return "--out".
    if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) return args[i];
    // The value is stepped over so it is never itself taken for an option.
    ++i;  // the value, whatever it reads
  }
  return std::nullopt;
}

std::string optionWithoutValueText(const std::string& option) {
  return "选项 " + option + " 缺少值（以 -- 开头的值请写成 " + option + "=值）";
}

namespace {

std::string plainWords(std::string_view errorName, std::string_view what) {
  const std::string text(what);
  std::smatch m;
  // The match groups land in the shared m, which the branch taken then reads; regex_match needs
  // the whole text to match.
  const auto reads = [&](std::string_view name, const char* pattern) {
    return errorName == name && std::regex_match(text, m, std::regex(pattern));
  };
  if (reads("RequiredError", "A subcommand is required")) return "缺少子命令：presets、probe 或 convert";
  if (reads("RequiredError", "(\\S+) is required"))
    return m[1] == "files" ? std::string("没有给出文件") : "缺少选项 " + m[1].str();
  if (reads("ExcludesError", "(\\S+) excludes (\\S+)"))
    return "选项 " + m[1].str() + " 和 " + m[2].str() + " 不能同时使用";
  if (reads("ExtrasError", "The following arguments? (?:was|were) not expected: (.*)"))
    return "多余的参数：" + m[1].str();
  if (reads("ConversionError", "Could not convert: (\\S+) = (.*)"))
    return "选项 " + m[1].str() + " 的值“" + m[2].str() + "”不是数";
  // A range up to the largest number is the check that a number is not negative.
  if (reads("ValidationError", "(\\S+): Value (.*) not in range (\\S+) to (\\S{1,20})"))
    return "选项 " + m[1].str() + " 的值“" + m[2].str() + "”不在 " + m[3].str() + " 到 " + m[4].str() + " 之间";
  // Reached only when the upper bound is longer than 20 characters, since the pattern above takes
  // all shorter ones; the two checks must stay in this order.
  if (reads("ValidationError", "(\\S+): Value (.*) not in range \\S+ to \\S+"))
    return "选项 " + m[1].str() + " 的值“" + m[2].str() + "”不能是负数";
  if (reads("ValidationError", "(\\S+): Check (.*) value in \\{([^}]*)\\}.*")) {
    // {idle->0,lower->2,...}: the names before the arrows.
    std::string names;
    const std::string list = m[3].str();
    // For example, "idle->0,lower->2" gives the names "idle、lower".
    const std::regex entry("([^,]+)->[^,]*");
    for (std::sregex_iterator it(list.begin(), list.end(), entry), last; it != last; ++it)
      names += (names.empty() ? "" : "、") + (*it)[1].str();
    return "选项 " + m[1].str() + " 的值“" + m[2].str() + "”不在可选的值之中：" + names;
  }
  // Any text not matched above is shown whole in parentheses.
  return "命令行有误（" + text + "）";
}

}  // namespace

std::string usageErrorText(std::string_view errorName, std::string_view what) {
  return plainWords(errorName, what) + "\n用 --help 查看用法。";
}

OptionValue trackOptionValue(std::string_view option, std::string_view text) {
  const std::optional<TrackList> list = parseTrackList(text);
  const bool audio = option == "--audio-tracks";
  const bool burn = option == "--burn-subtitle";
  // All is refused only for --burn-subtitle, None is taken only by --subtitles, a burn list must
  // hold one number, and Rule never fits; "--burn-subtitle 1,2" therefore fails.
  const bool fits = list && (list->mode == TrackList::All      ? !burn
                             : list->mode == TrackList::None   ? !audio && !burn
                             : list->mode == TrackList::Listed ? !burn || list->numbers.size() == 1
                                                               : false);
  if (fits) return {trackListText(*list), {}};
  const std::string what = audio  ? " all 或音轨编号（如 2,1）"
                           : burn ? "一个字幕编号（如 1）"
                                  : " all、none 或字幕编号（如 1,3）";
  return {{},
          "选项 " + std::string(option) + " 的值“" + std::string(text) + "”不是" + what + "；编号从 1 数起，" +
              "即 vantoro-cli probe 列出的顺序\n用 --help 查看用法。"};
}

OptionValue languageOptionValue(std::string_view option, std::string_view text) {
  std::string joined;
  // Splits on ";" and ","; words of only spaces or tabs are passed over, and the first other word
  // that normalLanguage rejects stops with an error.
  for (std::string_view rest = text; !rest.empty();) {
    const size_t cut = rest.find_first_of(";,");
    const std::string_view word = rest.substr(0, cut);
    if (normalLanguage(word).empty() && word.find_first_not_of(" \t") != std::string_view::npos)
      return {{},
              "选项 " + std::string(option) + " 的值中“" + std::string(word) +
                  "”不是语言代码（如 chi;eng，ISO 639 的两个或三个字母）\n用 --help 查看用法。"};
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  // The stored value is rebuilt from languageList(text), not from the words checked above, and
  // joined with ";".
  for (const std::string& code : languageList(text)) joined += (joined.empty() ? "" : ";") + code;
  // Input with only separators or blanks, such as ";;", gives no language and is refused.
  if (joined.empty()) return {{}, "选项 " + std::string(option) + " 没有给出语言（如 chi;eng）\n用 --help 查看用法。"};
  return {joined, {}};
}

std::string systemLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  // The first variable that is non-null and non-empty wins, even when languageForLocale makes
  // nothing of it; with none set, "" is read instead.
  for (const char* name : {lcAll, lcMessages, lang})
    if (name && *name) return languageForLocale(name);
  return languageForLocale("");
}

}  // namespace vantoro
