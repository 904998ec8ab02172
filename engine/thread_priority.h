#pragma once
// Operating-system priority of the calling thread.

#include <string>

#include "records.h"

namespace vantoro::engine {

// Applies priority to the calling thread; threads it starts afterwards inherit
// it. Linux: tpIdle SCHED_IDLE, tpLowest nice 19, tpLower nice 10, tpNormal
// nice 0; Windows: the matching thread priorities. A thread cannot raise its
// own priority back without privileges, so the engine calls this on fresh
// threads only. Returns empty on success, else the reason.
std::string applyThreadPriority(TThreadPriority priority);

}  // namespace vantoro::engine
