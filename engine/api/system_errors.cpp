/*
 * Turns an errno value or a std::error_code into Chinese words for a person. Numbers with words of
 * their own get those words, and any other error code falls back to the message its category
 * gives.
 */
#include "system_errors.h"

#include <cerrno>

namespace vantoro {

std::string systemErrorText(int errnoValue) {
  switch (errnoValue) {
    case ENOENT: return "文件或文件夹不存在";
    case EACCES:
    case EPERM: return "没有访问权限";
    case ENOSPC: return "磁盘空间已满";
    case EDQUOT: return "磁盘配额已用完";
    case EFBIG: return "文件太大";
    case EROFS: return "文件系统是只读的";
    case EISDIR: return "这是一个文件夹";
    case ENOTDIR: return "路径中有一部分不是文件夹";
    case EIO: return "读写设备出错";
    case ENAMETOOLONG: return "文件名太长";
    case ENOMEM: return "内存不足";
    case EINVAL: return "参数无效";
    case EEXIST: return "文件已存在";
    case ELOOP: return "符号链接的层数太多";
    default: return {};
  }
}

std::string systemErrorText(const std::error_code& error) {
  bool errnoValue = error.category() == std::generic_category();
#ifndef _WIN32
  errnoValue = errnoValue || error.category() == std::system_category();  // Windows numbers its own way
#endif
  // An errno with no words of its own, such as EBADF, gets "" from the switch and falls through to
  // the category's message.
  if (errnoValue)
    if (std::string words = systemErrorText(error.value()); !words.empty()) return words;
  return error.message();
}

}  // namespace vantoro
