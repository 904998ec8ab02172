/*
 * Builds the default output and snapshot folder paths under one product folder: a fixed path at
 * the drive root on Windows, and elsewhere under HOME, or under /tmp when HOME is unset or empty.
 */
#include "default_folders.h"

#include <cstdlib>

namespace vantoro {

namespace {

std::string productFolder() {
#ifdef _WIN32
  return "C:\\Vantoro视频软件";
#else
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/Vantoro视频软件";
#endif
}

}  // namespace

#ifdef _WIN32
std::string defaultOutputFolder() { return productFolder() + "\\输出"; }
std::string defaultSnapshotFolder() { return productFolder() + "\\快照"; }
#else
std::string defaultOutputFolder() { return productFolder() + "/输出"; }
std::string defaultSnapshotFolder() { return productFolder() + "/快照"; }
#endif

}  // namespace vantoro
