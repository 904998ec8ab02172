#pragma once
// The preview player of the program: TFFPlayer driven from the window's
// thread, its pictures painted into the screen widget (Panel6) and its events
// brought to the window's thread.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "ff_player.h"
#include "player.h"

namespace vantoro::app {

class FFPlayerAdapter : public QObject, public Player {
 public:
  explicit FFPlayerAdapter(QObject* parent = nullptr);
  ~FFPlayerAdapter() override;

  void setEvents(PlayerEvents events) override;
  bool open(const std::string& file, QWidget* screen, bool paused) override;
  void pause() override;
  void resume() override;
  void stop(bool waitForStop) override;
  void seek(int64_t ptsUs, int seekFlags, bool waitForSeekEnd) override;
  void setMute(bool mute) override;
  bool mute() const override;
  void updateScreenPosition() override;
  void detachEvents() override;

  bool isOpen() const override;
  bool paused() const override;
  std::string fileName() const override;
  int64_t duration() const override;
  QWidget* screen() const override { return m_screen; }
  engine::TRgbImage currentFrame() const override;
  QString lastErrMsg() const override;
  QString fileInfoText() const override;

  // For tests and benchmarks: the sound goes to the silent output when false.
  void setAudioOutputEnabled(bool enabled) { m_ff.SetAudioOutputEnabled(enabled); }
  // The picture the screen paints now; null when it shows its plain background.
  engine::TPicturePtr shownPicture() const { return m_picture; }
  engine::TPlaybackStats stats() const { return m_ff.Stats(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct OpenReport {
    int64_t durationUs = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int screenWidth = 0;
    int screenHeight = 0;
  };

  void attachPlayerEvents(uint64_t generation);
  engine::TScreenHandle makeScreen(uint64_t generation);
  void setScreen(QWidget* screen);
  void showPicture(engine::TPicturePtr picture);
  // States the player raised on this thread during an operation, handed on
  // once the operation has returned.
  void deliverPendingStates();
  void deliverState(engine::TPlayState state);

  engine::TFFPlayer m_ff;
  PlayerEvents m_events;
  QPointer<QWidget> m_screen;
  engine::TPicturePtr m_picture;
  // Raised by every open and stop: reports and pictures of an earlier file
  // still on their way to this thread are dropped.
  uint64_t m_generation = 0;
  bool m_quiet = false;  // a stop inside open: the window hears only of the new file
  std::vector<engine::TPlayState> m_pendingStates;
  std::optional<OpenReport> m_openReport;
};

}  // namespace vantoro::app
