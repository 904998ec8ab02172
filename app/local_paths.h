#pragma once
// File names as the system holds them. A Linux file name is any bytes, and a
// QString cannot carry them all: bytes that are not UTF-8 decode to U+FFFD and
// never encode back to what they were. So the window keeps every name it did
// not get from Qt itself (the command line, drops, hand-offs, the saved list)
// as the system's bytes in a std::string, the form the engine opens, and makes
// text of a name only to show it.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QUrl;

namespace vantoro::app {

// The bytes of a name Qt gave (a file dialog, a line edit).
std::string localPath(const QString& name);
std::vector<std::string> localPaths(const QStringList& names);

// A name to show: bytes that are not UTF-8 are shown as U+FFFD.
QString shownPath(std::string_view bytes);

// A path for a message box: one too long to read (or to fit on a screen) keeps
// its beginning and its end around "…". Only ever shown, never used as a path.
QString pathForMessage(const QString& path);

// The files and folders a command line names, as given: everything after the
// program's name but the "--" that only ends the options.
std::vector<std::string> commandLinePaths(int argc, char** argv);

// The local file a dropped URL names, by its percent-encoded bytes; nothing
// when the URL is not a local file.
std::optional<std::string> localFileOfUrl(const QUrl& url);

// `path` against the current folder, without "." and ".." steps; empty stays empty.
std::string absolutePath(const std::string& path);

// What is at `path`, links followed.
bool isFolder(const std::string& path);
bool isFileOrOther(const std::string& path);  // there, and not a folder

}  // namespace vantoro::app
