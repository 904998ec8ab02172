/*
 * Checks whether a batch's outputs fit on the output folder's disk. freeSpaceOf reads the free
 * bytes, and diskSpaceQuestion adds up the known row estimates against them. When the estimates
 * exceed the free space, it words the Start question, using diskSizeText for both sizes.
 */
#include "free_space.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "text_formats.h"

namespace vantoro {

std::optional<int64_t> freeSpaceOf(const std::string& folder) {
  namespace fs = std::filesystem;
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  // The folder is made absolute first, so walking up its parents ends at a root and not at an
  // empty path.
  fs::path at = fs::absolute(fs::u8path(folder), ec);
  if (ec) return std::nullopt;
  // The folder is made at Start when missing: its file system is that of the
  // nearest parent that exists.
  while (!fs::exists(at, ec)) {
    if (!at.has_parent_path() || at.parent_path() == at) return std::nullopt;
    at = at.parent_path();
  }
  const fs::space_info space = fs::space(at, ec);
  if (ec || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(space.available);
}

std::string diskSizeText(int64_t bytes) {
  constexpr int64_t kGiB = int64_t{1} << 30;
  if (bytes < kGiB) return sizeText(bytes);
  char text[32];
  // From 2^30 bytes up, one decimal is kept: 13,207,024,435 bytes gives "12.3GB".
  std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(bytes) / static_cast<double>(kGiB));
  return text;
}

std::optional<std::string> diskSpaceQuestion(std::span<const std::optional<int64_t>> estimates,
                                             std::optional<int64_t> freeBytes) {
  if (!freeBytes) return std::nullopt;
  int64_t need = 0;
  bool anyKnown = false;
  for (const std::optional<int64_t>& e : estimates) {
    // Unknown and negative estimates are skipped. With {2 GiB, unknown, 3 GiB} and 4 GiB free,
    // need is 5 GiB, so the question reads 需要约 5.0GB，剩余 4.0GB.
    if (!e || *e < 0) continue;
    need += *e;
    anyKnown = true;
  }
  if (!anyKnown || need <= *freeBytes) return std::nullopt;
  return "输出文件夹所在磁盘的剩余空间可能不够（需要约 " + diskSizeText(need) + "，剩余 " + diskSizeText(*freeBytes) +
         "）。仍然开始吗？";
}

}  // namespace vantoro
