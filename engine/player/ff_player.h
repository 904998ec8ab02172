#pragma once
// TFFPlayer: the preview player. Decodes one file with the FFmpeg libraries on
// threads of its own, plays its sound through SDL2 and paints its pictures into a
// TVideoScreen sink.
//
// Threading contract
// - The operations (Open, Pause, Resume, Stop, Seek, SetMute, ...) are called from
//   one controlling thread, the UI thread, never from inside an event handler.
// - Events are plain callbacks with value arguments. OnFileOpen is raised on the
//   thread calling Open, before Open returns (the handler fills in the drawing
//   size). OnState is raised on the calling thread for the operations that change
//   the state (psPlay, psPause, psResume, psStop) and on the player's presenter
//   thread for psEnd; OnPosition is raised on the presenter thread. The window
//   layer posts them to its UI thread; a handler must not block, and must not call
//   back into the player synchronously.
// - Screen pictures reach TVideoScreen::Paint as shared, immutable snapshots.
// - Stop(true), Open and the destructor join the player's threads; blocking I/O is
//   interrupted, so they return promptly. Nothing waits for a handler.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player_types.h"

namespace vantoro::engine {

using TFileOpenEvent = std::function<void(int64_t ADuration, int AFrameWidth, int AFrameHeight, int& AScreenWidth,
                                          int& AScreenHeight)>;
using TPositionEvent = std::function<void(int64_t APTS)>;
using TStateEvent = std::function<void(TPlayState AState)>;

class PlaySession;
class AudioOutput;

class TFFPlayer {
 public:
  TFFPlayer();
  ~TFFPlayer();
  TFFPlayer(const TFFPlayer&) = delete;
  TFFPlayer& operator=(const TFFPlayer&) = delete;

  // Events; set them while nothing plays, or to detach them before closing.
  void SetOnFileOpen(TFileOpenEvent handler);
  void SetOnPosition(TPositionEvent handler);
  void SetOnState(TStateEvent handler);

  // Stops what was open, opens AFileName (UTF-8), raises OnFileOpen, then shows
  // the first picture, paused when APaused. False with LastErrMsg on failure.
  bool Open(const std::string& AFileName, TScreenHandle AScreenHandle, bool APaused);
  // Pauses; nothing when already paused or nothing is open.
  void Pause();
  // Continues a paused file; nothing otherwise.
  void Resume();
  // Ends playback and closes the file; raises psStop when a file was open.
  // Without waiting the threads are told to end and are joined at the next
  // operation (or here, when called from one of the player's own threads).
  void Stop(bool AWaitForStop);
  // Moves playback to APTS microseconds from the start, limited to the file's
  // length, and shows the picture there, also while paused. With waiting it
  // returns once that picture is shown (at most a few seconds).
  void Seek(int64_t APTS, int ASeekFlags, bool AWaitForSeekEnd);

  // Silences the sound while true; kept across opens.
  void SetMute(bool AMute);
  bool Mute() const { return m_mute->load(); }

  // Plays through the sound device when true (the default). When false, or when
  // no sound device can be opened, the sound goes to a silent output that takes
  // it at the same pace: the file plays and ends exactly as with a device.
  void SetAudioOutputEnabled(bool enabled) { m_audioOutputEnabled = enabled; }
  // Makes the sound device (SDL's default device unless set); the player opens
  // it with the first file that has sound and keeps it while that succeeds.
  using TAudioDeviceFactory = std::function<std::shared_ptr<AudioOutput>()>;
  void SetAudioDeviceFactory(TAudioDeviceFactory factory) { m_deviceFactory = std::move(factory); }

  TScreenHandle ScreenHandle() const;
  // Paints the picture now shown again (after the window moved or was covered).
  void UpdateScreenPosition();
  // Changes the size of the drawing area and paints the picture again at it.
  void SetScreenSize(int width, int height);

  bool IsOpen() const;
  bool Paused() const;
  TPlayState State() const;
  const std::string& FileName() const { return m_fileName; }
  int64_t Duration() const { return m_durationUs; }

  // The picture now shown, at the video's own frame size; empty when nothing is
  // open or the file has no picture.
  TRgbImage CurrentFrame() const;
  const std::string& LastErrMsg() const { return m_lastErrMsg; }
  TPlaybackStats Stats() const;
  // A description of the open file from the probe; empty when nothing is open.
  std::string FileInfoText() const;

 private:
  struct Events;
  void raiseState(TPlayState state);
  void reapRetired();
  void closeSession(bool raiseStop);
  std::shared_ptr<AudioOutput> audioOutputFor(const PlaySession& session);

  std::shared_ptr<Events> m_events;
  std::shared_ptr<std::atomic<bool>> m_mute;
  bool m_audioOutputEnabled = true;
  TAudioDeviceFactory m_deviceFactory;
  std::shared_ptr<AudioOutput> m_device;  // the sound device, kept across opens
  std::shared_ptr<AudioOutput> m_silent;  // where the sound goes without one
  std::unique_ptr<PlaySession> m_session;
  std::vector<std::unique_ptr<PlaySession>> m_retired;
  std::string m_fileName;
  int64_t m_durationUs = 0;
  std::string m_lastErrMsg;
  mutable std::mutex m_infoMutex;
  mutable std::string m_fileInfoText;
};

}  // namespace vantoro::engine
