#pragma once
// The preview player as the main window drives it.

#include <QString>

class QWidget;

namespace vantoro::app {

class Player {
 public:
  virtual ~Player() = default;
  virtual bool open(const QString& file, QWidget* screen, bool paused) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop(bool waitForStop) = 0;
  virtual void setMute(bool mute) = 0;
  virtual bool mute() const = 0;
  // Re-aligns the picture with its panel after the window moved.
  virtual void updateScreenPosition() = 0;
  // Position, state and frame events stop reaching the window.
  virtual void detachEvents() = 0;
};

// Stands in until the preview player exists: opens nothing, plays nothing.
class NullPlayer : public Player {
 public:
  bool open(const QString&, QWidget*, bool) override { return false; }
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
