#include <gtest/gtest.h>

#include "user_messages.h"

using namespace vantoro;

TEST(UserMessages, EngineWordsBecomeChineseReasons) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cannot convert \"a.mp4\": cannot write /o/a.avi: disk full", "磁盘空间已满"},
      {"/x/a.mp4: permission denied", "没有访问权限"},
      {"/x/a.mp4: no such file", "文件不存在"},
      {"/x/a.txt: not a media file (the file is empty)", "文件是空的"},
      {"/x/a.txt: not a media file", "不是可以识别的视频或音频文件"},
      {"Cannot convert \"v.mkv\": the file has no audio stream, and this output takes audio only",
       "文件中没有声音，而所选格式只有音频"},
      {"the output /o/a.mp4 is the same file as the input /o/a.mp4", "输出文件会覆盖输入文件"},
      {"something nobody expected", "转换时出错"},
  };
  for (auto [engine, reason] : cases) EXPECT_EQ(reasonInChinese(engine), reason) << engine;
}

TEST(UserMessages, FailureBoxNamesTheFileAndKeepsTheEngineWords) {
  const std::string text = taskFailureText("/videos/家庭.mp4", "cannot write /o/x.avi: disk full");
  EXPECT_NE(text.find("家庭.mp4"), std::string::npos);
  EXPECT_EQ(text.find("/videos/"), std::string::npos);
  EXPECT_NE(text.find("磁盘空间已满"), std::string::npos);
  EXPECT_NE(text.find("cannot write /o/x.avi: disk full"), std::string::npos);
}
