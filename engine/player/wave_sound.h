#pragma once
// A short WAVE file played in the background on a sound device of its own
// (SDL2): the completion sound. On a machine without sound it does nothing and
// says nothing, also not on the terminal.

#include <memory>
#include <mutex>
#include <string>

namespace vantoro::engine {

class WaveSound {
 public:
  WaveSound();
  // Cuts a sound still playing short and waits for its thread.
  ~WaveSound();
  WaveSound(const WaveSound&) = delete;
  WaveSound& operator=(const WaveSound&) = delete;

  // Returns at once; the file is read and played on a thread of its own. False
  // when there is no such file; a file that is no WAVE sound or a machine
  // without a sound device play nothing.
  bool play(const std::string& file);
  // Waits until every sound started has ended (tests).
  void wait();

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// SDL's sound subsystem is started and ended under this lock, whichever thread
// does it: SDL counts its users without a lock of its own.
std::mutex& sdlAudioLock();

// While one lives, what the sound libraries write to the standard error
// stream goes nowhere: ALSA's library tells of every card it does not find,
// which means nothing to the user of a machine without sound. Only under
// sdlAudioLock(), around SDL's calls that open or close a device.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int m_saved = -1;
};

}  // namespace vantoro::engine
