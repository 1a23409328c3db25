#!/usr/bin/env bash
# The renderer as a script uses it: outputs, saved settings that reproduce a render, one-line
# errors that never touch an existing output, every input type, batches, dither and clipping,
# and numbers read and printed the same under a comma locale.
set -uo pipefail
render=$1
here=$(cd "$(dirname "$0")" && pwd)
export PYTHONPATH=$here
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Checks that must hold under any locale; run once per locale in its own folder.
basic_checks() {
    local where=$1
    mkdir -p "$where" && cd "$where" || return

    # A render with tried settings, saved; loading the saved settings reproduces it byte for byte.
    "$render" --quiet --rate 44100 --program Gate --set dbInput=0.6 --set dbPin_03=0.4 -o tried.wav --save-state tried.bin --curve curve.png \
        || fail "$where: render with settings"
    [ -s tried.wav ] && [ -s curve.png ] && [ -s tried.bin ] || fail "$where: outputs missing"
    "$render" --quiet --rate 44100 --load-state tried.bin -o again.wav || fail "$where: render from saved state"
    cmp -s tried.wav again.wav || fail "$where: a saved state does not reproduce its render"
    "$render" --quiet --rate 44100 -o plain.wav || fail "$where: plain render"
    cmp -s tried.wav plain.wav && fail "$where: settings had no effect"
    [ "$(head -c 4 tried.bin)" = "VC2!" ] || fail "$where: state file does not start with the blob magic"

    # A mono 16-bit input comes back mono 16-bit when asked for; by default as 32-bit float.
    python3 - <<'PY' || fail "$where: making a mono input"
import struct, wave, math
with wave.open("mono16.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i / 10))) for i in range(22050)))
PY
    "$render" --quiet mono16.wav -o mono-out.wav --bit-depth 16 || fail "$where: mono input"
    python3 -c "import wave; w = wave.open('mono-out.wav'); assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 22050)" \
        || fail "$where: mono 16-bit input not written back as mono 16-bit"
    "$render" --quiet mono16.wav || fail "$where: default output name"
    python3 -c "import wavdata; c, r, b, f, _ = wavdata.read('mono16-vantorel.wav'); assert (c, r, b, f) == (1, 22050, 32, True)" \
        || fail "$where: default output is not a mono 32-bit float WAV beside the input"

    # Errors: one line, non-zero exit, existing output untouched.
    echo keep > keep.wav
    check_error() {
        local what=$1; shift
        out=$("$render" "$@" -o keep.wav 2>&1 >/dev/null); code=$?
        [ "$code" -ne 0 ] || fail "$where: $what: exit code 0"
        [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$where: $what: error is not one line: $out"
        [ "$(cat keep.wav)" = keep ] || fail "$where: $what: output was overwritten"
    }
    check_error "missing input" no-such-file.wav
    echo "not a wav" > bad.wav
    check_error "unreadable input" bad.wav
    check_error "unknown parameter" --set dbVolume=0.5
    check_error "value not a number" --set dbInput=loud
    check_error "comma decimal" --set dbInput=0,5
    check_error "value out of range" --set dbInput=1.5
    check_error "unknown program" --program Loudest
    check_error "unknown option" --fast
    check_error "bad state file" --load-state bad.wav
    # Crafted project files whose nesting once overflowed the parser: refused, exit code 2.
    for crafted in "$here"/../fuzz/corpus/regress-quote-in-*.bin "$here"/../fuzz/corpus/regress-self-closing-in-text.bin; do
        check_error "crafted state $(basename "$crafted")" --load-state "$crafted"
        "$render" --quiet --load-state "$crafted" -o keep.wav 2>/dev/null; code=$?
        [ "$code" -eq 2 ] || fail "$where: crafted state $(basename "$crafted"): exit code $code, not 2"
    done
    check_error "bad block size" --block 0
    check_error "rate with a comma" --rate 44100,5
    check_error "bit depth FLAC cannot hold" mono16.wav --bit-depth 32f --type flac

    # The same value means the same under every locale: the saved blob holds 0.5, and the summary
    # prints figures with a dot.
    "$render" --quiet --set dbOutput=0.5 -o half.wav --save-state half.bin || fail "$where: --set dbOutput=0.5"
    tr '\0' '\n' < half.bin | grep -q 'dbOutput="0.5"' || fail "$where: dbOutput=0.5 was not stored as 0.5"
    summary=$("$render" --rate 44100 -o summary.wav) || fail "$where: render with a summary"
    grep -Eq 'peak -?[0-9]+\.[0-9]{2} -> -?[0-9]+\.[0-9]{2} dBFS' <<<"$summary" || fail "$where: summary figures: $summary"

    "$render" --help | grep -q "usage: vantorel-render" || fail "$where: --help"
    cd "$work" || exit 1
}

LC_ALL=C.UTF-8 basic_checks c-locale
if locale -a | grep -i '^de_DE\.utf-\?8$' > /dev/null; then
    LC_ALL=de_DE.UTF-8 basic_checks de-locale
    cmp -s c-locale/half.wav de-locale/half.wav || fail "--set dbOutput=0.5 renders differently under de_DE.UTF-8"
    cmp -s c-locale/tried.bin de-locale/tried.bin || fail "saved settings differ under de_DE.UTF-8"
else
    fail "locale de_DE.UTF-8 is missing (Debian package locales-all)"
fi

# Every input type: the demo as 24-bit FLAC, AIFF, Ogg Vorbis, MP3 and Opus (the last two from
# their own encoders), with an unreadable file and a missing one in the same batch.
"$render" --quiet --rate 44100 --bit-depth 16 -o demo16.wav || fail "demo"
"$render" --quiet demo16.wav -o demo.flac --set dbEnable=0 || fail "FLAC out"
"$render" --quiet demo16.wav -o demo.aiff --set dbEnable=0 || fail "AIFF out"
"$render" --quiet demo16.wav -o demo-vorbis.ogg --set dbEnable=0 || fail "Ogg out"
have_encoders=1
for tool in lame opusenc flac; do command -v $tool >/dev/null || { fail "$tool is missing (Debian packages lame, opus-tools, flac)"; have_encoders=0; }; done
if [ "$have_encoders" -eq 1 ]; then
    lame --quiet demo16.wav demo-mp3.mp3 || fail "lame"
    opusenc --quiet demo16.wav demo-opus.opus || fail "opusenc"
    echo "not audio" > broken.flac
    inputs=(demo.flac demo.aiff demo-vorbis.ogg demo-mp3.mp3 demo-opus.opus broken.flac missing.wav)
    "$render" "${inputs[@]}" -o batch -j 2 --set dbInput=0.6 > batch.out 2> batch.err; code=$?
    [ "$code" -eq 2 ] || fail "batch with unreadable inputs: exit code $code, not 2"
    grep -q "broken.flac" batch.err && grep -q "missing.wav" batch.err || fail "batch does not name the unreadable inputs: $(cat batch.err)"
    [ "$(wc -l < batch.err)" -eq 2 ] || fail "batch errors: $(cat batch.err)"
    [ "$(wc -l < batch.out)" -eq 5 ] || fail "expected five summary lines: $(cat batch.out)"
    (cd batch && ls) | sort > batch.list
    printf '%s\n' demo-mp3.wav demo-opus.wav demo-vorbis.ogg demo.aiff demo.flac > batch.want
    cmp -s batch.list batch.want || fail "batch outputs: $(tr '\n' ' ' < batch.list)"
    grep -q "Opus" batch.out && grep -q "MP3" batch.out || fail "Opus or MP3 not named in the summary"
    # A file in a batch comes out as it does alone: its own fresh processor, the same settings.
    "$render" --quiet demo.flac -o alone.flac --set dbInput=0.6 || fail "single FLAC"
    cmp -s alone.flac batch/demo.flac || fail "a batch render differs from the same file rendered alone"
fi

# Many jobs at once into a folder that does not exist yet all race to make it; none may fail.
# Inputs of a few frames bring all sixteen to the folder at nearly the same moment.
python3 -c "import wave; w = wave.open('tiny.wav', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(bytes(128)); w.close()" \
    || fail "making a tiny input"
for i in $(seq 1 16); do cp tiny.wav "race-$i.wav"; done
for round in $(seq 1 20); do
    "$render" --quiet race-*.wav -o "race-out-$round/" -j 16 2> race.err || { fail "16 jobs into a new folder (round $round): $(head -n 1 race.err)"; break; }
done
if [ "$have_encoders" -eq 1 ]; then
    # A 24-bit FLAC render matches the float WAV render to within dither (an independent decoder).
    "$render" --quiet demo.flac -o r.wav && "$render" --quiet demo.flac -o r.flac || fail "FLAC to WAV and FLAC"
    flac --silent --decode --force -o r-decoded.wav r.flac || fail "flac cannot decode our FLAC"
    python3 - <<'PY' || fail "FLAC render does not match the WAV render within dither"
import wavdata
c1, r1, b1, f1, wav = wavdata.read("r.wav")
c2, r2, b2, f2, flac = wavdata.read("r-decoded.wav")
assert (c1, r1, b1, f1) == (2, 44100, 32, True), (c1, r1, b1, f1)
assert (c2, r2, b2, f2) == (2, 44100, 24, False), (c2, r2, b2, f2)
assert len(wav) == len(flac)
worst = max(abs(a - b) for x, y in zip(wav, flac) for a, b in zip(x, y)) * 8388608
assert worst <= 2.0, f"differs by {worst:.2f} LSB"
assert worst > 0.0, "no dither at all"
PY
fi

# One input into a folder named with a trailing slash, in the type asked for.
"$render" --quiet demo16.wav -o one-folder/ --type flac || fail "one input into a folder"
[ -s one-folder/demo16.flac ] || fail "one input into a folder: $(ls one-folder 2>&1)"

# Dither and clipping at 16 bits: bypassed, a 16-bit input stays within one LSB and is not left
# bare; at +20 dB, full-scale samples clip at the rails instead of wrapping around.
python3 - <<'PY' || fail "making a 16-bit input"
import struct, wave, math
with wave.open("sine16.wav", "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", int(20000 * math.sin(i / 30)), int(-20000 * math.sin(i / 30))) for i in range(48000)))
PY
"$render" --quiet sine16.wav --set dbEnable=0 --bit-depth 16 -o bypass16.wav || fail "bypass to 16 bits"
"$render" --quiet sine16.wav --set dbEnable=0 -o bypass32.wav || fail "bypass to float"
"$render" --quiet sine16.wav --set dbOutput=1 --bit-depth 16 -o loud16.wav || fail "loud to 16 bits"
"$render" --quiet sine16.wav --set dbOutput=1 -o loud32.wav || fail "loud to float"
python3 - <<'PY' || fail "dither or clipping"
import wavdata
_, _, _, _, src = wavdata.read("sine16.wav")
_, _, _, _, b16 = wavdata.read("bypass16.wav")
_, _, _, _, b32 = wavdata.read("bypass32.wav")
assert b32 == src, "bypassed float render changed the samples"
steps = [round((a - b) * 32768) for x, y in zip(b16, src) for a, b in zip(x, y)]
assert max(abs(s) for s in steps) <= 1, "dither larger than one LSB"
changed = sum(1 for s in steps if s) / len(steps)
assert 0.1 < changed < 0.5, f"{changed:.2f} of the samples dithered; TPDF of +-1 LSB moves about a quarter"
assert abs(sum(steps) / len(steps)) < 0.01, "dither is not centred"
_, _, _, _, l16 = wavdata.read("loud16.wav")
_, _, _, _, l32 = wavdata.read("loud32.wav")
over = 0
for x, y in zip(l16, l32):
    for a, b in zip(x, y):
        if abs(b) >= 1.0:
            over += 1
            assert a == (32767 / 32768 if b > 0 else -1.0), f"{b} became {a}"
        else:
            assert abs(a - b) * 32768 <= 1.5, f"{b} became {a}"
