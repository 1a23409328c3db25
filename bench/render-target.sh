#!/usr/bin/env bash
# What a loudness target costs beside a plain render of the same file, in one run on one machine:
# a 30-minute 48 kHz stereo 16-bit WAV to 24-bit WAV, plain, to -16 LUFS (the limiter on, with no
# peak to take) and to -10 LUFS (the limiter taking 6 dB, acting all the time: its dearest case),
# and the same to FLAC. Cases interleave round by round; wall time, CPU time (user + system, all
# threads) and peak memory come from GNU time, and the median of ROUNDS (default 3) rounds is
# printed with its ratio to the plain render: a target's threads can hide its cost in wall time on
# an idle machine with cores to spare, never in CPU time.
# Usage: bench/render-target.sh [path/to/vantorel-render]   (default: build/tools/vantorel-render)
set -euo pipefail
cd "$(dirname "$0")/.."
render=$(realpath "${1:-build/tools/vantorel-render}")
rounds=${ROUNDS:-3}
minutes=${MINUTES:-30}
[[ "$rounds" =~ ^[1-9][0-9]?$ && "$minutes" =~ ^[1-9][0-9]{0,2}$ ]] || { echo "ROUNDS is 1 to 99, MINUTES 1 to 999" >&2; exit 2; }
for tool in sox /usr/bin/time; do command -v "$tool" > /dev/null || { echo "$tool is missing (Debian packages sox, time)" >&2; exit 1; }; done
[[ -x "$render" ]] || { echo "no renderer at $render; build it with scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Speech-like level changes: pink noise under a slow tremolo (the input of bench/render-vs-sox.sh),
# seeded, so that every run meets the same peaks.
sox -R -n -r 48000 -c 2 -b 16 "$work/long.wav" synth "$((minutes * 60))" pinknoise tremolo 0.3 90 gain -8

labels=(
    "vantorel-render long.wav -o out.wav --bit-depth 24"
    "vantorel-render long.wav -o out.wav --bit-depth 24 --target-lufs -16"
    "vantorel-render long.wav -o out.wav --bit-depth 24 --target-lufs -10"
    "vantorel-render long.wav -o out.flac --bit-depth 24"
    "vantorel-render long.wav -o out.flac --bit-depth 24 --target-lufs -16"
    "vantorel-render long.wav -o out.flac --bit-depth 24 --target-lufs -10"
)
plain_of=(0 0 0 3 3 3)
run_case() {
    case $1 in
    0) "$render" --quiet "$work/long.wav" -o "$work/p.wav" --bit-depth 24 ;;
    1) "$render" --quiet "$work/long.wav" -o "$work/t16.wav" --bit-depth 24 --target-lufs -16 ;;
    2) "$render" --quiet "$work/long.wav" -o "$work/t10.wav" --bit-depth 24 --target-lufs -10 ;;
    3) "$render" --quiet "$work/long.wav" -o "$work/p.flac" --bit-depth 24 ;;
    4) "$render" --quiet "$work/long.wav" -o "$work/t16.flac" --bit-depth 24 --target-lufs -16 ;;
    5) "$render" --quiet "$work/long.wav" -o "$work/t10.flac" --bit-depth 24 --target-lufs -10 ;;
    esac
}

# Rounds interleave the cases, so a machine that gets busier part-way hits them all alike.
for ((round = 0; round < rounds; round++)); do
    for i in "${!labels[@]}"; do
        /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" bash -c "$(declare -p render work); $(declare -f run_case); run_case $i" \
            > /dev/null 2>&1 || { echo "case failed: ${labels[$i]}" >&2; exit 1; }
        cat "$work/time.txt" >> "$work/case-$i.txt"
    done
done
# What the limiter did on the last round, so the table says which rows it worked in.
limiter_of() { "$render" "$work/long.wav" -o "$work/check.wav" --bit-depth 24 --target-lufs "$1" | grep -o 'limiter: [^;]*'; }

echo "machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs, $(uname -sr), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "renderer: $render; median of $rounds interleaved rounds"
echo "input: ${minutes}-minute 48 kHz stereo 16-bit WAV of pink noise under a slow tremolo"
echo "-16 LUFS: $(limiter_of -16); -10 LUFS: $(limiter_of -10)"
echo "command: $0 $*"
echo
printf '| %-66s | %8s | %8s | %8s | %8s | %9s |\n' "job" "wall s" "× plain" "CPU s" "× plain" "peak MB"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..68})" "---------:" "---------:" "---------:" "---------:" "----------:"
median() { sort -g | sed -n "$(((rounds + 1) / 2))p"; }
for i in "${!labels[@]}"; do
    wall=$(cut -d' ' -f1 "$work/case-$i.txt" | median)
    peak=$(cut -d' ' -f2 "$work/case-$i.txt" | sort -g | tail -n 1 | awk '{printf "%.1f", $1 / 1024}')
    plain_wall=$(cut -d' ' -f1 "$work/case-${plain_of[$i]}.txt" | median)
    ratio=$(awk -v a="$wall" -v b="$plain_wall" 'BEGIN { printf "%.2f", a / b }')
    cpu_of() { awk '{ printf "%.2f\n", $3 + $4 }' "$work/case-$1.txt" | median; }
    cpu=$(cpu_of "$i")
    cpu_ratio=$(awk -v a="$cpu" -v b="$(cpu_of "${plain_of[$i]}")" 'BEGIN { printf "%.2f", a / b }')
    printf '| %-66s | %8s | %8s | %8s | %8s | %9s |\n' "${labels[$i]}" "$wall" "$ratio" "$cpu" "$cpu_ratio" "$peak"
done
