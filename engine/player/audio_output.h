#pragma once
// AudioOutput: the player's sound device, opened once through SDL2 and kept
// while the player lives, so that changing files never waits for a device to
// close. The file now playing attaches a fill function; without one the device
// plays silence.
//
// Lock order: SDL's device lock (held around the callback), then this object's
// mutex, then whatever the fill function takes. So setPaused is never called
// with the fill function's locks held.

#include <cstdint>
#include <functional>
#include <mutex>

namespace vantoro::engine {

class AudioOutput {
 public:
  using Fill = std::function<void(uint8_t* out, int len)>;

  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default device (SDL's audio subsystem must be initialised).
  // False when there is none.
  bool open();
  bool isOpen() const { return m_device != 0; }

  // Signed 16-bit interleaved samples at this rate and channel count.
  int rate() const { return m_rate; }
  int channels() const { return m_channels; }
  int bytesPerSecond() const { return m_rate * m_channels * 2; }
  // How far behind the written samples the sound heard is: two device buffers.
  int64_t latencyUs() const { return m_latencyUs; }

  // Attaches the fill function of `owner`; detach(owner) removes it only if it
  // is still the one attached, and returns once no callback runs it.
  void attach(const void* owner, Fill fill);
  void detach(const void* owner);
  void setPaused(bool paused);

 private:
  // Runs on SDL's audio thread.
  static void callback(void* self, uint8_t* stream, int len);

  uint32_t m_device = 0;
  int m_rate = 0;
  int m_channels = 0;
  int64_t m_latencyUs = 0;
  std::mutex m_mutex;
  const void* m_owner = nullptr;
  Fill m_fill;
};

}  // namespace vantoro::engine
