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
