#include "audio_output.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace vantoro::engine {

AudioOutput::~AudioOutput() {
  if (m_device) SDL_CloseAudioDevice(m_device);
}

bool AudioOutput::open() {
  if (m_device) return true;
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;  // about 21 ms a callback
  want.callback = &AudioOutput::callback;
  want.userdata = this;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (dev == 0) return false;
  if (have.format != AUDIO_S16SYS || have.channels < 1 || have.freq <= 0) {
    SDL_CloseAudioDevice(dev);
    return false;
  }
  m_device = dev;
  m_rate = have.freq;
  m_channels = have.channels;
  m_latencyUs = int64_t(2) * have.size * 1000000 / bytesPerSecond();
  return true;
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

void AudioOutput::setPaused(bool paused) {
  if (m_device) SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

// Runs on SDL's audio thread.
void AudioOutput::callback(void* self, uint8_t* stream, int len) {
  auto* out = static_cast<AudioOutput*>(self);
  std::lock_guard lock(out->m_mutex);
  if (out->m_fill)
    out->m_fill(stream, len);
  else
    std::memset(stream, 0, static_cast<size_t>(len));
}

}  // namespace vantoro::engine
