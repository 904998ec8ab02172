#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libavformat-dev libavcodec-dev libavcodec-extra libavfilter-dev
  libswscale-dev libswresample-dev libavutil-dev
  libsdl2-dev libpng-dev libjpeg62-turbo-dev
  nlohmann-json3-dev libsimpleini-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth
  # Qt's own texts (buttons, file dialogs, edit menus) in Chinese.
  qt6-translations-l10n
  # A session bus of the tests' own, for the dock's progress signal.
  dbus-daemon
  # The benchmarks compare the engine with the ffmpeg command line.
  ffmpeg hyperfine time
  # The Debian package and its checks: dependencies from the linked libraries,
  # the emblem's sizes, the desktop entry, the AppStream data, the manual pages,
  # the completion, and the window found on the virtual screen.
  dpkg-dev file librsvg2-bin desktop-file-utils appstream groff-base man-db bash-completion xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