assert over > 0, "the loud render never reached full scale"
PY

# More than two channels: a clear error naming the count.
python3 -c "
import wave
w = wave.open('three.wav', 'wb'); w.setnchannels(3); w.setsampwidth(2); w.setframerate(8000); w.writeframes(bytes(600))"
out=$("$render" three.wav -o three-out.wav 2>&1); code=$?
[ "$code" -eq 2 ] && grep -q "3 channels" <<<"$out" && [ ! -e three-out.wav ] || fail "three channels: $out"

# Output type and bit depth that do not fit are refused before anything is written.
"$render" --quiet -o x.mp3 2>/dev/null && fail "wrote an MP3"
"$render" --quiet --type ogg --bit-depth 24 2>/dev/null && fail "Ogg with a bit depth"
"$render" --quiet --bit-depth 20 2>/dev/null && fail "20-bit"
[ -e x.mp3 ] || [ -e vantorel-demo.ogg ] && fail "a refused render wrote a file"

# The progress bar is for terminals: none when piped, drawn under a pseudo-terminal.
"$render" --rate 8000 -o piped.wav 2> piped.err > /dev/null || fail "piped render"
[ ! -s piped.err ] || fail "progress written to a pipe: $(cat piped.err)"
if command -v script > /dev/null; then
    script -qec "'$render' --rate 8000 -o tty.wav" /dev/null > tty.out
    grep -q "1/1 files" tty.out || fail "no progress bar on a terminal"
    script -qec "'$render' --quiet --rate 8000 -o tty-quiet.wav" /dev/null > tty-quiet.out
    [ ! -s tty-quiet.out ] || fail "--quiet still draws: $(cat tty-quiet.out)"
fi

if [ "$failures" -eq 0 ]; then echo "render cli: all checks passed"; else exit 1; fi
