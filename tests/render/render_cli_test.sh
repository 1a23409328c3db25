#!/usr/bin/env bash
# The renderer as a script uses it: outputs, saved settings that reproduce a render, and
# one-line errors that never touch an existing output.
set -uo pipefail
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A render with tried settings, saved; loading the saved settings reproduces it byte for byte.
"$render" --quiet --rate 44100 --program Gate --set dbInput=0.6 --set dbPin_03=0.4 -o tried.wav --save-state tried.bin --curve curve.png \
    || fail "render with settings"
[ -s tried.wav ] && [ -s curve.png ] && [ -s tried.bin ] || fail "outputs missing"
"$render" --quiet --rate 44100 --load-state tried.bin -o again.wav || fail "render from saved state"
cmp -s tried.wav again.wav || fail "a saved state does not reproduce its render"
"$render" --quiet --rate 44100 -o plain.wav || fail "plain render"
cmp -s tried.wav plain.wav && fail "settings had no effect"
[ "$(head -c 4 tried.bin)" = "VC2!" ] || fail "state file does not start with the blob magic"

# A mono 16-bit input comes back mono 16-bit.
"$render" --quiet -o demo.wav || fail "demo"
python3 - <<'PY' || fail "making a mono input"
import struct, wave, math
with wave.open("mono16.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i / 10))) for i in range(22050)))
PY
"$render" --quiet mono16.wav -o mono-out.wav || fail "mono input"
python3 -c "import wave; w = wave.open('mono-out.wav'); assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 22050)" \
    || fail "mono 16-bit input not written back as mono 16-bit"

# Errors: one line, non-zero exit, existing output untouched.
echo keep > keep.wav
check_error() {
    local what=$1; shift
    out=$("$render" "$@" -o keep.wav 2>&1 >/dev/null); code=$?
    [ "$code" -ne 0 ] || fail "$what: exit code 0"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$what: error is not one line: $out"
    [ "$(cat keep.wav)" = keep ] || fail "$what: output was overwritten"
}
check_error "missing input" no-such-file.wav
echo "not a wav" > bad.wav
check_error "unreadable input" bad.wav
check_error "unknown parameter" --set dbVolume=0.5
check_error "value not a number" --set dbInput=loud
check_error "value out of range" --set dbInput=1.5
check_error "unknown program" --program Loudest
check_error "unknown option" --fast
check_error "bad state file" --load-state bad.wav
check_error "bad block size" --block 0

"$render" --help | grep -q "usage: vantorel-render" || fail "--help"

if [ "$failures" -eq 0 ]; then echo "render cli: all checks passed"; else exit 1; fi
