/*
 * Turns failure kinds and start problems into the Chinese texts a person reads, and fits the
 * engine's or the system's words to a message box or a terminal. reasonInChinese is the base the
 * other texts build on: detailBeyondReason compares engine words against it, and taskFailureText,
 * outputFolderReason and the start-problem texts put it after the file or folder they name.
 * startProblemText chooses windowText or commandLineText by face, and only the command-line text
 * passes every name through terminalSafe. terminalSafe and pathForMessage both walk text one
 * character at a time with utf8Length.
 */
#include "user_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "file_names.h"
#include "naming.h"

namespace vantoro {

// Each listed kind returns words of its own; None and Other break out of the switch to the general
// reason below, so the result is never empty.
std::string reasonInChinese(TFailureKind kind) {
  switch (kind) {
    case TFailureKind::Stopped: return "转换已停止";
    case TFailureKind::NotFound: return "文件不存在";
    case TFailureKind::IsFolder: return "这是一个文件夹，不是文件";
    case TFailureKind::NotRegularFile: return "不是普通文件";
    case TFailureKind::NotAFolder: return "路径中有一部分不是文件夹";
    case TFailureKind::PermissionDenied: return "没有访问权限";
    case TFailureKind::DiskFull: return "磁盘空间已满";
    case TFailureKind::QuotaExceeded: return "磁盘配额已用完";
    case TFailureKind::FileTooLarge: return "文件太大，目标磁盘无法保存";
    case TFailureKind::ReadOnly: return "目标位置是只读的";
    case TFailureKind::NameTooLong: return "文件名太长";
    case TFailureKind::EmptyFile: return "文件是空的";
    case TFailureKind::NotMedia: return "不是可以识别的视频或音频文件";
    case TFailureKind::Damaged: return "文件已损坏或不完整";
    case TFailureKind::Unsupported: return "不支持文件的编码格式或所选的输出设置";
    case TFailureKind::EncoderFailed: return "编码器出错";
    case TFailureKind::NoAudio: return "文件中没有声音，而所选格式只有音频";
    case TFailureKind::NothingToConvert: return "文件中没有所选格式能保存的声音或画面";
    case TFailureKind::NoPicture: return "无法从文件中解码出画面";
    case TFailureKind::OutputIsInput: return "输出文件会覆盖输入文件";
    case TFailureKind::OutputIsOtherInput: return "输出文件会覆盖另一个任务的输入文件";
    case TFailureKind::NoOutput: return "没有设置输出文件";
    case TFailureKind::OutputRemoved: return "输出文件在写入时被删除或替换了（输出文件夹可能已被删除）";
    case TFailureKind::OutOfMemory: return "内存不足";
    case TFailureKind::DeviceError: return "读写设备出错";
    case TFailureKind::Busy: return "转换仍在进行中";
    case TFailureKind::None:
    case TFailureKind::Other: break;
  }
  return "转换时出错";
}

std::string outputFolderReason(const std::string& folder, TFailureKind kind) {
  // Only NameTooLong gets words of its own here: a folder longer than kMaxPathBytes blames the
  // whole path, and a shorter one blames a single folder name that passes kMaxFileNameBytes.
  if (kind != TFailureKind::NameTooLong) return reasonInChinese(kind);
  if (folder.size() > kMaxPathBytes) return "路径超过 " + std::to_string(kMaxPathBytes) + " 字节，系统无法使用";
  return "其中的文件夹名超过 " + std::to_string(kMaxFileNameBytes) + " 字节，系统无法使用";
}

std::string_view detailBeyondReason(TFailureKind kind, std::string_view detail) {
  // The comparison is exact, so engine words that differ from the reason by a single character
  // still count as more detail. The returned view points into detail and lives only as long as the
  // caller's text.
  return detail == reasonInChinese(kind) ? std::string_view() : detail;
}

std::string taskFailureText(std::string_view inputPath, TFailureKind kind, std::string_view engineMessage) {
  // Only the file's name part of inputPath is shown, and the reason follows in a paragraph of its
  // own.
  std::string text = "文件“" + fileNamePart(inputPath) + "”转换失败。\n\n原因：" + reasonInChinese(kind);
  if (const std::string_view detail = detailBeyondReason(kind, engineMessage); !detail.empty())
    text += "\n\n详细信息：" + std::string(detail);
  return text;
}

std::string reasonWithDetail(std::string_view reason, std::string_view detail) {
  std::string text = terminalSafe(reason);
  // The comparison is made on the unescaped texts, before terminalSafe changes either of them.
  if (!detail.empty() && detail != reason) text += "（" + terminalSafe(detail) + "）";
  return text;
}

namespace {

std::string rowLabel(int row) { return "第 " + std::to_string(row + 1) + " 行"; }

// The reason of a kind on a line of its own; nothing for a kind without words of its own.
std::string kindLine(TFailureKind kind) {
  if (kind == TFailureKind::None || kind == TFailureKind::Other) return {};
  return "\n" + reasonInChinese(kind);
}

// Only the output folder goes through pathForMessage to shorten a long path; the other paths are
// shown as they are, and the engine's detail is left out for startProblemDetails to put in the
// box's details.
std::string windowText(const StartProblem& p) {
  using What = StartProblem::What;
  switch (p.what) {
    case What::None:
      break;
    case What::OutputFolder: {
      std::string text = "无法创建输出文件夹：" + pathForMessage(p.path);
      // None and Other add no line, since their reason would only be the general one.
      if (p.kind != TFailureKind::None && p.kind != TFailureKind::Other) text += "\n" + outputFolderReason(p.path, p.kind);
      return text + "\n请用“浏览...”选择一个可以写入的文件夹。转换没有开始。";
    }
    case What::SameOutput:
      return rowLabel(p.otherRow) + "和" + rowLabel(p.row) + "会写入同一个输出文件：" + p.path +
             "\n请重命名其中一个，或在选项中选择“自动重命名输出文件”。";
    case What::OutputOntoInput:
      return rowLabel(p.row) + "的输出文件会覆盖输入文件：" + p.input +
             "\n转换没有开始，请为它换一个输出名称或输出文件夹。";
    case What::InputUnreadable:
      return rowLabel(p.row) + "的输入文件无法打开：" + p.rowInput + kindLine(p.kind);
    case What::OutputRefused:
      return rowLabel(p.row) + "的输出文件无法使用：" + p.path + kindLine(p.kind);
    case What::EngineBusy:
      return "上一次转换还没有完全结束，请稍后再开始。";
  }
  return {};
}

// Every name and the engine's words go through terminalSafe; unlike the window's text, the detail
// is printed here, on a line of its own for InputUnreadable and OutputRefused and in brackets for
// EngineBusy.
std::string commandLineText(const StartProblem& p) {
  using What = StartProblem::What;
  const auto quoted = [](const std::string& name) { return "“" + terminalSafe(name) + "”"; };
  const std::string detail = p.detail.empty() ? std::string() : "\n" + terminalSafe(p.detail);
  switch (p.what) {
    case What::None:
      break;
    case What::OutputFolder: {
      // folderExists decides between a folder that is there but cannot be written into and one
      // that could not be made.
      std::string text = (p.folderExists ? "无法写入输出文件夹：" : "无法创建输出文件夹：") + terminalSafe(p.path);
      if (p.kind != TFailureKind::None && p.kind != TFailureKind::Other)
        text += "（" + outputFolderReason(p.path, p.kind) + "）";
      return text;
    }
    case What::SameOutput:
      return quoted(p.otherRowInput) + "和" + quoted(p.rowInput) + "会写入同一个输出文件：" + terminalSafe(p.path) +
             "\n请去掉 --overwrite，让重名的输出文件自动重命名。";
    case What::OutputOntoInput:
      return quoted(p.rowInput) + "的输出文件会覆盖输入文件：" + terminalSafe(p.input) +
             "\n转换没有开始，请用 --out 换一个输出文件夹，或去掉 --overwrite。";
    case What::InputUnreadable:
      return "输入文件无法打开：" + terminalSafe(p.rowInput) + detail;
    case What::OutputRefused:
      return quoted(p.rowInput) + "的输出文件无法使用：" + terminalSafe(p.path) + detail;
    case What::EngineBusy:
      return "转换无法开始" + (p.detail.empty() ? "" : "（" + terminalSafe(p.detail) + "）");
  }
  return {};
}

// The length of the UTF-8 sequence at text[i] (1 to 4), or 0 when the bytes
// there are no valid UTF-8 (overlong forms and surrogates included).
size_t utf8Length(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf)
    length = 2;
  else if (c >= 0xe0 && c <= 0xef)
    length = 3;
  else if (c >= 0xf0 && c <= 0xf4)
    length = 4;
  else
    return 0;
  // These narrow the second byte's range: after 0xe0 and 0xf0 they reject overlong forms, after
  // 0xed the surrogates, and after 0xf4 anything beyond U+10FFFF.
  if (c == 0xe0) low = 0xa0;
  if (c == 0xed) high = 0x9f;
  if (c == 0xf0) low = 0x90;
  if (c == 0xf4) high = 0x8f;
  // A sequence cut short by the end of the text counts as invalid, so the caller then reads its
  // bytes one at a time.
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
  return length;
}

// Takes a sequence that utf8Length has already accepted: the lead byte keeps its payload bits by
// length, and each continuation byte adds six more; 0xc3 0xa9 gives (0x03 << 6) | 0x29 = 0xe9.
uint32_t codePoint(std::string_view bytes) {
  const auto c = static_cast<unsigned char>(bytes[0]);
  uint32_t cp = bytes.size() == 1 ? c : bytes.size() == 2 ? c & 0x1f : bytes.size() == 3 ? c & 0x0f : c & 0x07;
  for (size_t k = 1; k < bytes.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3f);
  return cp;
}

}  // namespace

