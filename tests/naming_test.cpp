/*
 * Checks how the output path for a converted file is chosen. The input's file name gets the new
 * extension and is joined to the output folder. While a file of that name exists, and overwriting
 * is off, "_N" is put before the extension. Most cases decide existence with a predicate built
 * from a set of paths, and one uses the real file system. Further cases cover names whose only dot
 * starts them, the byte limit on names cut at UTF-8 character boundaries with a callback told of
 * the cut, and a taken candidate that already ends in "_N".
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "file_names.h"
#include "naming.h"

using namespace vantoro;

namespace {

// The set is moved into the lambda, so the predicate owns its copy and holds exactly those paths
// as taken.
FileExistsFn existing(std::set<std::string> files) {
  return [files = std::move(files)](const std::string& path) { return files.count(path) > 0; };
}

// Expected paths are built with kPathSeparator, so the cases hold whichever separator the platform
// uses.
const std::string sep(1, kPathSeparator);

std::string out(const std::string& name) { return "/out" + sep + name; }

}  // namespace

TEST(OutputNaming, NumbersWhileAFileExists) {
  struct Case { const char* input; const char* ext; std::set<std::string> files; bool overwrite; std::string expected; };
  // With clip.mp4 and clip_2.mp4 taken, the answer is clip_1.mp4: numbering takes the lowest free
  // number from 1, not one past the highest. Only the last extension is replaced, so a.b.avi gives
  // a.b.mp4.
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
  // A trailing separator on the folder is not collapsed, so it ends up doubled.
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
  // The process id keeps concurrent runs apart, and remove_all clears whatever an earlier run left
  // there.
  const auto dir = std::filesystem::temp_directory_path() / ("vantoro-naming-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "clip.mp4") << "x";
  // The link's target is never created, yet clip_1.mp4 must count as taken, so the expected answer
  // is clip_2.mp4.
  std::filesystem::create_symlink(dir / "nowhere", dir / "clip_1.mp4");
  const std::string folder = dir.string();
  // No predicate is passed here, so the two entries written above decide which names are free.
  EXPECT_EQ(outputPathFor(folder, "/in/clip.mov", ".mp4", false), folder + sep + "clip_2.mp4");
  std::filesystem::remove_all(dir);
}

// In "..two" the last dot is at index 1, not at the start, so "." is the stem and ".two" is
// replaced, giving "..mp4".
TEST(OutputNaming, ANameWhoseOnlyDotStartsItHasNoExtension) {
  struct Case { const char* input; const char* ext; std::set<std::string> files; std::string expected; };
  const Case cases[] = {
      {"/videos/.hidden", ".mp4", {}, out(".hidden.mp4")},
      {"/videos/.hidden", ".mp4", {out(".hidden.mp4")}, out(".hidden_1.mp4")},
      {"/videos/.hidden.mkv", ".mp4", {}, out(".hidden.mp4")},
      {"/videos/..two", ".mp4", {}, out("..mp4")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outputPathFor("/out", c.input, c.ext, false, existing(c.files)), c.expected) << c.input;
  EXPECT_EQ(replaceExtension(".hidden", ".avi"), ".hidden.avi");
  // A dot name with no extension takes its number at the very end.
  EXPECT_EQ(firstFreeName("/out", out(".profile"), false, existing({out(".profile")})), out(".profile_1"));
}

namespace {

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

TEST(OutputNaming, NamesAreShortenedToTheFileSystemLimitAtACharacterBoundary) {
  const std::string han = "视";  // three bytes in UTF-8
  struct Case {
    std::string name;
    std::string expected;
  };
  // Worked bytes: 84 three-byte characters plus ".mp4" make 256, so a whole character goes,
  // leaving 253. Dropping 5 of 90 characters leaves 255. When the stem "a" is all there is, the
  // extension itself is cut to 253 bytes.
  const Case cases[] = {
      {repeat("a", 251) + ".mp4", repeat("a", 251) + ".mp4"},            // 255 bytes fit
      {repeat("a", 252) + ".mp4", repeat("a", 251) + ".mp4"},            // 256 do not
      {repeat(han, 84) + ".mp4", repeat(han, 83) + ".mp4"},              // 256 bytes: a whole character goes
      {repeat(han, 83) + "ab.flac", repeat(han, 83) + "a.flac"},          // 256 bytes
      {repeat(han, 90), repeat(han, 85)},                                 // no extension: 255 bytes
      {"a." + repeat("x", 300), "a." + repeat("x", 253)},                // only the extension is left to cut
  };
  for (const Case& c : cases) {
    const std::string fitted = fitFileName(c.name);
    EXPECT_EQ(fitted, c.expected) << c.name.size();
    EXPECT_LE(fitted.size(), kMaxFileNameBytes);
  }
  // The number goes in, the stem gives way.
  const std::string numbered = numberedFileName(repeat(han, 83) + ".mp4", 12);
  // 83 characters plus "_12.mp4" would be 256 bytes, so one character of the stem goes, leaving
  // 253.
  EXPECT_EQ(numbered, repeat(han, 82) + "_12.mp4");
}

TEST(OutputNaming, ANewRowsNameThatWouldBeTooLongIsShortenedAndTold) {
  const std::string han = "视";
  // The stem is 251 bytes. With ".flac" it would be 256, one over the limit.
  const std::string input = "/videos/" + repeat(han, 83) + "ab.wav";  // 255 bytes
  std::string told;
  const std::string path = outputPathFor("/out", input, ".flac", false, existing({}),
                                         [&](const std::string& wanted, const std::string& shortened) {
                                           // The callback gets file names only, not the folder.
                                           told = wanted + " -> " + shortened;
                                         });
  EXPECT_EQ(path, out(repeat(han, 83) + "a.flac"));
  EXPECT_EQ(told, repeat(han, 83) + "ab.flac -> " + repeat(han, 83) + "a.flac");
  // Numbered names stay inside the limit as well.
  const std::string numbered =
      outputPathFor("/out", input, ".flac", false, existing({out(repeat(han, 83) + "a.flac")}));
  // 83 characters plus "a_1.flac" make 257 bytes. Dropping "a" still leaves 256, so a character
  // goes too.
  EXPECT_EQ(numbered, out(repeat(han, 82) + "_1.flac"));
}

TEST(OutputNaming, ATakenNumberedNameTakesTheNextNumberOfItsBase) {
  // "_N" is this numbering's own when the base name and every lower number
  // are taken too: the name the numbering would give. A name that merely ends
  // in digits keeps them, and so does one whose base is gone.
  struct Case {
    std::string candidate;
    std::set<std::string> files;
    std::string expected;
  };
  const Case cases[] = {
      {"base_1.mp4", {"base.mp4", "base_1.mp4"}, "base_2.mp4"},
      {"base_1.mp4", {"base.mp4", "base_1.mp4", "base_2.mp4"}, "base_3.mp4"},
      {"base_3.mp4", {"base.mp4", "base_1.mp4", "base_2.mp4", "base_3.mp4"}, "base_4.mp4"},
      {"base_12.mp4", {"base.mp4", "base_12.mp4"}, "base_12_1.mp4"},  // base_1 .. base_11 are free
      {"base_1.mp4", {"base_1.mp4"}, "base_1_1.mp4"},                 // no base.mp4
      {"clip_2019.mp4", {"clip_2019.mp4"}, "clip_2019_1.mp4"},
      {"clip_2019.mp4", {"clip.mp4", "clip_2019.mp4"}, "clip_2019_1.mp4"},
      {"base_01.mp4", {"base.mp4", "base_01.mp4"}, "base_01_1.mp4"},  // never written with a leading zero
      {"base_0.mp4", {"base.mp4", "base_0.mp4"}, "base_0_1.mp4"},     // the numbering starts at 1
      {"base_.mp4", {"base.mp4", "base_.mp4"}, "base__1.mp4"},
      {"base_1", {"base", "base_1"}, "base_2"},  // no extension
      {"a.b_1.mp4", {"a.b.mp4", "a.b_1.mp4"}, "a.b_2.mp4"},
      {"base_1.mp4", {"base.mp4"}, "base_1.mp4"},  // free: kept as it is
  };
  for (const Case& c : cases) {
    std::set<std::string> files;
    for (const std::string& name : c.files) files.insert(out(name));
    // base_12 with base_1 to base_11 free is not this numbering's own name, so "_1" is appended to
    // the whole name instead.
    EXPECT_EQ(firstFreeName("/out", out(c.candidate), false, existing(files)), out(c.expected)) << c.candidate;
  }
}
