#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "naming.h"

using namespace vantoro;

namespace {

FileExistsFn existing(std::set<std::string> files) {
  return [files = std::move(files)](const std::string& path) { return files.count(path) > 0; };
}

const std::string sep(1, kPathSeparator);

std::string out(const std::string& name) { return "/out" + sep + name; }

}  // namespace

TEST(OutputNaming, NumbersWhileAFileExists) {
  struct Case { const char* input; const char* ext; std::set<std::string> files; bool overwrite; std::string expected; };
  const Case cases[] = {
      {"/videos/clip.mkv", ".mp4", {}, false, out("clip.mp4")},
      {"/videos/clip.mkv", ".mp4", {out("clip.mp4")}, false, out("clip_1.mp4")},
      {"/videos/clip.mkv", ".mp4", {out("clip.mp4"), out("clip_1.mp4")}, false, out("clip_2.mp4")},
      {"/videos/clip.mkv", ".mp4", {out("clip.mp4"), out("clip_2.mp4")}, false, out("clip_1.mp4")},
      {"/videos/clip.mkv", ".mp4", {out("clip.mp4")}, true, out("clip.mp4")},
      {"/videos/a.b.avi", ".mp4", {}, false, out("a.b.mp4")},
      {"/videos/noext", ".mp4", {}, false, out("noext.mp4")},
      {"/videos/noext", ".mp4", {out("noext.mp4")}, false, out("noext_1.mp4")},
      {"/videos/song.wav", ".flac", {}, false, out("song.flac")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outputPathFor("/out", c.input, c.ext, c.overwrite, existing(c.files)), c.expected) << c.input;
}

TEST(OutputNaming, SeparatorAlwaysInserted) {
  EXPECT_EQ(joinOutputPath("/out", "clip.mp4"), "/out" + sep + "clip.mp4");
  EXPECT_EQ(joinOutputPath("/out" + sep, "clip.mp4"), "/out" + sep + sep + "clip.mp4");
}

TEST(OutputNaming, FileNameAndExtensionParts) {
  EXPECT_EQ(fileNamePart("/a/b/c.mp4"), "c.mp4");
  EXPECT_EQ(fileNamePart("c.mp4"), "c.mp4");
  EXPECT_EQ(replaceExtension("song.mp3", ".flac"), "song.flac");
  EXPECT_EQ(replaceExtension("clip", ".mp4"), "clip.mp4");
  EXPECT_EQ(replaceExtension("/x.y/clip", ".mp4"), "clip.mp4");  // a dot in the folder is not an extension
}

TEST(OutputNaming, RealFilesAndDanglingLinksCount) {
  const auto dir = std::filesystem::temp_directory_path() / ("vantoro-naming-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "clip.mp4") << "x";
  std::filesystem::create_symlink(dir / "nowhere", dir / "clip_1.mp4");
  const std::string folder = dir.string();
  EXPECT_EQ(outputPathFor(folder, "/in/clip.mov", ".mp4", false), folder + sep + "clip_2.mp4");
  std::filesystem::remove_all(dir);
}
