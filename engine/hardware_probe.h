#pragma once
// Which hardware video encoders (NVENC, QSV, VAAPI, ...) open on this machine.
// Trying one loads drivers and may take a moment, so it is done once per
// process, on a thread of its own, and the answer is kept.

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "transcoder.h"

namespace vantoro::engine {

// May block for a while: never call on a window's thread. Tries to open each
// named encoder with a small picture (on its device, for one that needs its
// pictures there) and returns the names that opened, in the order given.
// Nothing is logged: a missing card or driver is the usual case.
std::vector<std::string> probeHardwareEncoders(const std::vector<std::string>& names, const EncoderOpenFn& open = {});

// probeHardwareEncoders for names, run once per process; every later call
// returns that first answer at once, whatever names it is given.
const std::vector<std::string>& hardwareEncodersOnThisMachine(const std::vector<std::string>& names);

// Starts hardwareEncodersOnThisMachine on a thread of its own and hands the
// answer to done, on that thread. The destructor waits for the thread.
class HardwareEncoderProbe {
 public:
  HardwareEncoderProbe(std::vector<std::string> names, std::function<void(const std::vector<std::string>&)> done);
  ~HardwareEncoderProbe();
  HardwareEncoderProbe(const HardwareEncoderProbe&) = delete;
  HardwareEncoderProbe& operator=(const HardwareEncoderProbe&) = delete;

 private:
  std::thread m_thread;
};

}  // namespace vantoro::engine
