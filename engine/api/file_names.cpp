/*
 * Holds the name rules the engine and the job list share: splitting off an extension, cutting a
 * name to a byte limit at a character boundary, numbering a name, and finding the base that a
 * numbered name counts from. fitFileName and numberedFileName both go through fitParts, which cuts
 * with utf8Prefix, and numberingBase checks its guess by rebuilding the name with
 * numberedFileName.
 */
#include "file_names.h"

#include <algorithm>
#include <cctype>

namespace vantoro {

std::filesystem::path fsPath(const std::string& path) {
#ifdef _WIN32
  // Built from a u8string, so the bytes are read as UTF-8 rather than in the system's narrow
  // encoding.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(path);
#endif
}

NameParts splitExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A dot at index 0 starts a hidden name, so ".hidden" keeps its whole name as the stem.
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string_view utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

namespace {

std::string fitParts(std::string_view stem, std::string_view tail, size_t maxBytes) {
  if (stem.size() + tail.size() <= maxBytes) return std::string(stem) + std::string(tail);
  // The extension stays whole only when it leaves at least 4 bytes, room for one character of any
  // UTF-8 length; otherwise the joined name is cut as a whole.
  if (tail.size() + 4 <= maxBytes) return std::string(utf8Prefix(stem, maxBytes - tail.size())) + std::string(tail);
  return std::string(utf8Prefix(std::string(stem) + std::string(tail), maxBytes));
}

}  // namespace

std::string fitFileName(std::string_view name, size_t maxBytes) {
  const NameParts parts = splitExtension(name);
  return fitParts(parts.stem, parts.extension, maxBytes);
}

std::string numberedFileName(std::string_view name, long n, size_t maxBytes) {
  const NameParts parts = splitExtension(name);
  return fitParts(parts.stem, "_" + std::to_string(n) + parts.extension, maxBytes);
}

std::string numberingBase(std::string_view name, const NameTakenFn& taken) {
  const NameParts parts = splitExtension(name);
  const size_t underscore = parts.stem.rfind('_');
  if (underscore == std::string::npos) return std::string(name);
  const std::string digits = parts.stem.substr(underscore + 1);
  // A leading zero, or more than nine digits, is no number the numbering writes; nine digits also
  // keep stol within the range of long.
  if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return std::string(name);
  const long number = std::stol(digits);
  const std::string base = parts.stem.substr(0, underscore) + parts.extension;
  // Only a name the numbering writes: this also keeps out a base that would
  // read differently (".mp4" from "_1.mp4") or be shortened when numbered.
  if (numberedFileName(base, number) != name || !taken(base)) return std::string(name);
  // Every lower number must be taken as well, or the name was not reached by counting up from the
  // base.
  for (long n = 1; n < number; ++n)
    if (!taken(numberedFileName(base, n))) return std::string(name);
  return base;
}

}  // namespace vantoro
