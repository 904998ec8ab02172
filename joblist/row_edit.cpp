/*
 * Holds helpers for editing the job list that need no window: listing a folder's files to add
 * them, and the rules of the rename box. filesInFolder walks one folder level, nameForEditing
 * strips the extension before the name is shown, and renameRefusal checks a typed name against
 * rules that keep the output inside its folder and valid as a Windows file name.
 */
#include "row_edit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "naming.h"
#include "rules.h"

namespace vantoro {

std::vector<std::string> filesInFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  // A folder that cannot be read further ends the listing with what was read;
  // nothing throws.
  for (fs::directory_iterator it(fs::u8path(folder), fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Errors from the per-entry status check are kept apart from ec, so an unreadable entry skips
    // only itself.
    std::error_code statError;
    // status() follows links: a link to a regular file is a regular file.
    if (!it->is_regular_file(statError) || statError) continue;
    // u8path and u8string keep names as UTF-8 bytes on every platform before they are joined to
    // the folder.
    const std::u8string name = it->path().filename().u8string();
    files.push_back(joinOutputPath(folder, std::string(name.begin(), name.end())));
  }
  return files;
}

std::string nameForEditing(std::string_view outputName) {
  std::string name(outputName);
  // Only the last extension is removed: "clip.final.mp4" becomes "clip.final", a name without a
  // dot stays unchanged, and ".hidden" becomes empty.
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string renameRefusal(std::string_view typed) {
  if (typed.empty()) return {};
  if (typed == "." || typed == "..") return "名称不能是“.”或“..”。";
  // The first refused byte decides the message; bytes of 0x80 and above pass, so non-ASCII names
  // are allowed.
  for (unsigned char c : typed) {
    if (c < 0x20 || c == 0x7f) return "名称中不能有控制字符。";
    if (c == '/' || c == '\\') return "名称中不能有“/”或“\\”，输出文件只能写在输出文件夹里。";
    if (std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return "名称中不能有这些字符：< > : \" | ? *";
  }
  if (typed.back() == '.' || typed.back() == ' ') return "名称不能以“.”或空格结尾。";
  // The limit counts bytes, so a UTF-8 name reaches it with fewer characters.
  if (typed.size() > 200) return "名称太长。";
  // Names Windows keeps for devices, with or without an extension.
  std::string stem(typed.substr(0, typed.find('.')));
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const std::array<std::string_view, 4> devices{"CON", "PRN", "AUX", "NUL"};
  const bool numbered = stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
                        stem[3] >= '1' && stem[3] <= '9';
  if (numbered || std::find(devices.begin(), devices.end(), stem) != devices.end())
    return "“" + std::string(typed) + "”是系统保留的设备名，不能作为文件名。";
  return {};
}

}  // namespace vantoro