std::string startProblemText(const StartProblem& problem, TextFace face) {
  return face == TextFace::Window ? windowText(problem) : commandLineText(problem);
}

// Walks the message once, byte by byte, matching the multi-byte marks with starts_with, and keeps
// the last colon and the last open bracket found outside “”; marks inside quotes belong to a name
// and are never split on.
SplitMessage splitEngineWords(std::string_view message) {
  static constexpr std::string_view kColon = "：", kOpen = "（", kClose = "）", kQuoteOpen = "“", kQuoteClose = "”";
  // Where the last "：" and the last "（" outside quotes begin.
  size_t colon = std::string_view::npos, open = std::string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < message.size(); ++i) {
    const std::string_view rest = message.substr(i);
    if (rest.starts_with(kQuoteOpen))
      quoted = true;
    else if (rest.starts_with(kQuoteClose))
      quoted = false;
    else if (!quoted && rest.starts_with(kColon))
      colon = i;
    else if (!quoted && rest.starts_with(kOpen))
      open = i;
  }
  const auto hasLatin = [](std::string_view words) {
    return std::any_of(words.begin(), words.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  };
  // The bracket is used only when the message ends with the closing bracket and no colon comes
  // after it: "编码器出错（libx264）" gives the text "编码器出错" and the details "libx264". Words without a
  // Latin letter stay in the text.
  if (open != std::string_view::npos && message.ends_with(kClose) &&
      (colon == std::string_view::npos || open > colon)) {
    const std::string_view words =
        message.substr(open + kOpen.size(), message.size() - open - kOpen.size() - kClose.size());
    if (hasLatin(words)) return {std::string(message.substr(0, open)), std::string(words)};
  }
  if (colon != std::string_view::npos) {
    const std::string_view words = message.substr(colon + kColon.size());
    // Words after the colon that hold an opening quotation mark may name a file, so they stay in
    // the text.
    if (hasLatin(words) && words.find(kQuoteOpen) == std::string_view::npos)
      return {std::string(message.substr(0, colon)), std::string(words)};
  }
  // Nothing is split off: the whole message is the text and details is empty.
  return {std::string(message), {}};
}

