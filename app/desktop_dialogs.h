#pragma once
// The real dialogs; made only by the program's entry point.

#include <memory>

#include "dialogs.h"

namespace vantoro::app {

std::unique_ptr<Dialogs> makeDesktopDialogs();

}  // namespace vantoro::app
