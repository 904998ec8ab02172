#pragma once
// Helpers of the preview tests: a scratch folder, the clips of a suite, and a
// recorder of the player's events and pictures.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ff_player.h"
#include "media_fixtures.h"

namespace vantoro::previewtest {

// A fresh folder of its own under the system's temporary folder (safe when
// test processes run side by side), removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("vantoro-preview-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
    EXPECT_FALSE(m_path.empty()) << "no scratch folder";
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Collects what the player raises, from whichever thread raises it.
class Recorder {
 public:
  using Clock = std::chrono::steady_clock;

  void attach(engine::TFFPlayer& player, int screenWidth = 240, int screenHeight = 145) {
    player.SetOnFileOpen([this, screenWidth, screenHeight](int64_t duration, int w, int h, int& sw, int& sh) {
      std::lock_guard lock(m_mutex);
      openDuration = duration;
      frameWidth = w;
      frameHeight = h;
      inScreenWidth = sw;
      inScreenHeight = sh;
      sw = screenWidth;
      sh = screenHeight;
      ++opens;
    });
    player.SetOnPosition([this](int64_t pts) {
      std::lock_guard lock(m_mutex);
      positions.push_back(pts);
      m_cv.notify_all();
    });
    player.SetOnState([this](engine::TPlayState state) {
      std::lock_guard lock(m_mutex);
      states.push_back(state);
      m_cv.notify_all();
    });
  }

  engine::TScreenHandle screen() {
    auto screen = std::make_shared<engine::TVideoScreen>();
    screen->Paint = [this](engine::TPicturePtr picture) {
      std::lock_guard lock(m_mutex);
      ++pictureCount;
      picturePts.push_back(picture->PtsUs);
      lastPicture = std::move(picture);
      m_cv.notify_all();
    };
    return screen;
  }

  template <class Pred>
  bool waitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return pred(); });
  }
  bool waitForState(engine::TPlayState state, std::chrono::milliseconds timeout = std::chrono::milliseconds(8000)) {
    return waitFor([&] { return count(state) > 0; }, timeout);
  }
  bool waitForPictures(int n) { return waitFor([&] { return pictureCount >= n; }); }

  // Reading the fields below: take lock() unless the player is stopped.
  int count(engine::TPlayState state) const {
    int n = 0;
    for (auto s : states) n += s == state;
    return n;
  }
  std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }
  void clear() {
    std::lock_guard lock(m_mutex);
    states.clear();
    positions.clear();
    picturePts.clear();
  }

  int64_t openDuration = -1;
  int frameWidth = -1, frameHeight = -1, inScreenWidth = -1, inScreenHeight = -1;
  int opens = 0;
  std::vector<engine::TPlayState> states;
  std::vector<int64_t> positions;
  int pictureCount = 0;
  std::vector<int64_t> picturePts;  // of every picture painted, in order
  engine::TPicturePtr lastPicture;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

}  // namespace vantoro::previewtest
