#!/usr/bin/env bash
# What an album to a loudness target costs beside the same files rendered plain and each to the
# target on its own, in one run on one machine: TRACKS (default 10) 3-minute 48 kHz stereo 16-bit
# WAVs of pink noise under a slow tremolo, each at its own level, rendered as one batch to 24-bit
# WAV with the renderer's default number of jobs. Cases interleave round by round; wall time and
# peak memory come from GNU time, and the median of ROUNDS (default 3) rounds is printed with its
# ratio to the plain batch.
# Usage: bench/render-album.sh [path/to/vantorel-render]   (default: build/tools/vantorel-render)
set -euo pipefail
cd "$(dirname "$0")/.."
render=$(realpath "${1:-build/tools/vantorel-render}")
rounds=${ROUNDS:-3}
tracks=${TRACKS:-10}
[[ "$rounds" =~ ^[1-9][0-9]?$ && "$tracks" =~ ^[1-9][0-9]{0,2}$ ]] || { echo "ROUNDS is 1 to 99, TRACKS 1 to 999" >&2; exit 2; }
for tool in sox /usr/bin/time; do command -v "$tool" > /dev/null || { echo "$tool is missing (Debian packages sox, time)" >&2; exit 1; }; done
[[ -x "$render" ]] || { echo "no renderer at $render; build it with scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The input of bench/render-target.sh cut into tracks, each 1 dB quieter than the one before, so
# that an album gain and the files' own gains differ. Seeded: every run meets the same peaks.
for ((k = 1; k <= tracks; k++)); do
    sox -R -n -r 48000 -c 2 -b 16 "$work/track$(printf %03d "$k").wav" synth 180 pinknoise tremolo 0.3 90 gain "$((-7 - k))"
done

labels=(
    "vantorel-render track*.wav -o out/ --bit-depth 24"
    "vantorel-render track*.wav -o out/ --bit-depth 24 --target-lufs -14"
    "vantorel-render track*.wav -o out/ --bit-depth 24 --target-lufs -14 --album"
)
run_case() {
    rm -rf "$work/out"
    case $1 in
    0) "$render" --quiet "$work"/track*.wav -o "$work/out/" --bit-depth 24 ;;
    1) "$render" --quiet "$work"/track*.wav -o "$work/out/" --bit-depth 24 --target-lufs -14 ;;
    2) "$render" --quiet "$work"/track*.wav -o "$work/out/" --bit-depth 24 --target-lufs -14 --album ;;
    esac
}

for ((round = 0; round < rounds; round++)); do
    for i in "${!labels[@]}"; do
        /usr/bin/time -f '%e %M' -o "$work/time.txt" bash -c "$(declare -p render work); $(declare -f run_case); run_case $i" \
            > /dev/null 2>&1 || { echo "case failed: ${labels[$i]}" >&2; exit 1; }
        cat "$work/time.txt" >> "$work/case-$i.txt"
    done
done
# The album's own line from a last render, so the table says what the gain and the limiter did.
album_line=$("$render" "$work"/track*.wav -o "$work/out-check/" --bit-depth 24 --target-lufs -14 --album | tail -n 1)

echo "machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "renderer: $render; median of $rounds interleaved rounds"
echo "input: $tracks 3-minute 48 kHz stereo 16-bit WAVs of pink noise under a slow tremolo, each 1 dB under the last"
echo "album: $album_line"
echo "command: $0 $*"
echo
printf '| %-76s | %8s | %8s | %9s |\n' "job" "wall s" "× plain" "peak MB"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..78})" "---------:" "---------:" "----------:"
median() { sort -g | sed -n "$(((rounds + 1) / 2))p"; }
plain_wall=$(cut -d' ' -f1 "$work/case-0.txt" | median)
for i in "${!labels[@]}"; do
    wall=$(cut -d' ' -f1 "$work/case-$i.txt" | median)
    peak=$(cut -d' ' -f2 "$work/case-$i.txt" | sort -g | tail -n 1 | awk '{printf "%.1f", $1 / 1024}')
    ratio=$(awk -v a="$wall" -v b="$plain_wall" 'BEGIN { printf "%.2f", a / b }')
    printf '| %-76s | %8s | %8s | %9s |\n' "${labels[$i]}" "$wall" "$ratio" "$peak"
done
