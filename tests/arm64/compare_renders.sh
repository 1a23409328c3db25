#!/usr/bin/env bash
# The arm64 renderer under qemu-user against the x86-64 renderer on material-like input: speech-like
# and music-like stereo passages made with sox, rendered to 32-bit float with the defaults and with
# a factory program. Sample by sample the outputs must agree within one step of 32-bit float.
# Usage: compare_renders.sh X86_64_RENDERER ARM64_RENDERER EMULATOR
set -uo pipefail
x86=$(realpath "$1") # the renders run in a folder of their own
arm64=$(realpath "$2")
emulator=$3
here=$(cd "$(dirname "$0")" && pwd)
export PYTHONPATH=$here/../render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Speech-like: pink noise in the voice's band, syllables at about 4 Hz and phrases with pauses, at
# a speaking level and louder. Music-like: plucked chords from below the lowest pin to near full
# scale, so every band and the ceiling act.
sox -R -r 48000 -c 2 -n -b 16 speech.wav synth 6 pinknoise band 1200 1400 tremolo 4.3 100 tremolo 0.55 90 delay 0 0.0003 gain -n -12 \
    || fail "sox making the speech-like input"
chords=()
for chord in "A2 E3 -34" "D3 A3 -20" "F2 C4 -4" "G2 D4 -12" "C3 G3 -26"; do
    set -- $chord
    sox -R -r 44100 -c 2 -n -b 24 "chord-$1.wav" synth 1.2 pluck "$1" pluck "$2" gain -n "$3" || fail "sox making chord $1"
    chords+=("chord-$1.wav")
done
sox "${chords[@]}" music.wav || fail "sox joining the chords"

# Largest difference in steps of 32-bit float (ulps, counted across zero) between two float WAVs.
compare() {
    python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
import wavdata
a, b, what = wavdata.read(sys.argv[1]), wavdata.read(sys.argv[2]), sys.argv[3]
assert a[:4] == b[:4] and a[3], f"{what}: formats differ or are not float: {a[:4]} vs {b[:4]}"
assert len(a[4]) == len(b[4]) and a[4], f"{what}: lengths differ: {len(a[4])} vs {len(b[4])} frames"
def ordered(frames):
    # The samples' bits as integers that count float steps in order, -0 and +0 both 0.
    values = [v for frame in frames for v in frame]
    bits = struct.unpack(f"<{len(values)}i", struct.pack(f"<{len(values)}f", *values))
    return values, [-(i & 0x7FFFFFFF) if i < 0 else i for i in bits]
(x, kx), (y, ky) = ordered(a[4]), ordered(b[4])
assert all(v == v and abs(v) != float("inf") for v in x + y), f"{what}: non-finite samples"
ulps = [abs(i - j) for i, j in zip(kx, ky)]
worst = max(ulps)
print(f"{what}: {len(a[4])} frames, largest difference {worst} ulp, {max(abs(u - v) for u, v in zip(x, y)):.3g} in value, "
      f"{sum(1 for u in ulps if u)} samples differ" + (" (bit-identical)" if worst == 0 else ""))
assert worst <= 1, f"{what}: differs by {worst} ulp"
PY
}

while IFS='|' read -r name input settings; do
    # shellcheck disable=SC2086
    "$x86" --quiet "$input" -o "x86-$name.wav" --bit-depth 32f $settings || { fail "x86-64 render: $name"; continue; }
    # shellcheck disable=SC2086
    "$emulator" "$arm64" --quiet "$input" -o "arm64-$name.wav" --bit-depth 32f $settings || { fail "arm64 render: $name"; continue; }
    compare "x86-$name.wav" "arm64-$name.wav" "$name" || fail "$name: renders differ"
done <<'CASES'
speech, defaults|speech.wav|
speech, VocalLeveler|speech.wav|--program VocalLeveler --set dbInput=+3dB
music, defaults|music.wav|
music, Gate with a fast attack|music.wav|--program Gate --set dbAttack=5ms --set dbRelease=60ms
CASES

if [ "$failures" -eq 0 ]; then echo "arm64 renders: all checks passed"; else exit 1; fi
