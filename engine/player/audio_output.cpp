#include "audio_output.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>

#include "wave_sound.h"

namespace vantoro::engine {

void AudioOutput::opened(int rate, int channels, int64_t latencyUs) {
  m_rate = rate;
  m_channels = channels;
  m_latencyUs = latencyUs;
}

void AudioOutput::attach(const void* owner, Fill fill) {
  std::lock_guard lock(m_mutex);
  m_owner = owner;
  m_fill = std::move(fill);
}

void AudioOutput::detach(const void* owner) {
  Fill dropped;
  {
    std::lock_guard lock(m_mutex);
    if (m_owner != owner) return;
    m_owner = nullptr;
    dropped = std::move(m_fill);
  }
  setPaused(true);
}

void AudioOutput::fill(uint8_t* out, int len) {
  std::lock_guard lock(m_mutex);
  if (m_fill)
    m_fill(out, len);
  else
    std::memset(out, 0, static_cast<size_t>(len));
}

// ---- the sound device --------------------------------------------------------

SdlAudioOutput::~SdlAudioOutput() {
  std::lock_guard lock(sdlAudioLock());
  const QuietStandardError quiet;
  if (m_device) SDL_CloseAudioDevice(m_device);
  if (m_sdlInited) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::open() {
  if (m_device) return true;
  if (!m_sdlInited) {
    // SDL's sound brings its event subsystem, which by default takes over
    // SIGINT and SIGTERM and turns them into quit events nobody reads: the
    // program could then no longer be ended by a signal.
    std::lock_guard lock(sdlAudioLock());
    const QuietStandardError quiet;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_sdlInited = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!m_sdlInited) return false;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;  // about 21 ms a callback
  want.callback = &SdlAudioOutput::callback;
  want.userdata = this;
  SDL_AudioDeviceID dev = 0;
  {
    std::lock_guard lock(sdlAudioLock());
    const QuietStandardError quiet;
    dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (dev != 0 && (have.format != AUDIO_S16SYS || have.channels < 1 || have.freq <= 0)) {
      SDL_CloseAudioDevice(dev);
      dev = 0;
    }
  }
  if (dev == 0) return false;
  m_device = dev;
  // Two device buffers are between the samples written and the sound heard.
  opened(have.freq, have.channels, int64_t(2) * have.size * 1000000 / (int64_t(have.freq) * have.channels * 2));
  return true;
}

void SdlAudioOutput::setPaused(bool paused) {
  if (m_device) SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

// Runs on SDL's audio thread.
void SdlAudioOutput::callback(void* self, uint8_t* stream, int len) {
  static_cast<SdlAudioOutput*>(self)->fill(stream, len);
}

// ---- no device ---------------------------------------------------------------

SilentAudioOutput::~SilentAudioOutput() {
  {
    std::lock_guard lock(m_stateMutex);
    m_quit = true;
  }
  m_stateCv.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool SilentAudioOutput::open() {
  if (m_thread.joinable()) return true;
  // A buffer is heard while the next one is taken: one buffer of delay.
  opened(kRate, kChannels, int64_t(kFramesPerBuffer) * 1000000 / kRate);
  m_thread = std::thread(&SilentAudioOutput::run, this);
  return true;
}

void SilentAudioOutput::setPaused(bool paused) {
  {
    std::lock_guard lock(m_stateMutex);
    m_paused = paused;
  }
  m_stateCv.notify_all();
}

// Runs on the output's own thread.
void SilentAudioOutput::run() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(int64_t(kFramesPerBuffer) * 1000000 / kRate);
  std::vector<uint8_t> buffer(static_cast<size_t>(kFramesPerBuffer) * kChannels * 2);
  std::unique_lock lock(m_stateMutex);
  auto next = Clock::now();
  while (!m_quit) {
    if (m_paused) {
      m_stateCv.wait(lock, [&] { return m_quit || !m_paused; });
      next = Clock::now();
      continue;
    }
    lock.unlock();
    fill(buffer.data(), static_cast<int>(buffer.size()));
    lock.lock();
    next += period;
    // Far behind (the machine was busy): carry on from now rather than catch up in a burst.
    const auto now = Clock::now();
    if (next + 4 * period < now) next = now;
    m_stateCv.wait_until(lock, next, [&] { return m_quit || m_paused; });
  }
}

}  // namespace vantoro::engine
