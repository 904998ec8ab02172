#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "failure_summary.h"
#include "user_messages.h"

using namespace vantoro;

TEST(FailureSummary, ListsEachFailedFileWithItsReasonThenTheDetails) {
  const std::vector<FailedTask> failed = {
      {"/v/a.mp4", TFailureKind::DiskFull, "无法写入输出文件“/o/a.mp4”（磁盘空间已满）"},
      {"/v/b.avi", TFailureKind::Stopped, "转换已停止"},
      {"/v/c.mkv", TFailureKind::Damaged, ""},
      {"/v/d.mp4", TFailureKind::NotFound, "文件不存在"},  // says no more than the reason
  };
  EXPECT_EQ(failureSummaryText(failed),
            "有 3 个文件转换失败：\n"
            "\na.mp4：磁盘空间已满"
            "\nc.mkv：文件已损坏或不完整"
            "\nd.mp4：文件不存在"
            "\n\n详细信息："
            "\na.mp4：无法写入输出文件“/o/a.mp4”（磁盘空间已满）");
}

TEST(FailureSummary, NothingFailedNoBoxAndOneFailureReadsAsItsOwnBox) {
  EXPECT_EQ(failureSummaryText({}), "");
  const std::vector<FailedTask> stopped = {{"/v/a.mp4", TFailureKind::Stopped, "转换已停止"}};
  EXPECT_EQ(failureSummaryText(stopped), "");
  const std::vector<FailedTask> one = {{"/v/a.mp4", TFailureKind::NotMedia, "无法识别文件的格式"}};
  EXPECT_EQ(failureSummaryText(one), taskFailureText("/v/a.mp4", TFailureKind::NotMedia, "无法识别文件的格式"));
}

TEST(FailureSummary, NamesStayOneLineAndAlikeNamesShowTheirFolders) {
  const std::vector<FailedTask> failed = {
      {"/a/clip.mp4", TFailureKind::NotFound, ""},
      {"/b/clip.mp4", TFailureKind::NotFound, ""},
      // A name that would add a line of its own, and one that would show
      // "exe.mp4" while it ends in ".exe" (U+202E turns the text around).
      {"/c/x\nclip.mp4：磁盘空间已满", TFailureKind::Damaged, "bad\r\ndata"},
      {"/c/evil\u202e4pm.exe", TFailureKind::NotMedia, ""},
  };
  const std::string text = failureSummaryText(failed);
  EXPECT_NE(text.find("\n/a/clip.mp4：文件不存在\n/b/clip.mp4：文件不存在\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nx clip.mp4：磁盘空间已满：文件已损坏或不完整\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nevil4pm.exe：不是可以识别的视频或音频文件"), std::string::npos) << text;
  EXPECT_NE(text.find("：bad  data"), std::string::npos) << text;
  // Four failures, four lines between the heading and the details.
  const std::string list = text.substr(0, text.find("\n\n详细信息"));
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 5) << list;
}

TEST(FailureSummary, ALongListIsCutAndTheRestCounted) {
  std::vector<FailedTask> failed;
  for (int i = 0; i < 25; ++i) failed.push_back({"/v/f" + std::to_string(i) + ".mp4", TFailureKind::Damaged, "x"});
  const std::string text = failureSummaryText(failed);
  EXPECT_EQ(text.rfind("有 25 个文件转换失败：\n", 0), 0u);
  EXPECT_NE(text.find("\nf19.mp4：文件已损坏或不完整"), std::string::npos);
  EXPECT_EQ(text.find("f20.mp4"), std::string::npos);
  EXPECT_NE(text.find("\n……另有 5 个文件转换失败，详见日志"), std::string::npos);
}

namespace {

// Latin letters left once the names the text is about are taken out: words
// of the engine or the system that reached a box's main text.
bool latinBeyond(std::string text, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) text.erase(at, name.size());
  return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

// For every kind of failure, the boxes say the reason in Chinese; what the
// engine said (FFmpeg's and the system's English, codec names) is kept whole
// for the details only.
TEST(FailureSummary, EngineWordsStayOutOfTheMainTextForEveryKind) {
  const std::vector<std::string> engineWords = {
      "Invalid data found when processing input",
      "No such file or directory",
      "无法打开 h264 解码器（Invalid argument）",
      "Error number -138 occurred",
  };
  const std::vector<std::string> names = {"a.mp4", "b.mkv"};
  for (int k = static_cast<int>(TFailureKind::NotFound); k <= static_cast<int>(TFailureKind::Other); ++k) {
    const auto kind = static_cast<TFailureKind>(k);
    for (const std::string& words : engineWords) {
      SCOPED_TRACE(std::to_string(k) + " " + words);
      for (const bool atStart : {false, true}) {
        const std::vector<FailedTask> one = {{"/v/a.mp4", kind, words, atStart}};
        const std::vector<FailedTask> two = {{"/v/a.mp4", kind, words, atStart},
                                             {"/v/b.mkv", TFailureKind::Damaged, "moov atom not found", false}};
        for (const auto* failed : {&one, &two}) {
          const BoxText box = failureSummaryBox(*failed);
          EXPECT_FALSE(latinBeyond(box.text, names)) << box.text;
          EXPECT_NE(box.text.find(failureReason((*failed)[0])), std::string::npos) << box.text;
          EXPECT_EQ(box.text.find("详细信息"), std::string::npos) << box.text;
          EXPECT_NE(box.details.find(words), std::string::npos) << box.details;
        }
      }
      StartProblem refused;
      refused.row = 1;
      refused.rowInput = "/v/a.mp4";
      refused.path = "/o/b.mkv";
      refused.kind = kind;
      refused.detail = words;
      for (const auto what : {StartProblem::What::InputUnreadable, StartProblem::What::OutputRefused}) {
        refused.what = what;
        const std::string text = startProblemText(refused, TextFace::Window);
        EXPECT_FALSE(latinBeyond(text, {"/v/a.mp4", "/o/b.mkv"})) << text;
        EXPECT_EQ(startProblemDetails(refused), words);
      }
    }
  }
  // A file gone by the start reads so; the engine saying only that it is gone adds nothing.
  const std::vector<FailedTask> gone = {{"/v/a.mp4", TFailureKind::NotFound, "文件不存在", true}};
  EXPECT_EQ(failureSummaryBox(gone).text, "文件“a.mp4”转换失败。\n\n原因：找不到输入文件");
  EXPECT_EQ(failureSummaryBox(gone).details, "");
  EXPECT_EQ(failureReason({"/v/a.mp4", TFailureKind::PermissionDenied, "", true}), "没有访问权限");
}
