#pragma once
// AudioOutput: where the player's sound goes. The sound device (SDL2) is opened
// once and kept while the player lives, so that changing files never waits for
// a device to close. Without a device the sound goes to a silent output that
// takes the samples at the same pace, so a file plays, keeps its clock and ends
// exactly as it does with a device. The file now playing attaches a fill
// function; without one the output plays silence.
//
// Lock order: the output's own lock (SDL's device lock around its callback, the
// silent output's thread), then this object's mutex, then whatever the fill
// function takes. So setPaused is never called with the fill function's locks
// held.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantoro::engine {

class AudioOutput {
 public:
  using Fill = std::function<void(uint8_t* out, int len)>;

  AudioOutput() = default;
  virtual ~AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the output; false when there is none.
  virtual bool open() = 0;
  bool isOpen() const { return m_rate > 0; }

  // Signed 16-bit interleaved samples at this rate and channel count.
  int rate() const { return m_rate; }
  int channels() const { return m_channels; }
  int bytesPerSecond() const { return m_rate * m_channels * 2; }
  // How far behind the written samples the sound heard is.
  int64_t latencyUs() const { return m_latencyUs; }

  // Attaches the fill function of `owner`; detach(owner) removes it only if it
  // is still the one attached, and returns once no callback runs it.
  void attach(const void* owner, Fill fill);
  void detach(const void* owner);
  // Outputs start paused.
  virtual void setPaused(bool paused) = 0;

 protected:
  void opened(int rate, int channels, int64_t latencyUs);
  // Runs on the output's own thread: fills `len` bytes, silence when nothing is attached.
  void fill(uint8_t* out, int len);

 private:
  int m_rate = 0;
  int m_channels = 0;
  int64_t m_latencyUs = 0;
  std::mutex m_mutex;
  const void* m_owner = nullptr;
  Fill m_fill;
};

// The default sound device through SDL2; initialises SDL's sound while it lives.
class SdlAudioOutput : public AudioOutput {
 public:
  ~SdlAudioOutput() override;
  bool open() override;
  void setPaused(bool paused) override;

 private:
  // Runs on SDL's audio thread.
  static void callback(void* self, uint8_t* stream, int len);

  bool m_sdlInited = false;
  uint32_t m_device = 0;
};

// No device: a thread of its own takes a buffer of samples every period of the
// wall clock, as a device would, and drops them.
class SilentAudioOutput : public AudioOutput {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;
  static constexpr int kFramesPerBuffer = 1024;  // about 21 ms

  ~SilentAudioOutput() override;
  bool open() override;
  void setPaused(bool paused) override;

 private:
  void run();

  std::mutex m_stateMutex;
  std::condition_variable m_stateCv;
  bool m_paused = true;
  bool m_quit = false;
  std::thread m_thread;
};

}  // namespace vantoro::engine
