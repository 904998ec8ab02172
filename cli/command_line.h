#pragma once
// Checks of the command line before it is parsed.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantoro {

// The first of the options in `valued` (taking a value, long names as
// "--out") that stands without its value: last of all, or followed by a word
// that begins with "--", which is always taken for the next option. A value
// beginning with "--" is given as "--out=--name". Nothing after "--" is an
// option.
std::optional<std::string> optionWithoutValue(const std::vector<std::string>& args,
                                              const std::set<std::string>& valued);

// "选项 --out 缺少值" and how to give a value that begins with "--".
std::string optionWithoutValueText(const std::string& option);

// What a command line the parser refused is told, from the parser's error
// (its name, "ExcludesError", and its words, "--length excludes --end"):
// "选项 --length 和 --end 不能同时使用", then where the usage is. Words it
// has no plainer ones for are given in parentheses.
std::string usageErrorText(std::string_view errorName, std::string_view what);

// A value of --audio-tracks (all | N[,M...]), --subtitles (all | none |
// N[,M...]) or --burn-subtitle (N), as the job row's column stores it
// ("all", "2,1", "3"); or, when it is not such a value, the message of the
// usage error naming the option.
struct OptionValue {
  std::string value;
  std::string error;
};
OptionValue trackOptionValue(std::string_view option, std::string_view text);
// A value of --audio-lang or --subtitle-lang ("chi;eng", "zh,en"), as the
// batch takes preferred languages: "chi;eng".
OptionValue languageOptionValue(std::string_view option, std::string_view text);

// The language a user's system speaks, as preferred languages take it: the
// first set of LC_ALL, LC_MESSAGES and LANG (as given, null or empty when
// not set) read by languageForLocale.
std::string systemLanguage(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace vantoro
