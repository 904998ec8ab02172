#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it the way a
# user's machine meets it: the menu entry and the AppStream data validate, apt
# installs it with its dependencies, the installed programs run, the window
# appears under Xvfb with a file and takes the file of a second start, and apt
# removes it again. Needs root (apt); scripts/test.sh runs it after the tests.
# Usage: bash scripts/package-check.sh [build folder]
set -euo pipefail

# ---- the installed window under a virtual screen of its own
check_window() {
  local work=$1
  local title='Vantoro蓝光高清格式转换器'
  now_ms() { echo $(($(date +%s%N) / 1000000)); }
  main_windows() {  # the visible top-level windows carrying the main window's title
    local id n=0
    for id in $(xdotool search --onlyvisible --class vantoro 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$title" ] && n=$((n + 1))
    done
    echo "$n"
  }
  local started first rc second_start second_ms windows
  started=$(now_ms)
  /usr/bin/vantoro "$work/media/第一个.wav" >"$work/first.log" 2>&1 &
  first=$!
  until [ "$(main_windows)" = 1 ]; do
    kill -0 "$first" 2>/dev/null || { echo "vantoro ended before its window appeared:"; cat "$work/first.log"; return 1; }
    [ $(($(now_ms) - started)) -lt 60000 ] || { echo "no window within 60 s"; kill "$first"; return 1; }
    sleep 0.05
  done
  echo "window of the installed vantoro up after $(($(now_ms) - started)) ms"

  # A second start hands its file to that window and ends.
  second_start=$(now_ms)
  rc=0
  timeout 20 /usr/bin/vantoro "$work/media/second.wav" >"$work/second.log" 2>&1 || rc=$?
  second_ms=$(($(now_ms) - second_start))
  echo "second vantoro ended with $rc after $second_ms ms"
  [ "$rc" = 0 ] || { cat "$work/second.log"; kill "$first"; return 1; }
  [ "$second_ms" -lt 1000 ] || echo "warning: the hand-off took longer than a second"
  kill -0 "$first" 2>/dev/null || { echo "the first window ended"; return 1; }
  sleep 0.5
  windows=$(main_windows)
  [ "$windows" = 1 ] || { echo "$windows main windows after the second start"; kill "$first"; return 1; }

  kill "$first"
  wait "$first" 2>/dev/null || true
}

cd "$(dirname "$0")/.."
build=${1:-build}
seconds() { echo $(($(date +%s) - $1)); }
begin=$(date +%s)
work=$(mktemp -d)
installed_here=false
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  if $installed_here && dpkg-query -W -f='${Status}' vantoro 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vantoro >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the package
t=$(date +%s)
rm -f "$build"/vantoro_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^#define VANTORO_VERSION "\(.*\)"$/\1/p' "$build/generated/vantoro_version.h")
deb="$build/vantoro_${version}_amd64.deb"
[ -f "$deb" ] || { echo "no $deb"; ls "$build"/*.deb; exit 1; }
echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes, built in $(seconds "$t") s"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
for needed in fonts-noto-cjk qt6-translations-l10n libqt6widgets6 libavcodec libavformat libsdl2; do
  dpkg-deb -f "$deb" Depends | grep -q "$needed" || { echo "the package does not depend on $needed"; exit 1; }
done

# ---- what it holds, and the desktop files validated as shipped
t=$(date +%s)
dpkg-deb -x "$deb" "$work/root"
expected=(
  usr/bin/vantoro usr/bin/vantoro-cli usr/share/vantoro/sounds/ring001.wav
  usr/share/applications/vantoro.desktop usr/share/metainfo/org.example.vantoro.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/vantoro.svg
  usr/share/man/man1/vantoro.1.gz usr/share/man/man1/vantoro-cli.1.gz
  usr/share/man/zh_CN/man1/vantoro.1.gz usr/share/man/zh_CN/man1/vantoro-cli.1.gz
  usr/share/bash-completion/completions/vantoro-cli
)
for size in 16 22 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/vantoro.png"); done
for f in "${expected[@]}"; do [ -f "$work/root/$f" ] || { echo "the package lacks /$f"; exit 1; }; done
desktop-file-validate "$work/root/usr/share/applications/vantoro.desktop"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.example.vantoro.metainfo.xml"
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/org.example.vantoro.metainfo.xml"
echo "contents and validation: $(seconds "$t") s"

# ---- installed with apt, as a user would
t=$(date +%s)
if dpkg-query -W -f='${Status}' vantoro 2>/dev/null | grep -q "install ok installed"; then
  echo "vantoro is installed on this machine already: the installation is left alone and not checked"
  exit 0
fi
installed_here=true
(cd "$build" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$(basename "$deb")" >/dev/null)
echo "apt-get install: $(seconds "$t") s"

t=$(date +%s)
[ "$(vantoro-cli --version)" = "vantoro-cli $version" ] || { echo "vantoro-cli --version: $(vantoro-cli --version)"; exit 1; }
[ "$(vantoro --version)" = "vantoro $version" ] || { echo "vantoro --version: $(vantoro --version)"; exit 1; }
presets=$(vantoro-cli presets --json | grep -c '"number":')
vantoro-cli presets | sed -n 1,3p
echo "installed vantoro-cli lists $presets presets"
[ "$presets" -ge 178 ] || exit 1
if command -v man >/dev/null; then
  [ "$(man -w vantoro-cli)" = /usr/share/man/man1/vantoro-cli.1.gz ] || { echo "man finds no vantoro-cli page"; exit 1; }
fi

# The window, with a file, for a user of its own: settings go to the user's
# configuration folder, nothing beside the installed program.
mkdir -p "$work/home" "$work/run" "$work/media"
chmod 700 "$work/run"
cp /usr/share/vantoro/sounds/ring001.wav "$work/media/第一个.wav"
cp /usr/share/vantoro/sounds/ring001.wav "$work/media/second.wav"
# Xvfb picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
(
  export DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
  unset QT_QPA_PLATFORM
  check_window "$work"
)
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=
[ -f "$work/home/.config/Vantoro/option.ini" ] || { echo "no option.ini in the user's configuration folder"; exit 1; }
[ ! -e /usr/bin/option.ini ] || { echo "the installed program wrote /usr/bin/option.ini"; exit 1; }
echo "installed programs: $(seconds "$t") s"

# ---- and removed again
t=$(date +%s)
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vantoro >/dev/null
installed_here=false
[ ! -e /usr/bin/vantoro ] && [ ! -e /usr/share/vantoro ] || { echo "files left after removal"; exit 1; }
echo "apt-get purge: $(seconds "$t") s"
echo "package check passed in $(seconds "$begin") s"
