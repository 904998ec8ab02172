/*
 * Checks the user-facing text helpers. reasonInChinese gives each failure kind its own reason, and
 * taskFailureText and reasonWithDetail build the failure box. terminalSafe escapes text before it
 * reaches a terminal. startProblemText words a start problem differently for the window and the
 * command line, and splitEngineWords moves trailing engine English into a box's details.
 */
#include <gtest/gtest.h>

#include <set>

#include "user_messages.h"

using namespace vantoro;

TEST(UserMessages, KindsBecomeChineseReasons) {
  const std::pair<TFailureKind, const char*> cases[] = {
      {TFailureKind::DiskFull, "磁盘空间已满"},
      {TFailureKind::PermissionDenied, "没有访问权限"},
      {TFailureKind::NotFound, "文件不存在"},
      {TFailureKind::EmptyFile, "文件是空的"},
      {TFailureKind::NotMedia, "不是可以识别的视频或音频文件"},
      {TFailureKind::NoAudio, "文件中没有声音，而所选格式只有音频"},
      {TFailureKind::OutputIsInput, "输出文件会覆盖输入文件"},
      {TFailureKind::Damaged, "文件已损坏或不完整"},
      {TFailureKind::Other, "转换时出错"},
  };
  // The kind is cast to int so the failure message can print it.
  for (auto [kind, reason] : cases) EXPECT_EQ(reasonInChinese(kind), reason) << static_cast<int>(kind);
}

// This relies on enum order. Every kind from Stopped up to, but not including, Other must have a
// reason different from Other's generic one and from all the others. A kind added in that range
// without its own words fails here; kinds after Other are not checked.
TEST(UserMessages, EveryKindSaysSomethingOfItsOwn) {
  std::set<std::string> seen;
  for (int k = static_cast<int>(TFailureKind::Stopped); k < static_cast<int>(TFailureKind::Other); ++k) {
    const std::string reason = reasonInChinese(static_cast<TFailureKind>(k));
    EXPECT_NE(reason, reasonInChinese(TFailureKind::Other)) << k;
    EXPECT_TRUE(seen.insert(reason).second) << k << " " << reason;
  }
}

// The box has a first line with the file's base name only (directory dropped), then a blank line
// and the reason, then a blank line and the detail.
TEST(UserMessages, FailureBoxNamesTheFileAndKeepsTheEngineWords) {
  // The words come from the kind: a detail that names another cause (here in
  // a file name) changes nothing.
  const std::string text =
      taskFailureText("/videos/damaged disk full.mp4", TFailureKind::NotMedia, "无法识别文件的格式");
  EXPECT_EQ(
      text,
      "文件“damaged disk full.mp4”转换失败。\n\n原因：不是可以识别的视频或音频文件\n\n详细信息：无法识别文件的格式");
}

TEST(UserMessages, EngineWordsThatOnlyRepeatTheReasonAreNotShownAgain) {
  // The engine's words for a file not found are those of its kind.
  EXPECT_EQ(taskFailureText("/v/gone.mp4", TFailureKind::NotFound, "文件不存在"),
            "文件“gone.mp4”转换失败。\n\n原因：文件不存在");
  // An empty detail, or one equal to the reason, gives the reason alone. Any other detail follows
  // the reason in full-width parentheses, even when it repeats the reason's words. Control
  // characters in it are escaped.
  const struct {
    const char* reason;
    const char* detail;
    const char* shown;
  } cases[] = {
      {"文件不存在", "文件不存在", "文件不存在"},
      {"文件不存在", "", "文件不存在"},
      {"磁盘空间已满", "无法写入输出文件“/o/a.mp4”（磁盘空间已满）",
       "磁盘空间已满（无法写入输出文件“/o/a.mp4”（磁盘空间已满））"},
      {"文件已损坏或不完整", "bad\x1b[2Jdata", "文件已损坏或不完整（bad\\x1b[2Jdata）"},
  };
  for (const auto& c : cases) EXPECT_EQ(reasonWithDetail(c.reason, c.detail), c.shown) << c.detail;
}

TEST(UserMessages, NamesReachATerminalEscapedAndNeverChanged) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "/视频/a b.mp4", "/视频/a b.mp4"},
      {"colour and a new line", "\x1b[31mred\n.mp4", "\\x1b[31mred\\n.mp4"},
      {"other C0 and DEL", std::string("a\tb\rc\x07\x7f") + std::string(1, '\0'), "a\\tb\\rc\\x07\\x7f\\x00"},
      {"C1 control (CSI)",
       "a\xc2\x9b"
       "2J",
       "a\\u009b2J"},
      {"direction marks", "evil\xe2\x80\xaevid.exe\xe2\x81\xa6", "evil\\u202evid.exe\\u2066"},
      {"no UTF-8", "bad\xff.mp4", "bad\\xff.mp4"},
      {"overlong slash",
       "a\xc0\xaf"
       "b",
       "a\\xc0\\xafb"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"cut short", "\xe4\xb8", "\\xe4\\xb8"},
      {"four bytes", "\xf0\x9f\x8e\xac.mkv", "\xf0\x9f\x8e\xac.mkv"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalSafe(c.text), c.shown) << c.name;
  // A text of several lines keeps them, and only them.
  EXPECT_EQ(terminalSafe("File: a\x1b.mp4\nDuration: 1\r\n", true), "File: a\\x1b.mp4\nDuration: 1\\r\n");
}

