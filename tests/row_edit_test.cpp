/*
 * Tests of listing a folder's files for the job list and of the rules that take or refuse a new
 * output name. Each name is checked against the text expected for it.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "naming.h"
#include "row_edit.h"

using namespace vantoro;
namespace fs = std::filesystem;

TEST(FolderListing, RegularFilesOnlyHiddenIncludedNoSubfolders) {
  // The process id in the folder's name keeps parallel test runs apart; remove_all clears what a
  // crashed earlier run left.
  const fs::path dir = fs::temp_directory_path() / ("vantoro-folder-listing-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  for (const char* name : {"a.mp4", ".hidden.avi", "noext", "视频 1.mkv"}) std::ofstream(dir / name) << "x";
  std::ofstream(dir / "sub" / "deep.mp4") << "x";
  fs::create_symlink(dir / "a.mp4", dir / "link.mp4");
  fs::create_symlink(dir / "missing", dir / "dangling.mp4");
  // A named pipe with a video extension, which the listing must leave out.
  ASSERT_EQ(mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);

  std::vector<std::string> names;
  for (const std::string& path : filesInFolder(dir.string())) {
    EXPECT_EQ(path.rfind(dir.string() + kPathSeparator, 0), 0u);
    names.push_back(fileNamePart(path));
  }
  std::sort(names.begin(), names.end());
  // A link to a file is listed; the dangling link, the pipe and anything inside sub are not.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.avi", "a.mp4", "link.mp4", "noext", "视频 1.mkv"}));
  EXPECT_TRUE(filesInFolder((dir / "nope").string()).empty());
  fs::remove_all(dir);
}

TEST(Rename, EditingTextAndRefusals) {
  EXPECT_EQ(nameForEditing("movie.mp4"), "movie");
  EXPECT_EQ(nameForEditing("a.b.mp4"), "a.b");
  EXPECT_EQ(nameForEditing("clip"), "clip");

  // The empty name and "con2" pass, while exact device names like CON or COM9.mp4 are refused
  // below.
  for (const char* ok : {"clip", "clip.avi", "电影 第1集", "a-b_c (2)", "", "con2", "comma,name"})
    EXPECT_EQ(renameRefusal(ok), "") << ok;
  for (const char* bad : {"..", ".", "../x", "a/b", "a\\b", "a:b", "a*b", "a?b", "a|b", "a<b", "a\"b", "tab\there",
                          "end.", "end ", "CON", "con.txt", "Lpt1", "COM9.mp4", "nul"})
    EXPECT_NE(renameRefusal(bad), "") << bad;
}