// Only the three problems whose detail holds the engine's words give details; the others say
// everything in their text.
std::string startProblemDetails(const StartProblem& problem) {
  using What = StartProblem::What;
  if (problem.what != What::InputUnreadable && problem.what != What::OutputRefused && problem.what != What::EngineBusy)
    return {};
  return std::string(detailBeyondReason(problem.kind, problem.detail));
}

std::string terminalSafe(std::string_view text, bool keepNewlines) {
  std::string out;
  out.reserve(text.size());
  char escaped[16];
  // An invalid byte is escaped on its own and the walk goes on at the next byte, so a valid
  // character after it is still printed as it is.
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8Length(text, i);
    if (length == 0) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += escaped;
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    i += length;
    const uint32_t cp = codePoint(sequence);
    if (cp == '\n' && keepNewlines) {
      out += '\n';
    } else if (cp == '\n' || cp == '\t' || cp == '\r') {
      out += cp == '\n' ? "\\n" : cp == '\t' ? "\\t" : "\\r";
    } else if (cp < 0x20 || cp == 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(cp));
      out += escaped;
    } else if ((cp >= 0x80 && cp <= 0x9f) || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069)) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
      out += escaped;
    } else {
      out += sequence;
    }
  }
  return out;
}

// Counts characters, not bytes: a path of at most 240 characters comes back whole, and a longer
// one keeps its first and last 100 characters, so 300 characters become 100, "…" and 100.
std::string pathForMessage(std::string_view path) {
  constexpr size_t kShownEachEnd = 100;
  // Where each character begins; a byte that is no UTF-8 counts as one.
  std::vector<size_t> starts;
  // The max with 1 makes an invalid byte take one position, so the loop always moves forward.
  for (size_t i = 0; i < path.size(); i += std::max<size_t>(1, utf8Length(path, i))) starts.push_back(i);
  if (starts.size() <= 2 * kShownEachEnd + 40) return std::string(path);
  return std::string(path.substr(0, starts[kShownEachEnd])) + "…" +
         std::string(path.substr(starts[starts.size() - kShownEachEnd]));
}

}  // namespace vantoro
