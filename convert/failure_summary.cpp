#include "failure_summary.h"

#include <map>
#include <vector>

#include "naming.h"
#include "user_messages.h"

namespace vantoro {
namespace {

// A name or an engine message goes into the box as one line: control
// characters would break the list into lines of the file's choosing, and the
// direction marks would show an extension other than the real one.
std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += ' ';
      continue;
    }
    // U+202A..U+202E and U+2066..U+2069: E2 80 AA..AE, E2 81 A6..A9.
    if (c == 0xe2 && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xaa && b2 <= 0xae) || (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9)) {
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::string failureSummaryText(std::span<const FailedTask> failed) {
  std::vector<const FailedTask*> tasks;
  for (const FailedTask& t : failed)
    if (t.kind != TFailureKind::Stopped && t.kind != TFailureKind::None) tasks.push_back(&t);
  if (tasks.empty()) return {};
  if (tasks.size() == 1)
    return taskFailureText(oneLine(tasks[0]->inputPath), tasks[0]->kind, oneLine(tasks[0]->detail));

  // Files of the same name from different folders are told apart by their path.
  std::map<std::string, int> nameCount;
  for (const FailedTask* t : tasks) ++nameCount[fileNamePart(t->inputPath)];
  const auto shownName = [&](const FailedTask& t) {
    const std::string name = fileNamePart(t.inputPath);
    return oneLine(nameCount[name] > 1 ? t.inputPath : name);
  };

  const int count = static_cast<int>(tasks.size());
  const int listed = std::min(count, kFailureSummaryListed);
  std::string text = "有 " + std::to_string(count) + " 个文件转换失败：\n";
  for (int i = 0; i < listed; ++i) text += "\n" + shownName(*tasks[i]) + "：" + reasonInChinese(tasks[i]->kind);
  if (count > listed) text += "\n……另有 " + std::to_string(count - listed) + " 个文件转换失败，详见日志";

  std::string details;
  for (int i = 0; i < listed; ++i)
    if (const std::string_view detail = detailBeyondReason(tasks[i]->kind, tasks[i]->detail); !detail.empty())
      details += "\n" + shownName(*tasks[i]) + "：" + oneLine(detail);
  if (!details.empty()) text += "\n\n详细信息：" + details;
  return text;
}

}  // namespace vantoro
