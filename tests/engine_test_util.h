#pragma once
// Shared helpers of the engine tests: a scratch folder per test and the clips.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media_fixtures.h"

namespace vantoro::enginetest {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vantoro-engine-") + (info ? info->test_suite_name() : "x") + "-" +
                       (info ? info->name() : "y");
    for (char& c : name)
      if (c == '/') c = '_';
    m_path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& path() const { return m_path; }
  // Regular files in the folder, to see that nothing was left behind.
  int fileCount() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) n += e.is_regular_file();
    return n;
  }

 private:
  std::filesystem::path m_path;
};

// The 1 s test clip (320x240, 25 fps, stereo 44100) of a test suite, made once.
inline std::string makeClipOrFail(const std::string& path, const testmedia::ClipSpec& spec = {}) {
  const std::string err = testmedia::makeClip(path, spec);
  EXPECT_EQ(err, "") << path;
  return path;
}

}  // namespace vantoro::enginetest
