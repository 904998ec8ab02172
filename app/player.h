#pragma once
// The preview player as the main window drives it.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "player_types.h"

class QWidget;

namespace vantoro::app {

// What the player reports to the window, always on the window's thread and
// never from inside one of the player's operations.
struct PlayerEvents {
  // Once per successful open, before its first state report. The drawing size
  // comes in as the screen's size; the handler may change it.
  std::function<void(int64_t durationUs, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight)>
      fileOpen;
  // During playback, the position shown, in microseconds from the start.
  std::function<void(int64_t ptsUs)> position;
  std::function<void(engine::TPlayState state)> state;
};

class Player {
 public:
  virtual ~Player() = default;
  // `file` as the system's bytes (see local_paths.h).
  virtual bool open(const std::string& file, QWidget* screen, bool paused) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop(bool waitForStop) = 0;
  virtual void setMute(bool mute) = 0;
  virtual bool mute() const = 0;
  // Re-aligns the picture with its panel after the window moved.
  virtual void updateScreenPosition() = 0;
  // Position, state and frame events stop reaching the window.
  virtual void detachEvents() = 0;

  // The defaults below are those of a player with nothing open.
  virtual void setEvents(PlayerEvents) {}
  // Positions past the end are limited by the player; nothing with nothing open.
  virtual void seek(int64_t /*ptsUs*/, int /*seekFlags*/, bool /*waitForSeekEnd*/) {}
  virtual bool isOpen() const { return false; }
  virtual bool paused() const { return false; }
  virtual std::string fileName() const { return {}; }  // the file open, empty when none
  virtual int64_t duration() const { return 0; }    // microseconds
  virtual QWidget* screen() const { return nullptr; }  // the screen given to the last open
  // The picture now shown at the video's own size; empty when nothing is open.
  virtual engine::TRgbImage currentFrame() const { return {}; }
  virtual QString lastErrMsg() const { return {}; }
  virtual QString fileInfoText() const { return {}; }  // a description of the open file
};

// Stands in where no preview player is wanted: opens nothing, plays nothing.
class NullPlayer : public Player {
 public:
  bool open(const std::string&, QWidget*, bool) override { return false; }
  void pause() override {}
  void resume() override {}
  void stop(bool) override {}
  void setMute(bool mute) override { m_mute = mute; }
  bool mute() const override { return m_mute; }
  void updateScreenPosition() override {}
  void detachEvents() override {}

 private:
  bool m_mute = false;
};

}  // namespace vantoro::app
