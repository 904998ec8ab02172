#pragma once
// Where the program finds its own files. Run from a build or from a folder of
// its own, everything lies beside the executable. Installed (<prefix>/bin next
// to <prefix>/share/vantoro), the shared files lie under share and the user's
// settings in the user's configuration folder, never in the program's folder.

#include <QString>

namespace vantoro::app {

// <prefix>/share/vantoro when `programFolder` is the bin folder of an
// installation; empty otherwise.
QString installedDataFolder(const QString& programFolder);

// "sounds/ring001.wav" beside the program when it is there, else the one of
// the installation; the path beside the program when neither exists.
QString completionSoundFile(const QString& programFolder);

// The folder of option.ini: the program's own folder, unless the program is
// installed or cannot write there; then `userConfigFolder`.
QString settingsFolder(const QString& programFolder, const QString& userConfigFolder);

}  // namespace vantoro::app
