#include "failure_summary.h"

#include <algorithm>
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

std::string failureReason(const FailedTask& failed) {
  if (failed.atStart && failed.kind == TFailureKind::NotFound) return "找不到输入文件";
  return reasonInChinese(failed.kind);
}

BoxText failureSummaryBox(std::span<const FailedTask> failed) {
  std::vector<const FailedTask*> tasks;
  for (const FailedTask& t : failed)
    if (t.kind != TFailureKind::Stopped && t.kind != TFailureKind::None) tasks.push_back(&t);
  if (tasks.empty()) return {};
  const auto detailOf = [](const FailedTask& t) {
    const std::string_view detail = detailBeyondReason(t.kind, t.detail);
    return detail == failureReason(t) ? std::string_view() : detail;
  };
  if (tasks.size() == 1)
    return {"文件“" + fileNamePart(oneLine(tasks[0]->inputPath)) + "”转换失败。\n\n原因：" + failureReason(*tasks[0]),
            oneLine(detailOf(*tasks[0]))};

  // Files of the same name from different folders are told apart by their path.
  std::map<std::string, int> nameCount;
  for (const FailedTask* t : tasks) ++nameCount[fileNamePart(t->inputPath)];
  const auto shownName = [&](const FailedTask& t) {
    const std::string name = fileNamePart(t.inputPath);
    return oneLine(nameCount[name] > 1 ? t.inputPath : name);
  };

  const int count = static_cast<int>(tasks.size());
  const int listed = std::min(count, kFailureSummaryListed);
  BoxText box;
  box.text = "有 " + std::to_string(count) + " 个文件转换失败：\n";
  for (int i = 0; i < listed; ++i) box.text += "\n" + shownName(*tasks[i]) + "：" + failureReason(*tasks[i]);
  if (count > listed) box.text += "\n……另有 " + std::to_string(count - listed) + " 个文件转换失败，详见日志";

  for (int i = 0; i < listed; ++i)
    if (const std::string_view detail = detailOf(*tasks[i]); !detail.empty())
      box.details += (box.details.empty() ? "" : "\n") + shownName(*tasks[i]) + "：" + oneLine(detail);
  return box;
}

std::string failureSummaryText(std::span<const FailedTask> failed) {
  const BoxText box = failureSummaryBox(failed);
  if (box.details.empty()) return box.text;
  const auto counted = std::count_if(failed.begin(), failed.end(), [](const FailedTask& t) {
    return t.kind != TFailureKind::Stopped && t.kind != TFailureKind::None;
  });
  return box.text + "\n\n详细信息：" + (counted == 1 ? "" : "\n") + box.details;
}

}  // namespace vantoro
