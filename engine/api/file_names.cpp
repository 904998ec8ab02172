#include "file_names.h"

namespace vantoro {

NameParts splitExtension(std::string_view name) {
  const auto dot = name.rfind('.');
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

}  // namespace vantoro
