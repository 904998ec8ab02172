#include "user_messages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "naming.h"

namespace vantoro {

namespace {

bool containsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

}  // namespace

std::string reasonInChinese(std::string_view message) {
  // Most specific first: one message may name several things.
  static const std::array<std::pair<std::string_view, std::string_view>, 22> kReasons{{
      {"disk full", "磁盘空间已满"},
      {"disk quota", "磁盘配额已用完"},
      {"file too large", "文件太大，目标磁盘无法保存"},
      {"read-only file system", "目标位置是只读的"},
      {"permission denied", "没有访问权限"},
      {"no such file", "文件不存在"},
      {"same file as the input", "输出文件会覆盖输入文件"},
      {"is the input of", "输出文件会覆盖另一个任务的输入文件"},
      {"is a folder", "这是一个文件夹，不是文件"},
      {"not a folder", "路径中有一部分不是文件夹"},
      {"not a regular file", "不是普通文件"},
      {"file is empty", "文件是空的"},
      {"no audio stream", "文件中没有声音，而所选格式只有音频"},
      {"no picture could be decoded", "无法从文件中解码出画面"},
      {"not a media file", "不是可以识别的视频或音频文件"},
      {"unknown input format", "无法识别的文件格式"},
      {"damaged", "文件已损坏"},
      {"out of memory", "内存不足"},
      {"input/output error", "读写设备出错"},
      {"encoder", "编码器出错"},
      {"decoder", "解码器出错"},
      {"batch is still running", "转换仍在进行中"},
  }};
  for (const auto& [word, reason] : kReasons)
    if (containsNoCase(message, word)) return std::string(reason);
  return "转换时出错";
}

std::string taskFailureText(std::string_view inputPath, std::string_view engineMessage) {
  std::string text = "文件“" + fileNamePart(inputPath) + "”转换失败。\n\n原因：" + reasonInChinese(engineMessage);
  if (!engineMessage.empty()) text += "\n\n详细信息：" + std::string(engineMessage);
  return text;
}

}  // namespace vantoro