TEST(UserMessages, StartProblemsSpeakOfRowsInTheWindowAndOfFilesOnTheCommandLine) {
  using What = StartProblem::What;
  const auto problem = [](What what) {
    StartProblem p;
    p.what = what;
    p.row = 2;
    p.otherRow = 0;
    p.rowInput = "/in/b\x1b.avi";
    p.otherRowInput = "/in/a.avi";
    p.path = "/out/a.mp4";
    p.input = "/in/a.avi";
    p.detail = "refused";
    return p;
  };
  struct Case {
    What what;
    std::string window;
    std::string commandLine;
  };
  const Case cases[] = {
      {What::SameOutput,
       "第 1 行和第 3 行会写入同一个输出文件：/out/a.mp4\n请重命名其中一个，或在选项中选择“自动重命名输出文件”。",
       "“/in/a.avi”和“/in/b\\x1b.avi”会写入同一个输出文件：/out/a.mp4\n请去掉 "
       "--overwrite，让重名的输出文件自动重命名。"},
      {What::OutputOntoInput,
       "第 3 行的输出文件会覆盖输入文件：/in/a.avi\n转换没有开始，请为它换一个输出名称或输出文件夹。",
       "“/in/b\\x1b.avi”的输出文件会覆盖输入文件：/in/a.avi\n转换没有开始，请用 --out 换一个输出文件夹，或去掉 "
       "--overwrite。"},
      // The engine's words go to the box's details (see startProblemDetails).
      {What::InputUnreadable, "第 3 行的输入文件无法打开：/in/b\x1b.avi", "输入文件无法打开：/in/b\\x1b.avi\nrefused"},
      {What::OutputRefused, "第 3 行的输出文件无法使用：/out/a.mp4",
       "“/in/b\\x1b.avi”的输出文件无法使用：/out/a.mp4\nrefused"},
      {What::EngineBusy, "上一次转换还没有完全结束，请稍后再开始。", "转换无法开始（refused）"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(startProblemText(problem(c.what), TextFace::Window), c.window);
    EXPECT_EQ(startProblemText(problem(c.what), TextFace::CommandLine), c.commandLine);
  }

  // The folder: why, and whether it could not be made or not be written into.
  StartProblem folder;
  // On the command line the verb is "create" until folderExists is set, then "write". The kind's
  // reason follows in full-width parentheses unless the kind is Other. The window text here still
  // uses the create wording, with the path unescaped, and adds a hint to browse for a folder.
  folder.what = What::OutputFolder;
  folder.path = "/mnt/\x1b/out";
  folder.kind = TFailureKind::NotAFolder;
  EXPECT_EQ(startProblemText(folder, TextFace::CommandLine),
            "无法创建输出文件夹：/mnt/\\x1b/out（路径中有一部分不是文件夹）");
  folder.kind = TFailureKind::ReadOnly;
  folder.folderExists = true;
  EXPECT_EQ(startProblemText(folder, TextFace::CommandLine), "无法写入输出文件夹：/mnt/\\x1b/out（目标位置是只读的）");
  folder.kind = TFailureKind::Other;  // no reason of its own: none given
  EXPECT_EQ(startProblemText(folder, TextFace::CommandLine), "无法写入输出文件夹：/mnt/\\x1b/out");
  EXPECT_EQ(startProblemText(folder, TextFace::Window),
            "无法创建输出文件夹：/mnt/\x1b/out\n请用“浏览...”选择一个可以写入的文件夹。转换没有开始。");
}

// The system's or FFmpeg's English at the end of a message of the program's
// own goes to a box's details; Chinese words and quoted names stay.
TEST(UserMessages, EngineWordsAtTheEndOfAMessageGoToTheDetails) {
  // English after a final full-width colon, or inside final full-width parentheses, moves to
  // details without its separator. A colon or parentheses inside a quoted name, and Chinese
  // endings, stay in the text and leave the details empty.
  struct Case {
    std::string message, text, details;
  };
  const Case cases[] = {
      {"无法写入文件“/p/a.png”：Structure needs cleaning", "无法写入文件“/p/a.png”", "Structure needs cleaning"},
      {"GIF编码失败：Invalid argument", "GIF编码失败", "Invalid argument"},
      {"无法打开 h264 解码器（Invalid data found when processing input）", "无法打开 h264 解码器",
       "Invalid data found when processing input"},
      {"无法创建快照文件夹“/mnt/Photos：2024”：没有访问权限", "无法创建快照文件夹“/mnt/Photos：2024”：没有访问权限",
       ""},
      {"无法写入文件“/p/My Pictures (copy).png”：磁盘空间已满", "无法写入文件“/p/My Pictures (copy).png”：磁盘空间已满",
       ""},
      {"快照文件夹“/home/Photos”中同名的快照太多", "快照文件夹“/home/Photos”中同名的快照太多", ""},
      {"无法创建快照文件夹“/x”", "无法创建快照文件夹“/x”", ""},
  };
  for (const Case& c : cases) {
    const SplitMessage split = splitEngineWords(c.message);
    EXPECT_EQ(split.text, c.text) << c.message;
    EXPECT_EQ(split.details, c.details) << c.message;
  }
}
