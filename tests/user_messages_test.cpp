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
  for (auto [kind, reason] : cases) EXPECT_EQ(reasonInChinese(kind), reason) << static_cast<int>(kind);
}

TEST(UserMessages, EveryKindSaysSomethingOfItsOwn) {
  std::set<std::string> seen;
  for (int k = static_cast<int>(TFailureKind::Stopped); k < static_cast<int>(TFailureKind::Other); ++k) {
    const std::string reason = reasonInChinese(static_cast<TFailureKind>(k));
    EXPECT_NE(reason, reasonInChinese(TFailureKind::Other)) << k;
    EXPECT_TRUE(seen.insert(reason).second) << k << " " << reason;
  }
}

TEST(UserMessages, FailureBoxNamesTheFileAndKeepsTheEngineWords) {
  // The words come from the kind: a detail that names another cause (here in
  // a file name) changes nothing.
  const std::string text =
      taskFailureText("/videos/damaged disk full.mp4", TFailureKind::NotMedia,
                      "/videos/damaged disk full.mp4: not a media file");
  EXPECT_EQ(text.rfind("文件“damaged disk full.mp4”转换失败。\n\n原因：不是可以识别的视频或音频文件", 0), 0u) << text;
  EXPECT_EQ(text.find("磁盘空间已满"), std::string::npos);
  EXPECT_NE(text.find("\n\n详细信息：/videos/damaged disk full.mp4: not a media file"), std::string::npos);
}
