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

}  // namespace vantoro
