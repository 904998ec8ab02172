/*
 * Decides where and how a preview snapshot is saved, and writes it. takeSnapshot resolves the
 * folder and then the type from SnapshotSettings, writing back a default where the stored value is
 * unusable. It then picks the first free numbered name in the folder and encodes the picture with
 * the matching encoder. The bytes are written through writeFileAtomically. Paths pass between
 * std::string and std::filesystem as UTF-8 through toPath and fromPath, and errors travel as
 * Chinese texts, an empty text meaning success.
 */
#include "snapshot.h"

#include <filesystem>
#include <system_error>

#include "atomic_file.h"
#include "image_writers.h"
#include "system_errors.h"

namespace vantoro::preview {
namespace fs = std::filesystem;
namespace {

// Texts are UTF-8 throughout; paths are built from them the same way on every system.
fs::path toPath(const std::string& utf8) {
  // Going through char8_t makes the path constructor read the bytes as UTF-8, not in the system's
  // narrow encoding.
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string fromPath(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Upper bound of the numbered-name search: once base_1 through base_1000000 all exist,
// nextSnapshotPath gives an empty path.
constexpr int kMaxCounter = 1000000;

}  // namespace

const char* snapshotTypeText(SnapshotType type) {
  switch (type) {
    case SnapshotType::Bmp: return "BMP";
    case SnapshotType::Jpg: return "JPG";
    case SnapshotType::Gif: return "GIF";
    case SnapshotType::Png: return "PNG";
  }
  // Reached only for a value outside the four enumerators; it falls back to the default type's
  // text.
  return "BMP";
}

const char* snapshotExtension(SnapshotType type) {
  switch (type) {
    case SnapshotType::Bmp: return ".bmp";
    case SnapshotType::Jpg: return ".jpg";
    case SnapshotType::Gif: return ".gif";
    case SnapshotType::Png: return ".png";
  }
  return ".bmp";
}

std::optional<SnapshotType> parseSnapshotType(const std::string& value) {
  for (SnapshotType t : {SnapshotType::Bmp, SnapshotType::Jpg, SnapshotType::Gif, SnapshotType::Png})
    if (value == snapshotTypeText(t)) return t;
  return std::nullopt;
}

SnapshotFolder resolveSnapshotFolder(SnapshotSettings& settings) {
  SnapshotFolder result;
  const std::optional<std::string> stored = settings.snapshotFolder();
  // A relative folder would be made wherever the program happened to be
  // started, a different place each time: taken as no folder at all.
  const bool useDefault = !stored || !toPath(*stored).is_absolute();
  result.path = useDefault ? settings.defaultSnapshotFolder() : *stored;
  std::error_code ec;
  const fs::path folder = toPath(result.path);
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    std::error_code checked;
    // The folder is checked again after creation; if creation reported nothing, the check's error
    // is shown instead, and with no error at all the message ends after the quoted path.
    if (!fs::is_directory(folder, checked)) {
      if (!ec) ec = checked;
      result.createError = "无法创建快照文件夹“" + result.path + "”" + (ec ? "：" + systemErrorText(ec) : "");
    }
  }
  // Only the default is written back, so a stored relative path is replaced in the settings file;
  // a failed write lands in result.error, which stops takeSnapshot.
  if (useDefault) settings.setSnapshotFolder(result.path, result.error);
  return result;
}

SnapshotTypeChoice resolveSnapshotType(SnapshotSettings& settings) {
  SnapshotTypeChoice result;
  if (const std::optional<SnapshotType> type = settings.snapshotType()) {
    result.type = *type;
    return result;
  }
  result.type = SnapshotType::Bmp;
  settings.setSnapshotType(SnapshotType::Bmp, result.error);
  return result;
}

std::string chooseSnapshotType(SnapshotSettings& settings, SnapshotType type) {
  std::string error;
  settings.setSnapshotType(type, error);
  return error;
}

bool chooseSnapshotFolder(SnapshotSettings& settings, const std::string& folder, std::string& error) {
  std::error_code ec;
  // Nothing is stored for an empty or nonexistent folder, and `error` stays untouched, so the
  // caller can tell this false from a failed write.
  if (folder.empty() || !fs::is_directory(toPath(folder), ec)) return false;
  return settings.setSnapshotFolder(folder, error);
}

std::string snapshotBaseName(const std::string& fileName) {
  // Both separators count: the name may come from either kind of system.
  const size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  // The search runs on the name without its folder, so dots in folder names are ignored; ".hidden"
  // becomes empty and a name with no dot stays whole.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string nextSnapshotPath(const std::string& folder, const std::string& base, SnapshotType type) {
  const fs::path dir = toPath(folder);
  for (int n = 1; n <= kMaxCounter; ++n) {
    // For folder /s, base clip and PNG this tries /s/clip_1.png, /s/clip_2.png and so on.
    const fs::path candidate = dir / toPath(base + "_" + std::to_string(n) + snapshotExtension(type));
    std::error_code ec;
    // symlink_status does not follow links, so a link with the name, even a dangling one, counts
    // as taken.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return fromPath(candidate);
  }
  return {};
}

std::string writeSnapshotFile(const engine::TRgbImage& image, SnapshotType type, const std::string& path) {
  // Every row needs Width*4 bytes of 32-bit pixels and Pixels must hold Stride*Height bytes; for
  // example, 320x240 with stride 1280 needs 307200.
  if (image.Empty() || image.Stride < image.Width * 4 ||
      image.Pixels.size() < static_cast<size_t>(image.Stride) * image.Height)
    return "快照图片无效";
  std::string bytes, error;
  switch (type) {
    case SnapshotType::Bmp: error = encodeBmp(image, bytes); break;
    case SnapshotType::Jpg: error = encodeJpeg(image, bytes); break;
    case SnapshotType::Gif: error = encodeGif(image, bytes); break;
    case SnapshotType::Png: error = encodePng(image, bytes); break;
  }
  // An encoder failure returns before any file is touched.
  if (!error.empty()) return error;
  // A picture like any new file: the usual permissions, the umask taken off.
  if (const std::error_code ec = writeFileAtomically(path, bytes))
    return "无法写入文件“" + path + "”：" + systemErrorText(ec);
  return {};
}

SnapshotResult takeSnapshot(SnapshotSettings& settings, const engine::TRgbImage& picture,
                             const std::string& previewFileName) {
  SnapshotResult result;
  const SnapshotFolder folder = resolveSnapshotFolder(settings);
  if (!folder.error.empty()) {
    result.error = folder.error;
    return result;
  }
  const SnapshotTypeChoice type = resolveSnapshotType(settings);
  // The type is set before the error check, so the menu mark follows the type even when its repair
  // could not be written.
  result.type = type.type;
  if (!type.error.empty()) {
    result.error = type.error;
    return result;
  }
  if (picture.Empty()) return result;
  // A folder that could not be created is reported only when there is a picture to save.
  if (!folder.createError.empty()) {
    result.error = folder.createError;
    return result;
  }
  const std::string path = nextSnapshotPath(folder.path, snapshotBaseName(previewFileName), type.type);
  if (path.empty()) {
    result.error = "快照文件夹“" + folder.path + "”中同名的快照太多";
    return result;
  }
  result.error = writeSnapshotFile(picture, type.type, path);
  if (result.error.empty()) {
    result.saved = true;
    result.path = path;
  }
  return result;
}

}  // namespace vantoro::preview
