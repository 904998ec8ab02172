#include "command_line.h"

namespace vantoro {

std::optional<std::string> optionWithoutValue(const std::vector<std::string>& args,
                                              const std::set<std::string>& valued) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (!valued.count(args[i])) continue;
    if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) return args[i];
    ++i;  // the value, whatever it reads
  }
  return std::nullopt;
}

std::string optionWithoutValueText(const std::string& option) {
  return "选项 " + option + " 缺少值（以 -- 开头的值请写成 " + option + "=值）";
}

}  // namespace vantoro
