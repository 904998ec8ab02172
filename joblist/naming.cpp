#include "naming.h"

#include <filesystem>
#include <system_error>

namespace vantoro {

namespace {

std::string::size_type lastSeparator(std::string_view path) {
#ifdef _WIN32
  return path.find_last_of("\\/");
#else
  return path.rfind('/');
#endif
}

}  // namespace

bool pathExists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(std::filesystem::u8path(path), ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::string fileNamePart(std::string_view path) {
  const auto sep = lastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string replaceExtension(std::string_view path, std::string_view extension) {
  std::string name = fileNamePart(path);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + std::string(extension);
}

std::string joinOutputPath(std::string_view folder, std::string_view fileName) {
  std::string path(folder);
  path += kPathSeparator;
  path += fileName;
  return path;
}

std::string firstFreeName(std::string_view folder, std::string_view candidate, bool overwrite,
                          const FileExistsFn& exists) {
  const std::string name = fileNamePart(candidate);
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string{} : name.substr(dot);
  const std::string stem = joinOutputPath(folder, dot == std::string::npos ? name : name.substr(0, dot));
  std::string chosen = stem + extension;
  if (overwrite || !exists(chosen)) return chosen;
  for (long n = 1;; ++n) {
    chosen = stem + "_" + std::to_string(n) + extension;
    if (!exists(chosen)) return chosen;
  }
}

std::string outputPathFor(std::string_view folder, std::string_view inputPath, std::string_view outExtension,
                          bool overwrite, const FileExistsFn& exists) {
  const std::string first = joinOutputPath(folder, replaceExtension(inputPath, outExtension));
  return firstFreeName(folder, first, overwrite, exists);
}

}  // namespace vantoro
