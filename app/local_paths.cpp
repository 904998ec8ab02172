/*
 * Converts between Qt's file names and the system's byte form, and checks what lies at a path.
 * Each filesystem call here takes an error_code, so a failure gives false or the path unchanged
 * instead of an exception.
 */
#include "local_paths.h"

#include "file_names.h"
#include "user_messages.h"

#include <QFile>
#include <QUrl>

#include <climits>
#include <filesystem>
#include <system_error>

namespace vantoro::app {

namespace {

namespace fs = std::filesystem;

// A Windows path's native form is wide characters, so its UTF-8 bytes are taken; elsewhere the
// native form already is the bytes.
std::string bytesOf(const fs::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.native();
#endif
}

}  // namespace

std::string localPath(const QString& name) {
#ifdef _WIN32
  // On Windows the engine takes UTF-8; elsewhere QFile::encodeName gives the bytes in the system's
  // file name encoding.
  return name.toUtf8().toStdString();
#else
  return QFile::encodeName(name).toStdString();
#endif
}

std::vector<std::string> localPaths(const QStringList& names) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(names.size()));
  for (const QString& name : names) paths.push_back(localPath(name));
  return paths;
}

QString shownPath(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString pathForMessage(const QString& path) {
  return QString::fromStdString(vantoro::pathForMessage(path.toStdString()));
}

// Starts at 1 to skip the program's name; each "--" is dropped, not only the first, and every
// other argument is kept.
std::vector<std::string> commandLinePaths(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--") paths.emplace_back(argv[i]);
  }
  return paths;
}

std::optional<std::string> localFileOfUrl(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
#ifdef _WIN32
  return localPath(url.toLocalFile());
#else
  // toLocalFile() would decode the bytes as UTF-8 and lose those that are not.
  std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  // E.g. host "server" and path "/share/a" give "//server/share/a".
  if (!url.host().isEmpty()) path = "//" + url.host().toStdString() + path;  // as toLocalFile() does
  return path;
#endif
}

std::string absolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path absolute = fs::absolute(fsPath(path), ec);
  // When no absolute form can be made, the name is returned as given.
  if (ec) return path;
  absolute = absolute.lexically_normal();
  // "folder/" names the folder itself.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return bytesOf(absolute);
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fsPath(path), ec);
}

bool isFileOrOther(const std::string& path) {
  std::error_code ec;
  // A dangling link fails to resolve, so it counts as nothing there.
  const fs::file_status status = fs::status(fsPath(path), ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace vantoro::app
