#!/usr/bin/env bash
# Times vantorel-render end to end next to sox on the same long file, in one run on one machine:
# a 30-minute 48 kHz stereo 16-bit WAV to 24-bit WAV, to 32-bit float WAV and to 24-bit FLAC,
# against sox compressing it (compand) to 24-bit WAV and FLAC and sox's plain WAV-to-FLAC
# transcode; the same renders to a loudness target (two passes) beside their plain ones; then peak
# memory of a 2-minute and the 30-minute render. Wall time and peak memory
# come from GNU time; each case runs ROUNDS times (default 3) and the median is printed.
# Usage: bench/render-vs-sox.sh [path/to/vantorel-render]   (default: build/tools/vantorel-render)
set -euo pipefail
cd "$(dirname "$0")/.."
render=$(realpath "${1:-build/tools/vantorel-render}")
rounds=${ROUNDS:-3}
minutes=${MINUTES:-30}
for tool in sox /usr/bin/time; do command -v "$tool" > /dev/null || { echo "$tool is missing (Debian packages sox, time)" >&2; exit 1; }; done
[[ -x "$render" ]] || { echo "no renderer at $render; build it with scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Speech-like level changes: pink noise under a slow tremolo, so both compressors have work.
sox -n -r 48000 -c 2 -b 16 "$work/long.wav" synth "$((minutes * 60))" pinknoise tremolo 0.3 90 gain -8
sox -n -r 48000 -c 2 -b 16 "$work/short.wav" synth 120 pinknoise tremolo 0.3 90 gain -8
# A compressor of the same kind: fast attack, slower release, 2:1 above -30 dB, makeup gain.
compand=(compand 0.005,0.12 6:-60,-60,-30,-30,0,-15 5 -90 0)

labels=(
    "vantorel-render long.wav -o out.wav --bit-depth 24"
    "vantorel-render long.wav -o out.wav --bit-depth 24 --loudness"
    "sox long.wav -b 24 out.wav compand ..."
    "vantorel-render long.wav -o out.wav (32-bit float)"
    "vantorel-render long.wav -o out.flac (24-bit)"
    "vantorel-render long.wav -o out.flac --loudness"
    "sox long.wav -b 24 out.flac compand ..."
    "sox long.wav -b 24 out.flac (transcode only)"
    "vantorel-render short.wav -o out.wav --bit-depth 24 (2 minutes)"
    "vantorel-render long.wav -o out.wav --bit-depth 24 --target-lufs -16"
    "vantorel-render long.wav -o out.flac --target-lufs -16"
)
# Which plain render each metered or normalised case is measured against.
declare -A plain_of=([1]=0 [5]=4 [9]=0 [10]=4)
run_case() {
    local w=$work
    case $1 in
    0) "$render" --quiet "$w/long.wav" -o "$w/v24.wav" --bit-depth 24 ;;
    1) "$render" --quiet "$w/long.wav" -o "$w/v24l.wav" --bit-depth 24 --loudness ;;
    2) sox "$w/long.wav" -b 24 "$w/s24.wav" "${compand[@]}" ;;
    3) "$render" --quiet "$w/long.wav" -o "$w/vf.wav" ;;
    4) "$render" --quiet "$w/long.wav" -o "$w/v.flac" ;;
    5) "$render" --quiet "$w/long.wav" -o "$w/vl.flac" --loudness ;;
    6) sox "$w/long.wav" -b 24 "$w/s.flac" "${compand[@]}" ;;
    7) sox "$w/long.wav" -b 24 "$w/t.flac" ;;
    8) "$render" --quiet "$w/short.wav" -o "$w/s24s.wav" --bit-depth 24 ;;
    9) "$render" --quiet "$w/long.wav" -o "$w/v24t.wav" --bit-depth 24 --target-lufs -16 ;;
    10) "$render" --quiet "$w/long.wav" -o "$w/vt.flac" --target-lufs -16 ;;
    esac
}
export -f run_case

# Rounds interleave the cases, so a machine that gets busier part-way hits them all alike.
for ((round = 0; round < rounds; round++)); do
    for i in "${!labels[@]}"; do
        /usr/bin/time -f '%e %M' -o "$work/time.txt" bash -c "$(declare -p render work compand); $(declare -f run_case); run_case $i" \
            > /dev/null 2>&1 || { echo "case failed: ${labels[$i]}" >&2; exit 1; }
        cat "$work/time.txt" >> "$work/case-$i.txt"
    done
done

echo "machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), $(nproc) CPUs, $(uname -sr)"
echo "renderer: $render; sox $(sox --version | sed 's/.*SoX v//'); median of $rounds interleaved rounds"
echo "input: ${minutes}-minute 48 kHz stereo 16-bit WAV ($(du -m "$work/long.wav" | cut -f1) MB) of pink noise under a slow tremolo"
echo "sox compressor: sox long.wav -b 24 out.wav ${compand[*]}"
echo "command: $0 $*"
echo
printf '| %-66s | %8s | %8s | %8s | %9s |\n' "job" "wall s" "× sox" "× plain" "peak MB"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..68})" "---------:" "---------:" "---------:" "----------:"
median() { sort -g | sed -n "$(((rounds + 1) / 2))p"; }
sox_wall=$(cut -d' ' -f1 "$work/case-2.txt" | median)
for i in "${!labels[@]}"; do
    wall=$(cut -d' ' -f1 "$work/case-$i.txt" | median)
    peak=$(cut -d' ' -f2 "$work/case-$i.txt" | sort -g | tail -n 1 | awk '{printf "%.1f", $1 / 1024}')
    ratio=$(awk -v a="$wall" -v b="$sox_wall" 'BEGIN { printf "%.2f", a / b }')
    plain=""
    if [[ -n ${plain_of[$i]:-} ]]; then
        plain_wall=$(cut -d' ' -f1 "$work/case-${plain_of[$i]}.txt" | median)
        plain=$(awk -v a="$wall" -v b="$plain_wall" 'BEGIN { printf "%.2f", a / b }')
    fi
    printf '| %-66s | %8s | %8s | %8s | %9s |\n' "${labels[$i]}" "$wall" "$ratio" "$plain" "$peak"
done
echo
echo "× sox: wall time over that of sox compand to 24-bit WAV in the same run."
echo "× plain: a render with the loudness meters, or to a loudness target (two passes and the meters), over the"
echo "same plain render without them, in the same run."
