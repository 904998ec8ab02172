/*
 * Runs one PlaySession at a time for the UI thread and passes its events on to the window layer.
 * The handlers sit in a shared Events block; the session's callbacks hold only a weak reference to
 * it, so a callback that runs after the player is gone finds nothing to call. A session that
 * cannot be joined from the current thread is parked in m_retired, and most operations join those
 * first. The sound device comes from the factory once and is kept across opens, with a silent
 * output as the fallback.
 */
#include "ff_player.h"

#include "audio_output.h"
#include "av_probe.h"
#include "play_session.h"

namespace vantoro::engine {

// The handlers live apart from the player so that the session's threads can
// raise them while the UI thread replaces or detaches them.
struct TFFPlayer::Events {
  std::mutex mutex;
  TFileOpenEvent onFileOpen;
  TPositionEvent onPosition;
  TStateEvent onState;

  // Copies the handler under the lock and returns the copy, so the caller runs it without the
  // mutex held. A handler replaced meanwhile still finishes the call already started on its copy.
  template <class F>
  F get(F Events::*member) {
    std::lock_guard lock(mutex);
    return this->*member;
  }
};

TFFPlayer::TFFPlayer()
    : m_events(std::make_shared<Events>()),
      m_mute(std::make_shared<std::atomic<bool>>(false)),
      m_deviceFactory([] { return std::make_shared<SdlAudioOutput>(); }) {}

// Handlers are cleared first so the closing session's threads raise nothing while they are joined.
// The session closes without psStop, retired sessions are joined, and only then are the player's
// references to the outputs dropped.
TFFPlayer::~TFFPlayer() {
  {
    std::lock_guard lock(m_events->mutex);
    m_events->onFileOpen = nullptr;
    m_events->onPosition = nullptr;
    m_events->onState = nullptr;
  }
  closeSession(false);
  reapRetired();
  m_device.reset();
  m_silent.reset();
}

void TFFPlayer::SetOnFileOpen(TFileOpenEvent handler) {
  std::lock_guard lock(m_events->mutex);
  m_events->onFileOpen = std::move(handler);
}

void TFFPlayer::SetOnPosition(TPositionEvent handler) {
  std::lock_guard lock(m_events->mutex);
  m_events->onPosition = std::move(handler);
}

void TFFPlayer::SetOnState(TStateEvent handler) {
  std::lock_guard lock(m_events->mutex);
  m_events->onState = std::move(handler);
}

void TFFPlayer::raiseState(TPlayState state) {
  if (auto handler = m_events->get(&Events::onState)) handler(state);
}

void TFFPlayer::reapRetired() {
  for (auto& s : m_retired) s->join();
  m_retired.clear();
}

// requestAbort runs before the session is either parked or destroyed. Destroying it joins its
// threads, so this blocks until they return. Open and the destructor pass false, because Open
// raises its own new state.
void TFFPlayer::closeSession(bool raiseStop) {
  if (!m_session) return;
  std::unique_ptr<PlaySession> session = std::move(m_session);
  session->requestAbort();
  // From one of its own threads a session cannot be joined; the next operation
  // from outside joins it.
  if (session->isOwnThread())
    m_retired.push_back(std::move(session));
  else
    session.reset();
  {
    std::lock_guard lock(m_infoMutex);
    m_fileInfoText.clear();
  }
  m_fileName.clear();
  m_durationUs = 0;
  if (raiseStop) raiseState(psStop);
}

// On failure nothing is open and LastErrMsg holds the reason.
bool TFFPlayer::Open(const std::string& AFileName, TScreenHandle AScreenHandle, bool APaused) {
  reapRetired();
  closeSession(false);
  m_lastErrMsg.clear();

  std::string error;
  std::unique_ptr<PlaySession> session = PlaySession::open(AFileName, error);
  if (!session) {
    m_lastErrMsg = error;
    return false;
  }
  m_fileName = AFileName;
  m_durationUs = session->durationUs();

  // The drawing size starts at the frame size, and the OnFileOpen handler may change it through
  // its reference arguments. start replaces a width or height of zero or less with the frame's
  // own.
  int screenWidth = session->frameWidth();
  int screenHeight = session->frameHeight();
  if (auto handler = m_events->get(&Events::onFileOpen))
    handler(session->durationUs(), session->frameWidth(), session->frameHeight(), screenWidth, screenHeight);

  std::shared_ptr<AudioOutput> audio = audioOutputFor(*session);
  std::weak_ptr<Events> events = m_events;
  PlaySession::Callbacks callbacks;
  callbacks.position = [events](int64_t pts) {
    if (auto e = events.lock())
      if (auto handler = e->get(&Events::onPosition)) handler(pts);
  };
  callbacks.ended = [events] {
    if (auto e = events.lock())
      if (auto handler = e->get(&Events::onState)) handler(psEnd);
  };
  session->start(std::move(AScreenHandle), screenWidth, screenHeight, APaused, std::move(audio), m_mute,
                 std::move(callbacks));
  m_session = std::move(session);
  raiseState(APaused ? psPause : psPlay);
  return true;
}

// Returns null for a file without sound, and start then leaves the sound inactive. Example: the
// factory's device fails to open, so this file gets the silent output, and the next file with
// sound asks the factory again. Disabling output later keeps the device but returns the silent
// one.
std::shared_ptr<AudioOutput> TFFPlayer::audioOutputFor(const PlaySession& session) {
  if (!session.hasAudio()) return nullptr;
  // The device opens with the first file that has sound and stays open; while
  // none can be opened, each file with sound tries again.
  if (m_audioOutputEnabled && !m_device && m_deviceFactory) {
    std::shared_ptr<AudioOutput> device = m_deviceFactory();
    if (device && device->open()) m_device = std::move(device);
  }
  if (m_audioOutputEnabled && m_device) return m_device;
  if (!m_silent) {
    auto silent = std::make_shared<SilentAudioOutput>();
    if (silent->open()) m_silent = std::move(silent);
  }
  return m_silent;
}

void TFFPlayer::Pause() {
  reapRetired();
  if (m_session && m_session->pause()) raiseState(psPause);
}

void TFFPlayer::Resume() {
  reapRetired();
  if (m_session && m_session->resume()) raiseState(psResume);
}

void TFFPlayer::Stop(bool AWaitForStop) {
  if (!m_session) {
    reapRetired();
    return;
  }
  // Does the same work as closeSession but always parks the session, even when called from the UI
  // thread.
  if (!AWaitForStop) {
    // Tell the threads to end now; they are joined by the next operation.
    m_session->requestAbort();
    m_retired.push_back(std::move(m_session));
    {
      std::lock_guard lock(m_infoMutex);
      m_fileInfoText.clear();
    }
    m_fileName.clear();
    m_durationUs = 0;
    raiseState(psStop);
    return;
  }
  reapRetired();
  closeSession(true);
}

void TFFPlayer::Seek(int64_t APTS, int ASeekFlags, bool AWaitForSeekEnd) {
  (void)ASeekFlags;
  reapRetired();
  if (m_session) m_session->seek(APTS, AWaitForSeekEnd);
}

void TFFPlayer::SetMute(bool AMute) { m_mute->store(AMute); }

TScreenHandle TFFPlayer::ScreenHandle() const { return m_session ? m_session->screen() : nullptr; }

void TFFPlayer::UpdateScreenPosition() {
  if (m_session) m_session->repaint();
}

void TFFPlayer::SetScreenSize(int width, int height) {
  if (m_session) m_session->setArea(width, height);
}

bool TFFPlayer::IsOpen() const { return m_session != nullptr; }

bool TFFPlayer::Paused() const { return m_session && m_session->paused(); }

// An ended file reports psEnd even while paused.
TPlayState TFFPlayer::State() const {
  if (!m_session) return psStop;
  if (m_session->ended()) return psEnd;
  return m_session->paused() ? psPause : psPlay;
}

TRgbImage TFFPlayer::CurrentFrame() const { return m_session ? m_session->currentFrame() : TRgbImage{}; }

TPlaybackStats TFFPlayer::Stats() const { return m_session ? m_session->stats() : TPlaybackStats{}; }

// The text is cached under m_infoMutex until closeSession clears it, so a failed probe's message
// is also kept and not retried for this file.
std::string TFFPlayer::FileInfoText() const {
  if (!m_session) return {};
  std::lock_guard lock(m_infoMutex);
  // Probed on first use, so that opening shows the first picture sooner.
  if (m_fileInfoText.empty()) {
    TAVProbe probe;
    m_fileInfoText = probe.LoadFile(m_fileName) ? probe.FileInfoText()
                                                : "无法读取文件“" + m_fileName + "”的信息：" + probe.LastErrMsg();
  }
  return m_fileInfoText;
}

}  // namespace vantoro::engine
