#include "wave_sound.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantoro::engine {

struct WaveSound::State {
  std::mutex mutex;
  std::condition_variable changed;
  int playing = 0;
  std::atomic<bool> stop{false};
};

std::mutex& sdlAudioLock() {
  static std::mutex lock;
  return lock;
}

QuietStandardError::QuietStandardError() {
#ifndef _WIN32
  std::fflush(stderr);
  m_saved = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
#endif
}

QuietStandardError::~QuietStandardError() {
#ifndef _WIN32
  if (m_saved < 0) return;
  ::dup2(m_saved, STDERR_FILENO);
  ::close(m_saved);
#endif
}

namespace {

bool startAudio() {
  std::lock_guard lock(sdlAudioLock());
  const QuietStandardError quiet;
  // As the player does: SDL must not take over the program's signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void endAudio(SDL_AudioDeviceID device) {
  std::lock_guard lock(sdlAudioLock());
  const QuietStandardError quiet;
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Runs on the sound's own thread.
void playFile(const std::string& file, const std::atomic<bool>& stop) {
  if (!startAudio()) return;
  SDL_AudioSpec wave{};
  Uint8* samples = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.c_str(), &wave, &samples, &bytes)) return endAudio(0);
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard lock(sdlAudioLock());
    const QuietStandardError quiet;
    wave.callback = nullptr;  // the samples are queued
    device = SDL_OpenAudioDevice(nullptr, 0, &wave, nullptr, 0);
  }
  if (device != 0 && SDL_QueueAudio(device, samples, bytes) == 0) {
    SDL_PauseAudioDevice(device, 0);
    // Until the queue has been played out, and the device's own buffer after
    // it; never longer than the sound lasts and a second more.
    const int bytesPerSecond = wave.freq * wave.channels * static_cast<int>(SDL_AUDIO_BITSIZE(wave.format) / 8);
    const auto lasts = std::chrono::milliseconds(bytesPerSecond > 0 ? int64_t(bytes) * 1000 / bytesPerSecond : 0);
    const auto until = std::chrono::steady_clock::now() + lasts + std::chrono::seconds(1);
    while (!stop.load() && SDL_GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  endAudio(device);
  SDL_FreeWAV(samples);
}

}  // namespace

WaveSound::WaveSound() : m_state(std::make_shared<State>()) {}

WaveSound::~WaveSound() {
  m_state->stop = true;
  wait();
}

bool WaveSound::play(const std::string& file) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  {
    std::lock_guard lock(m_state->mutex);
    ++m_state->playing;
  }
  // Detached: the thread holds what it needs, and the destructor waits for it.
  std::thread([state = m_state, file] {
    playFile(file, state->stop);
    SDL_TLSCleanup();  // SDL's per-thread error text, which a thread not made by SDL would leave behind
    std::lock_guard lock(state->mutex);
    --state->playing;
    state->changed.notify_all();
  }).detach();
  return true;
}

void WaveSound::wait() {
  std::unique_lock lock(m_state->mutex);
  m_state->changed.wait(lock, [this] { return m_state->playing == 0; });
}

}  // namespace vantoro::engine
