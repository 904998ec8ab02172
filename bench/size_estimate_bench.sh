#!/usr/bin/env bash
# The estimated output size against the real size, for every preset, on
# generated inputs of a few kinds (960x540 unless said): talking-head-like low motion, high motion
# with noise, an older SD file, and music alone. Prints each conversion and a
# summary per preset family (median and largest error, share within ±15 %).
# The inputs stay beside the results (RESULTS-inputs/); run again with
# REESTIMATE=1 and the same RESULTS to estimate anew against the sizes measured
# before, without converting.
# Needs: a built bench_size_estimate and ffmpeg.
# Usage: bench/size_estimate_bench.sh [SECONDS] [RESULTS.tsv]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ffmpeg >/dev/null || apt-get install -y -qq ffmpeg >/dev/null
seconds=${1:-16}
results=${2:-/tmp/vantoro-size-estimate.tsv}
bench=${VANTORO_SIZE_BENCH:-build/bench/bench_size_estimate}
work=${results%.tsv}-inputs
mkdir -p "$work"
if [ "${REESTIMATE:-0}" = 1 ]; then
  cp "$results" "$work/earlier.tsv"
  "$bench" --real="$work/earlier.tsv" talking="$work/talking.mp4" motion="$work/motion.mkv" sd="$work/sd.avi" \
    music="$work/music.mp3" > "$results"
else

# Talking-head-like: a still picture, a small part of it moving, a voice-like tone.
ffmpeg -y -v error -f lavfi \
  -i "smptehdbars=size=960x540:rate=25:duration=$seconds[bg];testsrc2=size=240x300:rate=25:duration=$seconds[face];[bg][face]overlay=x=360+15*sin(t):y=150" \
  -f lavfi -i "aevalsrc=0.3*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*3*t)):sample_rate=48000:duration=$seconds" -ac 2 \
  -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$work/talking.mp4"
# High motion under grain: moving test pictures with noise changing every frame, noise for sound.
ffmpeg -y -v error -f lavfi -i "testsrc2=size=960x540:rate=30:duration=$seconds,noise=alls=12:allf=t" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=$seconds" -ac 2 \
  -c:v libx264 -preset veryfast -crf 22 -pix_fmt yuv420p -c:a libmp3lame -b:a 192k -shortest "$work/motion.mkv"
# An older SD file: MPEG-4 Part 2 and MP3 in AVI.
ffmpeg -y -v error -f lavfi -i "testsrc=size=640x480:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=$seconds" -ac 2 \
  -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 128k -shortest "$work/sd.avi"
# Music: chords over pink noise.
ffmpeg -y -v error -f lavfi \
  -i "aevalsrc=0.2*sin(2*PI*261.6*t)+0.2*sin(2*PI*329.6*t)+0.2*sin(2*PI*392*t)|0.2*sin(2*PI*261.6*t+1)+0.2*sin(2*PI*329.6*t)+0.2*sin(2*PI*493.9*t):sample_rate=44100:duration=$((seconds * 5))" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=$((seconds * 5))" \
  -filter_complex "[1]pan=stereo|c0=c0|c1=c0[n];[0][n]amix=inputs=2:normalize=0" -c:a libmp3lame -b:a 192k "$work/music.mp3"

"$bench" talking="$work/talking.mp4" motion="$work/motion.mkv" sd="$work/sd.avi" music="$work/music.mp3" \
  > "$results" 2> "$work/errors.txt" || true
if [ -s "$work/errors.txt" ]; then echo "Conversions that failed:"; cat "$work/errors.txt"; fi
fi
echo "Results: $results"

# Families of presets.
awk -F'\t' '
function family(n, q) {
  if (n == 11 || n == 12 || n == 13 || (n >= 1308 && n <= 1310) || (n >= 2110 && n <= 2112) || (n >= 2210 && n <= 2212)) return "disc (DVD, SVCD, VCD)"
  if (n >= 100 && n <= 112 || n >= 2900 && n <= 3003) return "classic audio"
  if (n == 14) return "RealVideo (encoder default)"
  if (n >= 4000 && n <= 4005) return "quality " q
  if (n == 4100 || n == 4102) return "lossless audio (FLAC, ALAC)"
  if (n == 4101 || n == 4103) return "high-quality audio (Opus, AAC)"
  if (n >= 4200) return "stream copy"
  return "classic video (by bitrate)"
}
NR > 1 && $6 > 0 {
  f = family($2 + 0, $3) " / " $1
  err = ($6 - 1) * 100; a = err < 0 ? -err : err
  n[f]++; within[f] += (a <= 15); errs[f] = errs[f] " " err
  if (a > worst[f]) worst[f] = a
}
END {
  printf "| family / input | conversions | median error | largest error | within ±15 %% |\n|---|---|---|---|---|\n"
  for (f in n) {
    split(substr(errs[f], 2), v, " "); m = n[f]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    med = (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    printf "| %s | %d | %+.0f %% | %.0f %% | %d of %d |\n", f, m, med, worst[f], within[f], m
  }
}' "$results" | sort
