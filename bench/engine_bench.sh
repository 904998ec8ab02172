#!/usr/bin/env bash
# Compares vantoro-cli convert with the ffmpeg command line given the same
# options, on the same generated 720p input: wall time, CPU time and peak
# memory (see compare_lib.sh). Then a batch of 8 files two at a time against two
# parallel ffmpeg processes, and probing 100 files against 100 ffprobe runs.
# Needs: a built vantoro-cli (cmake --build --preset default), hyperfine,
# ffmpeg/ffprobe and /usr/bin/time. Usage: bench/engine_bench.sh [RUNS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in hyperfine ffmpeg ffprobe /usr/bin/time; do
  command -v "$tool" >/dev/null || { apt-get install -y -qq hyperfine ffmpeg time >/dev/null; break; }
done
runs=${1:-5}
seconds=${2:-10}
cli=${VANTORO_CLI:-build/cli/vantoro-cli}
work=$(mktemp -d /tmp/vantoro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/ff" "$work/batch"

ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -ac 2 \
  -c:v libx264 -preset veryfast -b:v 3M -c:a aac -b:a 128k -shortest "$work/in.mp4"

# The ffmpeg options each preset gives at its preselected advanced choices
# (as the engine applies them, mended values included).
declare -A ff_opts ff_ext
ff_opts[0]="-c:v mpeg4 -vtag XVID -b:v 816k -r 25 -c:a libmp3lame -b:a 128k -ar 44100 -ac 2"; ff_ext[0]=avi
ff_opts[202]="-c:v libx264 -preset medium -s 1280x720 -b:v 1200k -r 30000/1001 -c:a libmp3lame -b:a 192k -ar 48000 -ac 2"; ff_ext[202]=mp4
ff_opts[11]="-target pal-dvd -b:v 1200k -b:a 128k"; ff_ext[11]=mpg
ff_opts[10]="-f asf -c:v wmv2 -b:v 600k -r 25 -c:a wmav2 -b:a 128k -ar 44100 -ac 2"; ff_ext[10]=wmv
ff_opts[2900]="-vn -c:a libmp3lame -b:a 192k -ar 48000 -ac 2"; ff_ext[2900]=mp3

# shellcheck source=bench/compare_lib.sh
source bench/compare_lib.sh
results="$work/results.md"
table_header
for preset in 0 202 11 10 2900; do
  compare "preset $preset" "$work/in.mp4" "$preset"
done

# A batch of 8 files, two at a time.
for i in 1 2 3 4 5 6 7 8; do cp "$work/in.mp4" "$work/batch/in$i.mp4"; done
ours="$cli convert --preset 0 --threads 2 --out $work/out --overwrite $(echo $work/batch/in*.mp4)"
theirs="sh -c 'ls $work/batch/in*.mp4 | xargs -P 2 -I{} ffmpeg -v error -y -i {} ${ff_opts[0]} {}.avi'"
hyperfine -w 0 -r "$(( runs < 3 ? runs : 3 ))" --export-json "$work/h.json" "$ours" "$theirs" > /dev/null
read -r t_ours t_theirs < <(python3 -c "import json;r=json.load(open('$work/h.json'))['results'];print(r[0]['median'],r[1]['median'])")
python3 -c "print('| batch of 8, 2 at a time (preset 0) | %.2f | %.2f | %.2f | | | | |' % ($t_ours, $t_theirs, $t_ours/$t_theirs))" >> "$results"

# Probing 100 files.
mkdir -p "$work/probe"
for i in $(seq 1 100); do ln -s "$work/in.mp4" "$work/probe/f$i.mp4"; done
ours="$cli probe $(echo $work/probe/f*.mp4)"
theirs="sh -c 'for f in $work/probe/f*.mp4; do ffprobe -v error -show_format -show_streams \$f > /dev/null; done'"
hyperfine -w 1 -r "$runs" --export-json "$work/h.json" "$ours" "$theirs" > /dev/null
read -r t_ours t_theirs < <(python3 -c "import json;r=json.load(open('$work/h.json'))['results'];print(r[0]['median'],r[1]['median'])")
python3 -c "print('| probe 100 files | %.3f | %.3f | %.3f (%.0fx faster) | | | | |' % ($t_ours, $t_theirs, $t_ours/$t_theirs, $t_theirs/$t_ours))" >> "$results"

cat "$results"
