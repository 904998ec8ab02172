#!/usr/bin/env bash
# The later presets (codes 40-42: H.265, AV1, VP9, H.264 by quality, FLAC,
# Opus, ALAC, AAC, stream copy) against the ffmpeg command line given the same
# options, on the same generated 720p input, in one run: wall time, CPU time
# and peak memory (see compare_lib.sh). Then the
# stream copy of a 1-minute 1080p file into MP4, MKV and MOV.
# Needs: a built vantoro-cli, hyperfine, ffmpeg and /usr/bin/time.
# Usage: bench/formats_bench.sh [RUNS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in hyperfine ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { apt-get install -y -qq hyperfine ffmpeg time >/dev/null; break; }
done
runs=${1:-3}
seconds=${2:-4}
cli=${VANTORO_CLI:-build/cli/vantoro-cli}
work=$(mktemp -d /tmp/vantoro-formats-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/ff"

ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -ac 2 \
  -c:v libx264 -preset veryfast -b:v 3M -c:a aac -b:a 128k -shortest "$work/in.mp4"

# The ffmpeg options each preset gives at its preselected advanced choices:
# the quality entry "画质优先（中）", the input's size, rate and sample rate.
fast="-movflags +faststart"
x265="-c:v libx265 -preset medium -x265-params log-level=error -crf 26 -pix_fmt yuv420p"
svt="-c:v libsvtav1 -preset 8 -crf 35 -pix_fmt yuv420p"
vp9="-c:v libvpx-vp9 -deadline good -cpu-used 2 -row-mt 1 -crf 33 -b:v 0 -pix_fmt yuv420p"
x264="-c:v libx264 -preset medium -profile:v high -crf 23 -pix_fmt yuv420p"
aac="-c:a aac -b:a 160k -ac 2"
opus="-c:a libopus -b:a 128k -ar 48000 -ac 2"
copy="-map 0:v -map 0:a -c copy"
declare -A ff_opts=(
  [4000]="$x265 -tag:v hvc1 $aac $fast" [4001]="$x265 $aac" [4002]="$svt $opus" [4003]="$svt $aac $fast"
  [4004]="$vp9 $opus" [4005]="$x264 $aac $fast"
  [4100]="-vn -c:a flac" [4101]="-vn -c:a libopus -b:a 160k -ar 48000 -ac 2" [4102]="-vn -c:a alac $fast"
  [4103]="-vn -c:a aac -b:a 256k -ac 2 $fast"
  [4200]="$copy $fast" [4201]="$copy" [4202]="$copy $fast"
)
declare -A ff_ext=([4000]=mp4 [4001]=mkv [4002]=mkv [4003]=mp4 [4004]=webm [4005]=mp4 [4100]=flac [4101]=opus
                   [4102]=m4a [4103]=m4a [4200]=mp4 [4201]=mkv [4202]=mov)

# shellcheck source=bench/compare_lib.sh
source bench/compare_lib.sh
results="$work/results.md"
table_header
for preset in 4000 4001 4002 4003 4004 4005 4100 4101 4102 4103 4200 4201 4202; do
  compare "preset $preset" "$work/in.mp4" "$preset"
done

# Stream copy of a 1-minute 1080p file (H.264 8 Mbit/s, AAC).
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -ac 2 \
  -c:v libx264 -preset ultrafast -b:v 8M -c:a aac -b:a 128k -shortest "$work/film.mkv"
for preset in 4200 4201 4202; do
  compare "1 min 1080p, preset $preset" "$work/film.mkv" "$preset"
done

cat "$results"
