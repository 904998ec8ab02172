#!/usr/bin/env bash
# The later presets (codes 40-42: H.265, AV1, VP9, H.264 by quality, FLAC,
# Opus, ALAC, AAC, stream copy) against the ffmpeg command line given the same
# options, on the same generated 720p input, in one run: wall time (hyperfine,
# median), CPU time (user + system, hyperfine's mean; steadier than wall time
# on a busy machine) and peak memory (GNU time). Then the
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
declare -A ff_opts ff_ext
ff_opts[4000]="-c:v libx265 -preset medium -x265-params log-level=error -crf 26 -pix_fmt yuv420p -tag:v hvc1 -c:a aac -b:a 160k -ac 2 $fast"; ff_ext[4000]=mp4
ff_opts[4001]="-c:v libx265 -preset medium -x265-params log-level=error -crf 26 -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2"; ff_ext[4001]=mkv
ff_opts[4002]="-c:v libsvtav1 -preset 8 -crf 35 -pix_fmt yuv420p -c:a libopus -b:a 128k -ar 48000 -ac 2"; ff_ext[4002]=mkv
ff_opts[4003]="-c:v libsvtav1 -preset 8 -crf 35 -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 $fast"; ff_ext[4003]=mp4
ff_opts[4004]="-c:v libvpx-vp9 -deadline good -cpu-used 2 -row-mt 1 -crf 33 -b:v 0 -pix_fmt yuv420p -c:a libopus -b:a 128k -ar 48000 -ac 2"; ff_ext[4004]=webm
ff_opts[4005]="-c:v libx264 -preset medium -profile:v high -crf 23 -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 $fast"; ff_ext[4005]=mp4
ff_opts[4100]="-vn -c:a flac"; ff_ext[4100]=flac
ff_opts[4101]="-vn -c:a libopus -b:a 160k -ar 48000 -ac 2"; ff_ext[4101]=opus
ff_opts[4102]="-vn -c:a alac $fast"; ff_ext[4102]=m4a
ff_opts[4103]="-vn -c:a aac -b:a 256k -ac 2 $fast"; ff_ext[4103]=m4a
ff_opts[4200]="-map 0:v -map 0:a -c copy $fast"; ff_ext[4200]=mp4
ff_opts[4201]="-map 0:v -map 0:a -c copy"; ff_ext[4201]=mkv
ff_opts[4202]="-map 0:v -map 0:a -c copy $fast"; ff_ext[4202]=mov

peak_kb() {  # peak resident memory of a command, in KiB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

# One line of the table: NAME INPUT PRESET.
compare() {
  local name=$1 input=$2 preset=$3
  local ours="$cli convert --preset $preset --threads 1 --out $work/out --overwrite $input"
  local theirs="ffmpeg -v error -y -threads 0 -i $input ${ff_opts[$preset]} $work/ff/out.${ff_ext[$preset]}"
  hyperfine -N -w 1 -r "$runs" --export-json "$work/h.json" "$ours" "$theirs" > /dev/null
  local t_ours t_theirs c_ours c_theirs m_ours m_theirs
  read -r t_ours t_theirs c_ours c_theirs < <(python3 -c "import json;r=json.load(open('$work/h.json'))['results'];print(r[0]['median'],r[1]['median'],r[0]['user']+r[0]['system'],r[1]['user']+r[1]['system'])")
  m_ours=$(peak_kb $ours)
  m_theirs=$(peak_kb $theirs)
  python3 -c "print('| $name | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f | %.2f |' % ($t_ours, $t_theirs, $t_ours/$t_theirs, $c_ours/$c_theirs, $m_ours/1024, $m_theirs/1024, $m_ours/$m_theirs))" >> "$results"
}

results="$work/results.md"
echo "| case | vantoro-cli median s | ffmpeg median s | time ratio | CPU time ratio | vantoro-cli peak MiB | ffmpeg peak MiB | memory ratio |" > "$results"
echo "| --- | --- | --- | --- | --- | --- | --- | --- |" >> "$results"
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
