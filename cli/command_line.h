#pragma once
// Checks of the command line before it is parsed.

#include <optional>
#include <set>
#include <string>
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

}  // namespace vantoro
