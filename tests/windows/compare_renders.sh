#!/usr/bin/env bash
# The Windows renderer under Wine against the Linux renderer on the same files and settings:
# WAV, FLAC and MP3 inputs, float, 24-bit WAV, FLAC, AIFF and MP3 outputs, the meters' reports, exit
# codes of refused runs, and settings files saved on one platform loaded on the other. Run inside the
# Wine session of scripts/test-windows.sh: compare_renders.sh LINUX_RENDERER WINDOWS_RENDERER_EXE
set -uo pipefail
linux=$1
windows=$2
here=$(cd "$(dirname "$0")" && pwd)
export PYTHONPATH=$here/../render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Windows programs see this machine's root as drive Z:.
win() { wine "$windows" "$@"; }
z() { echo "Z:$work/$1"; }

# Passages from below the lowest pin to near full scale, so every band and the ceiling act.
python3 - <<'PY' || fail "making the input"
import math, random, struct, wave
random.seed(7)
levels = [-45, -28, -15, -6, -22, -2, -35, -10]
frames = []
for i in range(44100 * 4):
    g = 10 ** (levels[i * len(levels) // (44100 * 4)] / 20)
    t = i / 44100
    frames.append((g * (0.9 * math.sin(2 * math.pi * 220 * t) + 0.05 * (random.random() - 0.5)),
                   g * (0.7 * math.sin(2 * math.pi * 331 * t + 0.5) + 0.05 * (random.random() - 0.5))))
with wave.open("in.wav", "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(round(max(-1, min(1, s)) * 32767))) for f in frames for s in f))
PY
flac -s -f -o in.flac in.wav || fail "encoding the FLAC input"

settings=(--program Gate --set dbInput=0.6 --set dbPin_03=0.4 --set dbRelease=0.3)

# The largest difference between two renders of float WAVs, and whether they match within 1e-6.
compare() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys, wavdata
a, b, what = wavdata.read(sys.argv[1]), wavdata.read(sys.argv[2]), sys.argv[3]
assert a[:4] == b[:4], f"{what}: formats differ: {a[:4]} vs {b[:4]}"
assert len(a[4]) == len(b[4]), f"{what}: lengths differ"
diff = max(abs(x - y) for fa, fb in zip(a[4], b[4]) for x, y in zip(fa, fb))
print(f"{what}: {len(a[4])} frames, largest difference {diff:.3g}" + (" (bit-identical)" if diff == 0 else ""))
assert diff <= 1e-6, f"{what}: differs by {diff}"
PY
}

# Float asked for: a 16-bit input's own format would be dithered, from each output's own path.
for input in in.wav in.flac; do
    "$linux" --quiet "$input" -o "linux-${input%.*}.wav" --bit-depth 32f "${settings[@]}" || fail "Linux render of $input"
    win --quiet "$(z "$input")" -o "$(z "windows-${input%.*}.wav")" --bit-depth 32f "${settings[@]}" || fail "Windows render of $input"
    compare "linux-${input%.*}.wav" "windows-${input%.*}.wav" "$input to 32-bit float WAV" || fail "$input: renders differ"
done

# Integer outputs are dithered from the output's path from the working folder on both platforms:
# the same relative path, rendered from two folders, gives the same bytes of audio.
mkdir -p linux/out windows/out
for out in out24.wav out.flac out.aiff; do
    (cd linux && "$linux" --quiet ../in.wav -o "out/$out" --bit-depth 24 "${settings[@]}") || fail "Linux render to $out"
    (cd windows && win --quiet "$(z in.wav)" -o "out/$out" --bit-depth 24 "${settings[@]}") || fail "Windows render to $out"
done
cmp -s linux/out/out24.wav windows/out/out24.wav || fail "24-bit WAV outputs differ"
flac -s -d -f -o linux/out.flac.wav linux/out/out.flac && flac -s -d -f -o windows/out.flac.wav windows/out/out.flac \
    || fail "decoding the FLAC outputs"
cmp -s linux/out.flac.wav windows/out.flac.wav || fail "FLAC outputs decode to different audio"
[ "$(head -c 4 windows/out/out.aiff)" = "FORM" ] || fail "the Windows AIFF output is not an AIFF file"
cmp -s linux/out/out.aiff windows/out/out.aiff || fail "AIFF outputs differ"

# The meters read alike on both platforms: loudness, range, true and sample peaks, clipping.
(cd linux && "$linux" --quiet ../in.wav -o metered.wav --bit-depth 16 "${settings[@]}" --report report.json) || fail "Linux report"
(cd windows && win --quiet "$(z in.wav)" -o metered.wav --bit-depth 16 "${settings[@]}" --report report.json) || fail "Windows report"
python3 - <<'PY' || fail "the platforms' reports differ"
import json
(a,), (b,) = json.load(open("linux/report.json")), json.load(open("windows/report.json"))
keys = [k for k in a if k.endswith(("_lufs", "_lra", "_dbtp", "_dbfs", "_clipped_samples"))]
assert len(keys) >= 10, keys
# A figure the run has no use for (no loudness target) is null on both sides.
differ = {k: (a[k], b[k]) for k in keys if (a[k] is None) != (b[k] is None) or (a[k] is not None and abs(a[k] - b[k]) > 1e-6)}
assert not differ, differ
print("reports: " + ", ".join(f"{k} {a[k]}" for k in keys))
PY

# A loudness target gives the same gain and the same audio on both platforms, the limiter taking
# the peaks the gain raises (the passages near full scale) alike on both.
"$linux" --quiet in.wav -o linux/target.wav --bit-depth 32f "${settings[@]}" --target-lufs -16 --report linux/target.json \
    || fail "Linux target render"
win --quiet "$(z in.wav)" -o "$(z windows/target.wav)" --bit-depth 32f "${settings[@]}" --target-lufs -16 --report "$(z windows/target.json)" \
    || fail "Windows target render"
compare linux/target.wav windows/target.wav "a render to -16 LUFS" || fail "a render to a loudness target differs"
python3 - <<'PY' || fail "the platforms' gains to a loudness target differ"
import json
a, b = (json.load(open(f))[0] for f in ("linux/target.json", "windows/target.json"))
assert abs(a["normalise_gain_db"] - b["normalise_gain_db"]) < 0.001 and a["target_reached"] == b["target_reached"], (a, b)
assert a["limiter"] is True and a["limiter_max_reduction_db"] > 1, a
for key in ("limiter_max_reduction_db", "limiter_active_share", "output_lufs", "output_true_peak_dbtp"):
    assert abs(a[key] - b[key]) < 0.001, (key, a[key], b[key])
assert b["target_reached"] is True and b["output_true_peak_dbtp"] <= -0.9, b
print(f"target: gain {a['normalise_gain_db']:.3f} dB, reached {a['target_reached']}, limiter {a['limiter_max_reduction_db']:.2f} dB")
PY

# MP3 both ways: the Windows renderer writes what Linux's own decoder reads, and reads what the
# Linux renderer wrote as the Linux renderer does.
"$linux" --quiet in.wav -o linux/out.mp3 "${settings[@]}" || fail "Linux render to MP3"
win --quiet "$(z in.wav)" -o "$(z windows/out.mp3)" "${settings[@]}" || fail "Windows render to MP3"
mpg123 -q -w windows/out.mp3.wav windows/out.mp3 && [ "$(soxi -s windows/out.mp3.wav)" -ge 176400 ] \
    || fail "the Windows MP3 does not decode to the whole render"
"$linux" --quiet linux/out.mp3 -o linux/from-mp3.wav || fail "Linux render of an MP3"
win --quiet "$(z linux/out.mp3)" -o "$(z windows/from-mp3.wav)" || fail "Windows render of an MP3"
compare linux/from-mp3.wav windows/from-mp3.wav "an MP3 input" || fail "an MP3 input renders differently"

# Settings saved on either platform load on the other and reproduce the render.
"$linux" --quiet --rate 44100 "${settings[@]}" -o linux-demo.wav --save-state linux.bin || fail "Linux save"
win --quiet --rate 44100 "${settings[@]}" -o "$(z windows-demo.wav)" --save-state "$(z windows.bin)" || fail "Windows save"
cmp -s linux.bin windows.bin || fail "the platforms save different settings files for the same settings"
win --quiet --rate 44100 --load-state "$(z linux.bin)" -o "$(z windows-from-linux.wav)" || fail "Windows load of a Linux state"
"$linux" --quiet --rate 44100 --load-state windows.bin -o linux-from-windows.wav || fail "Linux load of a Windows state"
compare linux-demo.wav windows-from-linux.wav "Linux settings rendered on Windows" || fail "Linux settings on Windows"
compare windows-demo.wav linux-from-windows.wav "Windows settings rendered on Linux" || fail "Windows settings on Linux"

# Refused runs end with the same exit codes.
for args in "--set nosuch=1" "--bit-depth 12" "--jobs 0"; do
    # shellcheck disable=SC2086
    "$linux" --quiet in.wav -o refused.wav $args 2> /dev/null
    expected=$?
    # shellcheck disable=SC2086
    win --quiet "$(z in.wav)" -o "$(z refused.wav)" $args 2> /dev/null
    got=$?
    [ "$expected" -ne 0 ] && [ "$got" -eq "$expected" ] || fail "'$args': exit code $got on Windows, $expected on Linux"
done
win --quiet "$(z missing.wav)" -o "$(z refused.wav)" 2> /dev/null
got=$?
"$linux" --quiet missing.wav -o refused.wav 2> /dev/null
[ "$got" -eq $? ] || fail "a missing input: exit codes differ"

[ "$failures" -eq 0 ] && echo "renderer: Windows and Linux agree" || exit 1
