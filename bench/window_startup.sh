#!/usr/bin/env bash
# Time from process start to the main window being mapped on an X display.
# Usage: xvfb-run -a bench/window_startup.sh [path/to/vantoro] [runs]
set -euo pipefail
program=${1:-build/app/vantoro}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A runtime folder of its own, so a window the user has open does not take the start over.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
cp "$program" "$work/vantoro"
for i in $(seq "$runs"); do
  rm -f "$work/option.ini"
  start=$(date +%s%N)
  HOME="$work" "$work/vantoro" >/dev/null 2>&1 &
  pid=$!
  # The main window is the top-level of class "vantoro" that is 839 wide.
  until id=$(xwininfo -root -tree 2>/dev/null | awk '/\("vantoro" "Vantoro"\)  839x/ {print $1; exit}') &&
        [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; do
    sleep 0.005
  done
  end=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "run $i: $(( (end - start) / 1000000 )) ms"
done
