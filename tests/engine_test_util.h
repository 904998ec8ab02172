#pragma once
// Shared helpers of the engine tests: a scratch folder per test and the clips.

#include <gtest/gtest.h>

#include <unistd.h>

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
    // CTest runs tests of one suite in parallel processes: the process id keeps
    // their folders apart (a suite's shared folder has no test name to go by).
    static int s_count = 0;
    name += "-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count);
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
inline std::string makeClipOrFail(const std::string& path, const testmedia::ClipSpec& clipSpec = {}) {
  const std::string err = testmedia::makeClip(path, clipSpec);
  EXPECT_EQ(err, "") << path;
  return path;
}

}  // namespace vantoro::enginetest

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "ff_logger.h"
#include "ffmpeg_vcl.h"

namespace vantoro::enginetest {

// Collects the end notifications of a batch, which arrive on engine threads.
class TerminateLog {
 public:
  // Declare the log before the engine: the engine's threads call into it
  // until the engine is destroyed.
  void attach(engine::TFFmpegVCL& vcl) {
    vcl.OnTerminate = [this](const TTerminateInfo& info) {
      std::lock_guard lock(m_mutex);
      m_infos.push_back(info);
      m_changed.notify_all();
    };
  }
  // Waits for the batch end (TaskIndex -1); false on timeout.
  bool waitForBatchEnd(std::chrono::seconds timeout = std::chrono::seconds(300)) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] {
      for (const auto& i : m_infos)
        if (i.TaskIndex < 0) return true;
      return false;
    });
  }
  bool waitForTasks(size_t count, std::chrono::seconds timeout = std::chrono::seconds(300)) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_infos.size() >= count; });
  }
  std::vector<TTerminateInfo> infos() {
    std::lock_guard lock(m_mutex);
    return m_infos;
  }
  // The end notification of one task; TaskIndex -2 when there is none.
  TTerminateInfo of(int task) {
    std::lock_guard lock(m_mutex);
    for (const auto& i : m_infos)
      if (i.TaskIndex == task) return i;
    TTerminateInfo none;
    none.TaskIndex = -2;
    return none;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<TTerminateInfo> m_infos;
};

// Every line the engine logs while it lives. Declare it before the engine.
class LogCapture {
 public:
  explicit LogCapture(TLogLevel ffmpegLevel = llInfo) {
    m_logger.SetFFmpegLogLevel(ffmpegLevel);
    m_logger.SetOnLog([this](uint32_t, TLogLevel, const std::string& msg) {
      std::lock_guard lock(m_mutex);
      m_lines.push_back(msg);
    });
  }
  ~LogCapture() { m_logger.SetOnLog(nullptr); }
  std::vector<std::string> lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  // The lines holding text.
  std::vector<std::string> with(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }

 private:
  engine::TFFLogger m_logger;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Adds a task converting input to output; fails the test when refused.
inline int addTask(engine::TFFmpegVCL& vcl, const std::string& input, const std::string& output,
                   TOutputOptions options) {
  TInputOptions in;
  const int index = vcl.AddTask(input, &in);
  EXPECT_GE(index, 0) << vcl.LastErrMsg();
  EXPECT_TRUE(vcl.SetOutputFile(index, output, &options)) << vcl.LastErrMsg();
  return index;
}

inline TOutputOptions mp4Options() {
  TOutputOptions o;
  o.FileExt = ".mp4";
  o.VideoCodec = "mpeg4";
  o.AudioCodec = "aac";
  o.AudioVolume = 256;
  return o;
}

// MPEG-4 pictures and MP2 sound in the container of `ext`.
inline TOutputOptions encodeInto(const char* ext) {
  TOutputOptions o;
  o.FileExt = ext;
  o.VideoCodec = "mpeg4";
  o.AudioCodec = "mp2";
  return o;
}

// Every stream copied as it is into the container of `ext`.
inline TOutputOptions copyInto(const char* ext) {
  TOutputOptions o;
  o.FileExt = ext;
  o.CopyVideo = true;
  o.CopyAudio = true;
  return o;
}

}  // namespace vantoro::enginetest
