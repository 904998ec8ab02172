#pragma once
// The real desktop services; made only by the program's entry point.

#include <memory>

#include "platform.h"

namespace vantoro::app {

std::unique_ptr<Platform> makeDesktopPlatform();

}  // namespace vantoro::app
