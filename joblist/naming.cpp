/*
 * Builds output paths from an input path, a folder and an extension, and finds a free name by
 * numbering. Names are shortened by fitFileName before being tested, and the caller's exists
 * function decides what counts as taken.
 */
#include "naming.h"

#include <filesystem>
#include <system_error>

#include "file_names.h"

namespace vantoro {

namespace {

std::string::size_type lastSeparator(std::string_view path) {
#ifdef _WIN32
  // On Windows either slash separates; elsewhere only '/' does.
  return path.find_last_of("\\/");
#else
  return path.rfind('/');
#endif
}

}  // namespace

bool pathExists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(std::filesystem::u8path(path), ec);
  // Any error in the lookup counts as nothing being there.
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::string fileNamePart(std::string_view path) {
  const auto sep = lastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string replaceExtensionUnfitted(std::string_view path, std::string_view extension) {
  // Unlike replaceExtension this leaves the name at full length, so outputPathFor can tell whether
  // shortening changed it.
  return splitExtension(fileNamePart(path)).stem + std::string(extension);
}

std::string replaceExtension(std::string_view path, std::string_view extension) {
  return fitFileName(replaceExtensionUnfitted(path, extension));
}

std::string joinOutputPath(std::string_view folder, std::string_view fileName) {
  std::string path(folder);
  path += kPathSeparator;
  path += fileName;
  return path;
}

std::string firstFreeName(std::string_view folder, std::string_view candidate, bool overwrite,
                          const FileExistsFn& exists) {
  // Only the candidate's name part is kept, and it is joined again with `folder`.
  const std::string name = fitFileName(fileNamePart(candidate));
  std::string chosen = joinOutputPath(folder, name);
  if (overwrite || !exists(chosen)) return chosen;
  const std::string base =
      numberingBase(name, [&](const std::string& other) { return exists(joinOutputPath(folder, other)); });
  // Counts up from 1 until exists says no, asking once for each number.
  for (long n = 1;; ++n) {
    chosen = joinOutputPath(folder, numberedFileName(base, n));
    if (!exists(chosen)) return chosen;
  }
}

std::string outputPathFor(std::string_view folder, std::string_view inputPath, std::string_view outExtension,
                          bool overwrite, const FileExistsFn& exists, const ShortenedFn& shortened) {
  const std::string wanted = replaceExtensionUnfitted(inputPath, outExtension);
  const std::string fitted = fitFileName(wanted);
  if (fitted != wanted && shortened) shortened(wanted, fitted);
  return firstFreeName(folder, joinOutputPath(folder, fitted), overwrite, exists);
}

}  // namespace vantoro
