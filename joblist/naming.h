#pragma once
// Output file names: folder text + separator + input name with the preset's
// extension, numbered "_1", "_2", ... while a file of that name exists. A name
// longer than the file systems take (255 bytes) is shortened before its
// extension, at a character boundary.

#include <functional>
#include <string>
#include <string_view>

namespace vantoro {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

using FileExistsFn = std::function<bool(const std::string& path)>;

// True when anything is at the path (a dangling link counts: writing there
// would still clobber something).
bool pathExists(const std::string& path);

// The name after the last separator.
std::string fileNamePart(std::string_view path);

// The file-name part with everything from its last "." replaced by `extension`
// ("a.b.avi" -> "a.b.mp4"); a name without a dot, or whose only dot starts it
// (".hidden"), gets the extension appended.
std::string replaceExtension(std::string_view path, std::string_view extension);

// Folder text + separator + name. The separator is always put in, even when the
// folder text already ends with one.
std::string joinOutputPath(std::string_view folder, std::string_view fileName);

// Told the name an output would have had and the shorter one it gets instead.
using ShortenedFn = std::function<void(const std::string& wanted, const std::string& shortened)>;

// Where and how a new job's output is named: the output folder, whether an
// existing file may be replaced ("直接覆盖输出文件"), and who is told of a name
// shortened to fit the file system.
struct OutputNaming {
  std::string folder;
  bool overwrite = false;
  FileExistsFn exists = pathExists;
  ShortenedFn shortened = {};
};

// The output path of a new row. Unless `overwrite` is set, "_1", "_2", ... go
// before the extension until `exists` says no file has that name.
std::string outputPathFor(std::string_view folder, std::string_view inputPath, std::string_view outExtension,
                          bool overwrite, const FileExistsFn& exists = pathExists, const ShortenedFn& shortened = {});

// First free name for `candidate` (a full path): itself, then stem_1.ext, ...;
// for a taken numbered name "base_N.ext", the next free number of its base
// (see numberingBase).
std::string firstFreeName(std::string_view folder, std::string_view candidate, bool overwrite,
                          const FileExistsFn& exists);

}  // namespace vantoro
