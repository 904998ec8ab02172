#include "snapshot.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "image_writers.h"

namespace vantoro::preview {
namespace fs = std::filesystem;
namespace {

// Texts are UTF-8 throughout; paths are built from them the same way on every system.
fs::path toPath(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string fromPath(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

bool isMissing(const std::string& value) { return value.empty() || value == "Error"; }

constexpr int kMaxCounter = 1000000;

}  // namespace

const char* SnapshotTypeText(TSnapshotType type) {
  switch (type) {
    case TSnapshotType::BMP: return "BMP";
    case TSnapshotType::JPG: return "JPG";
    case TSnapshotType::GIF: return "GIF";
    case TSnapshotType::PNG: return "PNG";
  }
  return "BMP";
}

const char* SnapshotExtension(TSnapshotType type) {
  switch (type) {
    case TSnapshotType::BMP: return ".bmp";
    case TSnapshotType::JPG: return ".jpg";
    case TSnapshotType::GIF: return ".gif";
    case TSnapshotType::PNG: return ".png";
  }
  return ".bmp";
}

std::optional<TSnapshotType> ParseSnapshotType(const std::string& value) {
  for (TSnapshotType t : {TSnapshotType::BMP, TSnapshotType::JPG, TSnapshotType::GIF, TSnapshotType::PNG})
    if (value == SnapshotTypeText(t)) return t;
  return std::nullopt;
}

TSnapshotFolder ResolveSnapshotFolder(TSnapshotSettings& settings) {
  TSnapshotFolder result;
  const std::string stored = settings.Read(TSnapshotKey::Dir);
  const bool useDefault = isMissing(stored);
  result.Path = useDefault ? settings.DefaultDir() : stored;
  std::error_code ec;
  const fs::path folder = toPath(result.Path);
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder)) {
      result.CreateError = "无法创建快照文件夹“" + result.Path + "”" + (ec ? "：" + ec.message() : "");
    }
  }
  if (useDefault) settings.Write(TSnapshotKey::Dir, result.Path, result.Error);
  return result;
}

TSnapshotTypeChoice ResolveSnapshotType(TSnapshotSettings& settings) {
  TSnapshotTypeChoice result;
  if (auto type = ParseSnapshotType(settings.Read(TSnapshotKey::Picture))) {
    result.Type = *type;
    return result;
  }
  result.Type = TSnapshotType::BMP;
  settings.Write(TSnapshotKey::Picture, SnapshotTypeText(TSnapshotType::BMP), result.Error);
  return result;
}

std::string ChooseSnapshotType(TSnapshotSettings& settings, TSnapshotType type) {
  std::string error;
  settings.Write(TSnapshotKey::Picture, SnapshotTypeText(type), error);
  return error;
}

bool ChooseSnapshotFolder(TSnapshotSettings& settings, const std::string& folder, std::string& error) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(toPath(folder), ec)) return false;
  return settings.Write(TSnapshotKey::Dir, folder, error);
}

std::string SnapshotBaseName(const std::string& fileName) {
  // Both separators count: the name may come from either kind of system.
  const size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string NextSnapshotPath(const std::string& folder, const std::string& base, TSnapshotType type) {
  const fs::path dir = toPath(folder);
  for (int n = 1; n <= kMaxCounter; ++n) {
    const fs::path candidate = dir / toPath(base + "_" + std::to_string(n) + SnapshotExtension(type));
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return fromPath(candidate);
  }
  return {};
}

std::string WriteSnapshotFile(const engine::TRgbImage& image, TSnapshotType type, const std::string& path) {
  if (image.Empty() || image.Stride < image.Width * 4 ||
      image.Pixels.size() < static_cast<size_t>(image.Stride) * image.Height)
    return "快照图片无效";
  const fs::path target = toPath(path);
  // Hidden, in the same folder (so the rename cannot cross file systems), and
  // unique to this process.
  const fs::path temp =
      target.parent_path() / toPath("." + fromPath(target.filename()) + "." + std::to_string(::getpid()) + ".part");
  const std::string tempName = fromPath(temp);
  std::string error;
  switch (type) {
    case TSnapshotType::BMP: error = WriteBmp(image, tempName); break;
    case TSnapshotType::JPG: error = WriteJpeg(image, tempName); break;
    case TSnapshotType::GIF: error = WriteGif(image, tempName); break;
    case TSnapshotType::PNG: error = WritePng(image, tempName); break;
  }
  std::error_code ec;
  if (error.empty()) {
    fs::rename(temp, target, ec);
    if (ec) error = "无法保存快照文件“" + path + "”：" + ec.message();
  }
  if (!error.empty()) fs::remove(temp, ec);
  // The reasons name the temporary file; the user knows only the real one.
  for (size_t at; !error.empty() && (at = error.find(tempName)) != std::string::npos;)
    error.replace(at, tempName.size(), path);
  return error;
}

TSnapshotResult TakeSnapshot(TSnapshotSettings& settings, const engine::TRgbImage& picture,
                             const std::string& previewFileName) {
  TSnapshotResult result;
  const TSnapshotFolder folder = ResolveSnapshotFolder(settings);
  if (!folder.Error.empty()) {
    result.Error = folder.Error;
    return result;
  }
  const TSnapshotTypeChoice type = ResolveSnapshotType(settings);
  result.Type = type.Type;
  if (!type.Error.empty()) {
    result.Error = type.Error;
    return result;
  }
  if (picture.Empty()) return result;
  if (!folder.CreateError.empty()) {
    result.Error = folder.CreateError;
    return result;
  }
  const std::string path = NextSnapshotPath(folder.Path, SnapshotBaseName(previewFileName), type.Type);
  if (path.empty()) {
    result.Error = "快照文件夹“" + folder.Path + "”中同名的快照太多";
    return result;
  }
  result.Error = WriteSnapshotFile(picture, type.Type, path);
  if (result.Error.empty()) {
    result.Saved = true;
    result.Path = path;
  }
  return result;
}

}  // namespace vantoro::preview
