#!/usr/bin/env bash
# The renderer as a script uses it: outputs, saved settings that reproduce a render, one-line
# errors that never touch an existing output, every input type, batches, dither and clipping,
# and numbers read and printed the same under a comma locale.
#
# RENDER_EMULATOR (e.g. qemu-aarch64) runs a renderer built for another machine, and RENDER_CC
# then builds the fault shim for that machine.
set -uo pipefail
render=$(realpath "$1") # the checks run in a folder of their own
here=$(cd "$(dirname "$0")" && pwd)
export PYTHONPATH=$here
work=$(mktemp -d)
emulated=$(mktemp -d)
trap 'rm -rf "$work" "$emulated"' EXIT
# The variable the shim goes in: under an emulator it must reach the emulated program alone, not
# the shell or the emulator, which are programs of this machine.
preload_var=LD_PRELOAD
if [ -n "${RENDER_EMULATOR:-}" ]; then
    # Every case runs "$render" as a program: a wrapper starts it under the emulator, in place of itself.
    printf '#!/bin/sh\nexec %s ${VANTOREL_TARGET_PRELOAD:+-E LD_PRELOAD="$VANTOREL_TARGET_PRELOAD"} %q "$@"\n' \
        "$RENDER_EMULATOR" "$render" > "$emulated/vantorel-render"
    chmod +x "$emulated/vantorel-render"
    render=$emulated/vantorel-render
    preload_var=VANTOREL_TARGET_PRELOAD
fi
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

    # A mono 16-bit input comes back mono 16-bit when asked for, and by default too (dithered).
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
    python3 -c "import wavdata; c, r, b, f, _ = wavdata.read('mono16-vantorel.wav'); assert (c, r, b, f) == (1, 22050, 16, False)" \
        || fail "$where: default output is not a mono 16-bit WAV beside the input"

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
    check_error "comma decimal in a unit" --set dbOutput=+1,5dB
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
    "$render" --show-settings --set dbOutput=+1.5dB | grep -Eq '^dbOutput +0\.538 +\+1\.52 dB' || fail "$where: --set dbOutput=+1.5dB"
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

# The window's picture at a display scale between whole numbers; a scale outside 1 to 4 is refused.
"$render" --quiet -o scaled.wav --editor-png scaled.png --editor-scale 1.25 || fail "--editor-scale 1.25"
size=$(python3 -c "import struct,sys; d=open('scaled.png','rb').read(24); print(*struct.unpack('>II', d[16:24]))")
[ "$size" = "640 800" ] || fail "--editor-scale 1.25 drew $size, not 640 800"
for scale in 0.5 4.5 nan x; do
    "$render" --quiet -o refused.wav --editor-png refused.png --editor-scale "$scale" 2> /dev/null; code=$?
    [ "$code" -eq 2 ] && [ ! -e refused.png ] || fail "--editor-scale $scale: exit code $code"
done

# Every input type: the demo as 24-bit FLAC, AIFF, Ogg Vorbis, MP3 and Opus (the last two from
# their own encoders), with an unreadable file and a missing one in the same batch.
"$render" --quiet --rate 44100 --bit-depth 16 -o demo16.wav || fail "demo"
"$render" --quiet demo16.wav -o demo.flac --set dbEnable=0 --bit-depth 24 || fail "FLAC out"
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
    printf '%s\n' demo-mp3.mp3 demo-opus.opus demo-vorbis.ogg demo.aiff demo.flac > batch.want
    cmp -s batch.list batch.want || fail "batch outputs: $(tr '\n' ' ' < batch.list)"
    grep -q "Opus" batch.out && grep -q "MP3" batch.out || fail "Opus or MP3 not named in the summary"
    # A file in a batch comes out as it does alone: its own fresh processor, the same settings.
    # The dither is seeded from the output's path, so it is rendered alone to the same path.
    mv batch/demo.flac batch-demo.flac
    "$render" --quiet demo.flac -o batch/demo.flac --set dbInput=0.6 || fail "single FLAC"
    cmp -s batch-demo.flac batch/demo.flac || fail "a batch render differs from the same file rendered alone"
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
    "$render" --quiet demo.flac -o r.wav --bit-depth 32f && "$render" --quiet demo.flac -o r.flac || fail "FLAC to WAV and FLAC"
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
"$render" --quiet sine16.wav --set dbEnable=0 -o bypass32.wav --bit-depth 32f || fail "bypass to float"
"$render" --quiet sine16.wav --set dbOutput=1 --bit-depth 16 -o loud16.wav || fail "loud to 16 bits"
"$render" --quiet sine16.wav --set dbOutput=1 -o loud32.wav --bit-depth 32f || fail "loud to float"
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

# What was clipped is said: the summary names the count and the report has it; the report's output
# peaks are those of the file as written (after quantisation), the float peak beside them.
summary=$("$render" sine16.wav --set dbOutput=1 --bit-depth 16 -o loud16r.wav --report loud16.json) || fail "loud render with a report"
"$render" --quiet sine16.wav --set dbOutput=1 -o loud32r.wav --bit-depth 32f --report loud32.json || fail "loud float render with a report"
python3 - "$summary" <<'PY' || fail "clipping count or peaks as written: $summary"
import json, math, sys, wavdata
r16, r32 = json.load(open("loud16.json"))[0], json.load(open("loud32.json"))[0]
_, _, _, _, q = wavdata.read("loud16r.wav")
_, _, _, _, f = wavdata.read("loud32r.wav")
n = r16["output_clipped_samples"]
at_rails = sum(1 for x in q for a in x if a in (-1.0, 32767 / 32768))
surely = sum(1 for x in f for b in x if b * 32768 >= 32767.5 + 1 or b * 32768 < -32768.5 - 1)
maybe = sum(1 for x in f for b in x if b * 32768 >= 32767.5 - 1 or b * 32768 < -32768.5 + 1)
assert 0 < surely <= n <= min(maybe, at_rails), (surely, n, maybe, at_rails)
assert f"{n} samples clipped" in sys.argv[1], sys.argv[1]
assert r32["output_clipped_samples"] == 0, r32
written = 20 * math.log10(max(abs(a) for x in q for a in x))
assert abs(r16["output_peak_dbfs"] - written) <= 0.01, (r16["output_peak_dbfs"], written)
assert r16["output_float_peak_dbfs"] > 0.5 and abs(r16["output_float_peak_dbfs"] - r32["output_peak_dbfs"]) <= 0.01, (r16, r32)
PY

# Each file gets dither of its own, seeded from its whole path: identical inputs of one batch get
# independent dither (stems summed later add no correlated noise), also when only their folders
# differ (d1/take.wav and d2/take.wav), and a rerun writes the same bytes.
mkdir -p d1 d2 && cp sine16.wav stem-a.wav && cp sine16.wav stem-b.wav && cp sine16.wav d1/take.wav && cp sine16.wav d2/take.wav
"$render" --quiet stem-a.wav stem-b.wav -o stems --bit-depth 16 --set dbInput=0.7 || fail "two stems to 16 bits"
"$render" --quiet d1/take.wav d2/take.wav --bit-depth 16 --set dbInput=0.7 || fail "two takes of one name to 16 bits"
cp stems/stem-a.wav stem-a-first.wav
"$render" --quiet stem-a.wav -o stems/stem-a.wav --bit-depth 16 --set dbInput=0.7 || fail "a stem again"
"$render" --quiet stem-a.wav -o stem-float.wav --bit-depth 32f --set dbInput=0.7 || fail "a stem as float"
cmp -s stems/stem-a.wav stem-a-first.wav || fail "a rerun does not write the same bytes"
python3 - <<'PY' || fail "files of one batch share their dither"
import wavdata
_, _, _, _, f = wavdata.read("stem-float.wav")
def error(name):
    _, _, _, _, q = wavdata.read(name)
    return [(x - y) * 32768 for p, r in zip(q, f) for x, y in zip(p, r)]
for one, other in (("stems/stem-a.wav", "stems/stem-b.wav"), ("d1/take-vantorel.wav", "d2/take-vantorel.wav")):
    ea, eb = error(one), error(other)
    ma, mb = sum(ea) / len(ea), sum(eb) / len(eb)
    cov = sum((x - ma) * (y - mb) for x, y in zip(ea, eb))
    corr = cov / (sum((x - ma) ** 2 for x in ea) * sum((y - mb) ** 2 for y in eb)) ** 0.5
    assert abs(corr) < 0.05, f"{one} and {other}: their dither correlates by {corr:.3f}"
PY

# Nothing a run was not asked for: --curve alone writes the picture only (no demo render); several
# inputs with an audio file's name for -o are refused before anything is made (no folder of that
# name); an input with no frames is named as such where the output type cannot be written empty.
mkdir -p curve-only && (cd curve-only && "$render" --quiet --curve c.png) || fail "--curve alone"
[ "$(ls -A curve-only)" = c.png ] || fail "--curve alone wrote $(ls -A curve-only | tr '\n' ' ')"
out=$("$render" --quiet stem-a.wav stem-b.wav -o several.wav 2>&1); code=$?
[ "$code" -eq 2 ] && grep -q "give a folder, e.g. -o several/" <<<"$out" && [ ! -e several.wav ] \
    || fail "several inputs into -o several.wav: exit $code, $(ls -d several.wav 2> /dev/null): $out"
python3 -c "import wave; w = wave.open('empty.wav', 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.close()" \
    || fail "making an empty input"
for type in flac mp3; do
    out=$("$render" --quiet empty.wav -o "empty-out.$type" 2>&1); code=$?
    [ "$code" -eq 2 ] && grep -q "empty.wav' has no audio frames" <<<"$out" && ! grep -q "disk full" <<<"$out" \
        && [ -z "$(ls -A | grep -E '^(\.)?empty-out')" ] || fail "an empty input to $type: exit $code: $out"
done

# The manual page names every option --help names.
page=$(sed 's/\\-/-/g' "$here/../../packaging/vantorel-render.1")
for option in $("$render" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -qE -- "$option([^a-z-]|\$)" <<<"$page" || fail "the manual page does not name $option"
done
# Each of its examples is a paragraph of its own: the text after an example's block starts a new one.
run_on=$(awk '/^\.SH EXAMPLES/ { on = 1; next } /^\.SH/ { on = 0 } on && after { if ($0 !~ /^\.(PP|SH)/) print "after example " n ": " $0; after = 0 }
    on && /^\.RE/ { after = 1; n++ }' <<<"$page")
[ -z "$run_on" ] || fail "the manual page's examples run on with no blank line between them, $run_on"

# Files stream through in blocks of whole host blocks; whatever the host block size, no frame is
# lost or repeated at the edges of either (the engine itself is exact across block sizes).
"$render" --quiet sine16.wav --set dbInput=0.7 -o blk-512.wav --bit-depth 32f || fail "render at 512-frame blocks"
for frames in 1 7 1000 16384 20000 65536; do
    "$render" --quiet sine16.wav --set dbInput=0.7 --block "$frames" -o "blk-$frames.wav" --bit-depth 32f || fail "render at $frames-frame blocks"
    cmp -s blk-512.wav "blk-$frames.wav" || fail "$frames-frame blocks render differently from 512-frame blocks"
done

# More than two channels: a clear error naming the count.
python3 -c "
import wave
w = wave.open('three.wav', 'wb'); w.setnchannels(3); w.setsampwidth(2); w.setframerate(8000); w.writeframes(bytes(600))"
out=$("$render" three.wav -o three-out.wav 2>&1); code=$?
[ "$code" -eq 2 ] && grep -q "3 channels" <<<"$out" && [ ! -e three-out.wav ] || fail "three channels: $out"

# Output type and bit depth that do not fit are refused before anything is written.
"$render" --quiet -o x.wma 2>/dev/null && fail "wrote a .wma"
"$render" --quiet --type ogg --bit-depth 24 2>/dev/null && fail "Ogg with a bit depth"
"$render" --quiet -o x.mp3 --bit-depth 16 2>/dev/null && fail "MP3 with a bit depth"
"$render" --quiet --bit-depth 20 2>/dev/null && fail "20-bit"
[ -e x.wma ] || [ -e x.mp3 ] || [ -e vantorel-demo.ogg ] && fail "a refused render wrote a file"

# The progress bar is for terminals: none when piped, drawn under a pseudo-terminal.
"$render" --rate 8000 -o piped.wav 2> piped.err > /dev/null || fail "piped render"
[ ! -s piped.err ] || fail "progress written to a pipe: $(cat piped.err)"
if command -v script > /dev/null; then
    script -qec "'$render' --rate 8000 -o tty.wav" /dev/null > tty.out
    grep -q "1/1 files" tty.out || fail "no progress bar on a terminal"
    script -qec "'$render' --quiet --rate 8000 -o tty-quiet.wav" /dev/null > tty-quiet.out
    [ ! -s tty-quiet.out ] || fail "--quiet still draws: $(cat tty-quiet.out)"
fi

# ---------------------------------------------------------------------------------------------
# Faults a review found. A preloaded shim brings about what a healthy machine never shows.
"${RENDER_CC:-cc}" -shared -fPIC -Wall -Wextra -Werror -O2 -o shim.so "$here/fault_shim.c" -ldl || fail "building the fault shim"
# An instrumented renderer wants its sanitizer runtime first; the shim only passes calls on to it.
instrumented=0
[ -z "${RENDER_EMULATOR:-}" ] && ldd "$render" | grep -Eq 'lib(a|ub|t)san' && instrumented=1
with_shim() { env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$preload_var=$PWD/shim.so" "$@"; }

# An output that is the input under another name (symlink, hard link, link in the output folder)
# is refused before anything is written, and the input keeps its bytes.
cp sine16.wav real.wav && cp sine16.wav real.orig
ln -sf real.wav link.wav && ln -f real.wav hard.wav
mkdir -p linked-out && ln -sf ../real.wav linked-out/real.wav
ln -sfn . here-link
for pair in "link.wav -o real.wav" "real.wav -o link.wav" "real.wav -o hard.wav" "real.wav sine16.wav -o linked-out" \
    "real.wav -o here-link/real.wav" "here-link/../$(basename "$PWD")/real.wav -o real.wav"; do
    # shellcheck disable=SC2086
    out=$("$render" --quiet $pair 2>&1); code=$?
    [ "$code" -eq 2 ] && grep -Eq "overwrite the input|is also an input" <<<"$out" || fail "output is the input ($pair): exit $code: $out"
    cmp -s real.wav real.orig || { fail "output is the input ($pair): the input was changed"; cp real.orig real.wav; }
done

# ".." after a symlinked folder means what it means to the shell: the link's parent, not the folder
# the link sits in.
"$render" --quiet "here-link/../$(basename "$PWD")/sine16.wav" -o dotdot.wav --no-loudness || fail "input path with .. after a symlink"
"$render" --quiet sine16.wav -o "here-link/../$(basename "$PWD")/dotdot-out.wav" --no-loudness && [ -s dotdot-out.wav ] \
    || fail "output path with .. after a symlink"

# A folder given as input is called a folder, not a missing file.
mkdir -p folder.wav
out=$("$render" --quiet folder.wav -o from-folder.wav 2>&1); code=$?
[ "$code" -eq 2 ] && grep -q "is a folder" <<<"$out" && ! grep -q "no such file" <<<"$out" || fail "folder input: exit $code: $out"

# Threads that cannot start (as at a process limit), at every point of a run: the run reports it,
# exits 1 instead of aborting, leaves no temporary file, and whatever it wrote is complete.
cp sine16.wav thr-a.wav && cp sine16.wav thr-b.wav && cp sine16.wav thr-c.wav
for allowed in 0 1 2 3 4 5 6 7 8; do
    rm -rf thr-out && mkdir thr-out
    VANTOREL_SHIM_THREADS=$allowed with_shim "$render" --quiet thr-[abc].wav -o thr-out -j 3 > thr.out 2> thr.err
    code=$?
    case $code in
    0) ;;
    1) grep -q "cannot start a thread" thr.err || fail "threads limited to $allowed: exit 1 without saying why: $(cat thr.err)" ;;
    *) fail "threads limited to $allowed: exit code $code: $(head -n 3 thr.err)" ;;
    esac
    leftovers=$(find thr-out -name '*_temp*' -o -name '*.part')
    [ -z "$leftovers" ] || fail "threads limited to $allowed: temporary files left: $leftovers"
    for done_file in thr-out/*.wav; do
        [ -e "$done_file" ] || continue
        python3 -c "import wavdata, sys; c, r, b, f, frames = wavdata.read(sys.argv[1]); assert len(frames) == 48000" "$done_file" \
            || fail "threads limited to $allowed: $done_file is incomplete"
    done
done
# With no thread to spare at all, nothing is written and both files are named.
VANTOREL_SHIM_THREADS=0 with_shim "$render" --quiet thr-a.wav thr-b.wav -o thr-none -j 2 2> thr.err; code=$?
[ "$code" -eq 1 ] && grep -q "thr-a" thr.err && grep -q "thr-b" thr.err && [ -z "$(ls thr-none 2>/dev/null)" ] \
    || fail "no threads at all: exit $code, wrote $(ls thr-none 2>/dev/null): $(cat thr.err)"

# A type the build's sound file library cannot write is a usage error before anything is
# rendered, not a failure of every job at the end.
VANTOREL_SHIM_NO_MPEG=1 with_shim "$render" --quiet thr-a.wav thr-b.wav -o no-mp3 --type mp3 2> nompeg.err; code=$?
[ "$code" -eq 2 ] && grep -q "writes no MP3" nompeg.err && [ -z "$(ls no-mp3 2> /dev/null)" ] \
    || fail "MP3 missing from the build: exit $code, wrote $(ls no-mp3 2> /dev/null): $(cat nompeg.err)"
"$render" --quiet thr-a.wav -o with-mp3.mp3 || fail "this build writes no MP3"

# Under -j every failed open is reported with its own file's message, even when another job's
# open fails while the first one is still reading its message.
printf 'plain text, not audio at all\n' > garbage.wav
python3 -c "open('headless.wav', 'wb').write(b'RIFF' + (1000).to_bytes(4, 'little') + b'WAVEfmt ' + bytes(4))"
garbage_says=$("$render" --quiet garbage.wav -o g.wav 2>&1 | sed 's/.*garbage.wav.: //')
headless_says=$("$render" --quiet headless.wav -o h.wav 2>&1 | sed 's/.*headless.wav.: //')
[ -n "$garbage_says" ] && [ "$garbage_says" != "$headless_says" ] || fail "two broken files give one message: $garbage_says"
strerror_inputs=()
for i in 1 2 3 4; do
    cp garbage.wav "garbage-$i.wav" && cp headless.wav "headless-$i.wav"
    strerror_inputs+=("garbage-$i.wav" "headless-$i.wav")
done
VANTOREL_SHIM_SLOW_STRERROR=50 with_shim "$render" --quiet "${strerror_inputs[@]}" -o strerror-out -j 2 2> strerror.err
sep=".wav': "
while read -r line; do
    case $line in
    *garbage-*) [ "${line##*"$sep"}" = "$garbage_says" ] || fail "garbage input got another file's message: $line" ;;
    *headless-*) [ "${line##*"$sep"}" = "$headless_says" ] || fail "headless input got another file's message: $line" ;;
    *) fail "unexpected error line: $line" ;;
    esac
done < strerror.err
[ "$(wc -l < strerror.err)" -eq 8 ] || fail "expected eight errors: $(cat strerror.err)"

# Side files are outputs too: a report, state or picture that would land on an input, an output
# or another side file, or that has an audio file's name (an input the option swallowed), is
# refused before anything is written: exit 2, one line naming both files, no file changed.
while IFS='|' read -r args names; do
    rm -rf side && mkdir side && cp sine16.wav side/take1.wav && cp sine16.wav side/take2.wav && cp sine16.wav side/raw.dat
    echo keep > side/mix.wav && ln -sfn . side/self && mkdir side/levels.json
    before=$(cd side && find . -type f -exec md5sum {} + | sort)
    # shellcheck disable=SC2086
    out=$(cd side && "$render" --quiet --no-loudness $args 2>&1); code=$?
    after=$(cd side && find . -type f -exec md5sum {} + | sort)
    [ "$code" -eq 2 ] && [ "$(wc -l <<<"$out")" -eq 1 ] || fail "side file ($args): exit $code: $out"
    for name in $names; do grep -q -- "$name" <<<"$out" || fail "side file ($args): '$name' not named: $out"; done
    [ "$before" = "$after" ] || fail "side file ($args): files changed: $(diff <(echo "$before") <(echo "$after") | tail -n +2)"
done <<'CASES'
--report take1.wav take2.wav -o out/|take1.wav --report
take1.wav -o mix.wav --report mix.wav|mix.wav --report
take1.wav -o s.wav --save-state take1.wav|take1.wav --save-state
raw.dat -o s.wav --save-state raw.dat|raw.dat --save-state
take1.wav -o s.wav --report r.json --save-state r.json|r.json --report --save-state
take1.wav -o s.wav --curve c.png --editor-png self/c.png|c.png --curve --editor-png
take1.wav -o s.wav --report levels.txt|levels.txt .json
take1.wav -o s.wav --curve curve.jpg|curve.jpg .png
take1.wav take2.wav -o out --report out/take2.wav|take2.wav --report
take1.wav -o s.wav --report levels.json|levels.json folder
CASES

# A write that fails part-way (a file size limit stands in for a full disk) stops the whole job:
# exit 1, the output named, the old output kept, no temporary file left.
# Noise, which FLAC cannot pack under the limit as it packs a sine.
sox -R -n -r 48000 -c 2 -b 16 full-in.wav synth 2 pinknoise gain -6 || fail "sox making a noise input"
for type in wav flac; do
    "$render" --quiet full-in.wav -o "full-size.$type" && [ "$(stat -c %s "full-size.$type")" -gt $((128 * 1024)) ] \
        || fail "$type: the output would not reach the 64 KB limit"
    echo keep > "full.$type"
    (trap '' XFSZ; ulimit -f 64; "$render" --quiet full-in.wav -o "full.$type" 2> full.err); code=$?
    [ "$code" -eq 1 ] && grep -q "full.$type" full.err && [ "$(cat "full.$type")" = keep ] && [ -z "$(ls -A | grep -E '^full_temp|^\.full\.')" ] \
        || fail "$type write failing part-way: exit $code, $(cat full.err), left $(ls | grep '^full' | grep -v '^full-size')"
done

# Only a verified file is put in place. A file size limit reached while the encoder writes its
# last pages (libsndfile's close reports success even then): exit 1, the file named, the earlier
# file kept, no temporary left; for every type written.
sox -R -n -r 48000 -c 2 -b 16 close48.wav synth 3 pinknoise gain -6 || fail "sox making an input"
for type in wav aiff flac ogg opus mp3; do
    "$render" --quiet close48.wav -o "close-size.$type" || { fail "$type: render without a limit"; continue; }
    size=$(stat -c %s "close-size.$type")
    echo keep > "close.$type"
    (trap '' XFSZ; ulimit -f $(((size - 1) / 1024)); "$render" --quiet close48.wav -o "close.$type" 2> close.err); code=$?
    [ "$code" -eq 1 ] && grep -q "close.$type" close.err && [ "$(cat "close.$type")" = keep ] \
        || fail "$type: limit $(((size - 1) / 1024)) KB of $size bytes: exit $code, $(cat close.err), $(head -c 4 "close.$type")"
    leftovers=$(ls -A | grep -E "^\.close\.$type\.|close_temp")
    [ -z "$leftovers" ] || fail "$type: temporary left: $leftovers"
done

# Interruption: a running job stops at its next block, its temporary goes, finished files stay,
# an earlier file at an unfinished name is untouched, one line names what was not written, and
# the exit code is 128 + the signal. Slow writes keep the render running until the signal comes.
sox -R -n -r 48000 -c 2 -b 16 int-long.wav synth 40 pinknoise gain -6 && sox -R -n -r 48000 -c 2 -b 16 int-short.wav synth 0.5 sine 440 \
    || fail "sox making inputs"
# Background jobs of a script start with SIGINT ignored (kept so by the renderer): this starts the
# renderer with the defaults and the shim, in place of itself, so that $! is the renderer.
launcher='import os, signal, sys
for s in (signal.SIGINT, signal.SIGPIPE): signal.signal(s, signal.SIG_DFL)
os.environ[os.environ.pop("SHIM_AS")] = os.environ.pop("SHIM")
os.execv(sys.argv[1], sys.argv[1:])'
launch() { SHIM=$PWD/shim.so SHIM_AS=$preload_var ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" VANTOREL_SHIM_SLOW_WRITE=100 \
    exec python3 -c "$launcher" "$@"; }
wait_for() { for _ in $(seq 1 300); do compgen -G "$1" > /dev/null && return 0; sleep 0.05; done; return 1; }
for case in "INT 130 single" "TERM 143 single" "HUP 129 single" "INT 130 batch"; do
    set -- $case
    rm -rf int-out && mkdir int-out && echo keep > int-out/int-long.wav
    if [ "$3" = single ]; then
        (launch "$render" --quiet int-long.wav -o int-out/int-long.wav --report int-out/r.json 2> int.err) &
        pid=$!
        wait_for "int-out/.int-long.wav.*.part" || fail "SIG$1: no temporary appeared"
    else
        (launch "$render" --quiet int-short.wav int-long.wav -o int-out -j 1 2> int.err) &
        pid=$!
        wait_for "int-out/.int-long.wav.*.part" || fail "SIG$1: no temporary appeared"
        [ -s int-out/int-short.wav ] || fail "SIG$1: the first file was not finished first"
    fi
    kill -s "$1" "$pid"
    wait "$pid"; code=$?
    [ "$code" -eq "$2" ] || fail "SIG$1 ($3): exit code $code, not $2: $(cat int.err)"
    [ "$(cat int-out/int-long.wav)" = keep ] || fail "SIG$1 ($3): the earlier file at the unfinished name was replaced"
    leftovers=$(ls -A int-out | grep -Ev '^int-(long|short)\.wav$')
    [ -z "$leftovers" ] || fail "SIG$1 ($3): left behind: $leftovers"
    [ "$(wc -l < int.err)" -eq 1 ] && grep -q "SIG$1" int.err && grep -q "int-long.wav" int.err || fail "SIG$1 ($3): $(cat int.err)"
    if [ "$3" = batch ]; then
        ! grep -q "int-short" int.err && [ "$(soxi -s int-out/int-short.wav)" = 24000 ] || fail "SIG$1: the finished file: $(cat int.err)"
    else
        grep -q "r.json" int.err || fail "SIG$1: the report is not named as unwritten: $(cat int.err)"
    fi
done
# A second SIGTERM ends the run at once even while a read is blocked (an input that stalls, here a
# FIFO whose writer sends half a file and then nothing), and the temporary still goes.
rm -rf int-out && mkdir int-out && rm -f stall.wav && mkfifo stall.wav
"$render" --quiet stall.wav -o int-out/stall.wav 2> int.err &
pid=$!
exec 7<> stall.wav # read-write: opens at once, and the renderer's open finds a writer
head -c 100000 int-long.wav >&7
wait_for "int-out/.stall.wav.*.part" || fail "second SIGTERM: no temporary appeared"
kill -s TERM "$pid" && sleep 0.3 && kill -s TERM "$pid"
for _ in $(seq 1 30); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$pid" 2> /dev/null && fail "second SIGTERM: the run did not end within 3 s"
exec 7>&- # lets a run that did not end finish reading, so that the script goes on
wait "$pid"; code=$?
[ "$code" -eq 143 ] || fail "second SIGTERM: exit code $code, not 143: $(cat int.err)"
[ -z "$(ls -A int-out)" ] || fail "second SIGTERM: left behind: $(ls -A int-out)"
# A closed standard output (the reader of a pipe gone) stops the run the same way: 128 + SIGPIPE.
rm -rf int-out && mkdir int-out
(launch "$render" int-short.wav int-long.wav -o int-out -j 1 2> int.err) | true
code=${PIPESTATUS[0]}
[ "$code" -eq 141 ] && [ -s int-out/int-short.wav ] && [ -z "$(ls -A int-out | grep -v '^int-short.wav$')" ] \
    && grep -q "int-long.wav" int.err || fail "closed standard output: exit $code, left $(ls -A int-out): $(cat int.err)"

# The meters run beside the pipeline, fed through bounded queues: while they are held, the writer
# still gets ahead of them, but only by the few blocks the queues hold; let go, the render
# finishes with its figures.
touch meter.gate
(SHIM=$PWD/shim.so SHIM_AS=$preload_var VANTOREL_SHIM_METER_GATE=$PWD/meter.gate ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    exec python3 -c "$launcher" "$render" --quiet int-long.wav -o gated.wav --report gated.json 2> gated.err) &
pid=$!
written=0 steady=0
for _ in $(seq 1 200); do
    now=$(stat -c %s .gated.wav.*.part 2> /dev/null || echo 0)
    if [ "$now" -gt 100000 ] && [ "$now" = "$written" ]; then steady=$((steady + 1)); else steady=0; fi
    written=$now
    [ "$steady" -ge 5 ] && break
    sleep 0.1
done
whole=$(stat -c %s int-long.wav)
[ "$written" -gt 100000 ] && [ "$written" -lt "$whole" ] \
    || fail "meters held: $written bytes of the output written, not more than 100000 and less than $whole"
rm -f meter.gate
wait "$pid" || fail "gated render: $(cat gated.err)"
python3 -c "import json; r = json.load(open('gated.json'))[0]; assert r['input_lufs'] < -10 and r['output_lufs'] < 0, r" \
    || fail "gated render's report: $(cat gated.json)"

# ---------------------------------------------------------------------------------------------
# Settings in units: the engine's own formulas, on the 0.001 grid, exactly what the 0..1 form renders.
"$render" --quiet sine16.wav --set dbInput=+3dB -o units-db.wav --bit-depth 32f || fail "--set dbInput=+3dB"
"$render" --quiet sine16.wav --set dbInput=0.575 -o units-plain.wav --bit-depth 32f || fail "--set dbInput=0.575"
cmp -s units-db.wav units-plain.wav || fail "dbInput=+3dB renders differently from dbInput=0.575"
"$render" --quiet sine16.wav --set dbShape=50ms --set dbAttack=20ms --set dbRelease=120ms --set dbPin_05=-15dB -o units-ms.wav --bit-depth 32f \
    || fail "--set in ms and dB"
"$render" --quiet sine16.wav --set dbShape=0.5 --set dbAttack=0.2 --set dbRelease=0.35 --set dbPin_05=0.556 -o units-ms-plain.wav --bit-depth 32f \
    || fail "--set the same in 0..1"
cmp -s units-ms.wav units-ms-plain.wav || fail "times and pins in units render differently from their 0..1 forms"
"$render" --show-settings --program Gate --set dbInput=+3dB --set dbOutput=-1.5dB --set dbPin_05=-15dB --set dbShape=50ms \
    --set dbAttack=20ms --set dbRelease=120ms --set dbEnable=off > shown.txt || fail "--show-settings"
[ "$(wc -l < shown.txt)" -eq 16 ] || fail "--show-settings does not print sixteen lines: $(cat shown.txt)"
while read -r want; do
    grep -Eq "^$want\$" shown.txt || fail "--show-settings lacks '$want': $(tr '\n' '|' < shown.txt)"
done <<'WANT'
dbEnable +0\.000  off
dbInput +0\.575  \+3\.00 dB
dbOutput +0\.463  -1\.48 dB
dbPin_05 +0\.556  -14\.99 dB
dbShape +0\.500  50\.000 ms
dbAttack +0\.200  20\.001 ms
dbRelease +0\.350  120\.000 ms
WANT
out=$("$render" --show-settings --set dbShape=90ms 2>&1); code=$?
[ "$code" -eq 2 ] && grep -q "15 to 85 ms" <<<"$out" || fail "out-of-range time: exit $code: $out"
"$render" --show-settings sine16.wav -o shown-not-rendered.wav > /dev/null || fail "--show-settings with an input"
[ ! -e shown-not-rendered.wav ] || fail "--show-settings rendered"

# ---------------------------------------------------------------------------------------------
# Loudness: the EBU Tech 3341 stereo 1 kHz sines at -23 and -33 dBFS and a true-peak case (a
# quarter of the rate at 45 degrees, its samples 3 dB under the wave), through --report.
python3 - <<'PY' || fail "making the EBU signals"
import math, struct, wave
def sine(name, amplitude, freq, phase, seconds=20, rate=48000):
    frames = bytearray()
    for i in range(seconds * rate):
        v = int(round(amplitude * math.sin(2 * math.pi * freq * i / rate + phase) * 8388607))
        frames += v.to_bytes(3, "little", signed=True) * 2
    with wave.open(name, "wb") as w:
        w.setnchannels(2); w.setsampwidth(3); w.setframerate(rate); w.writeframes(bytes(frames))
sine("ebu-23.wav", 10 ** (-23 / 20), 1000, 0)
sine("ebu-33.wav", 10 ** (-33 / 20), 1000, 0)
sine("tp-6.wav", 0.5, 12000, math.pi / 4, seconds=5)
PY
"$render" --quiet ebu-23.wav ebu-33.wav tp-6.wav -o ebu-out --set dbEnable=off --report ebu.json || fail "EBU renders"
python3 - <<'PY' || fail "loudness report"
import json
rows = {r["input"]: r for r in json.load(open("ebu.json"))}
keys = ["input", "output", "input_lufs", "output_lufs", "input_lra", "output_lra", "input_true_peak_dbtp",
        "output_true_peak_dbtp", "input_peak_dbfs", "output_peak_dbfs", "seconds", "wall_seconds"]
assert sorted(rows) == ["ebu-23.wav", "ebu-33.wav", "tp-6.wav"], sorted(rows)
for r in rows.values():
    missing = [k for k in keys if k not in r]
    assert not missing, missing
for name, lufs in (("ebu-23.wav", -23.0), ("ebu-33.wav", -33.0)):
    r = rows[name]
    for side in ("input", "output"):  # bypassed: the output reads as the input
        assert abs(r[side + "_lufs"] - lufs) <= 0.1, (name, side, r[side + "_lufs"])
        assert abs(r[side + "_lra"]) <= 0.1, (name, r[side + "_lra"])
    assert abs(r["seconds"] - 20.0) < 1e-6 and r["wall_seconds"] > 0, r
tp = rows["tp-6.wav"]
assert -6.22 <= tp["input_true_peak_dbtp"] <= -5.82, tp["input_true_peak_dbtp"]
assert abs(tp["input_peak_dbfs"] - -9.03) < 0.05, tp["input_peak_dbfs"]
PY
summary=$("$render" ebu-23.wav -o ebu-summary.wav --bit-depth 32f --set dbEnable=off --loudness) || fail "EBU render with a summary"
grep -Eq 'loudness -2[23]\.[0-9] -> -2[23]\.[0-9] LUFS, range 0\.0 -> 0\.0 LU, true peak -2[23]\.[0-9]{2} -> -2[23]\.[0-9]{2} dBTP' <<<"$summary" \
    || fail "loudness in the summary: $summary"
grep -Eq '[0-9]+x real time \(processor alone [0-9]+x\)' <<<"$summary" || fail "speed in the summary: $summary"
# A plain render measures nothing, so that it costs no more than the audio; the audio is the same.
summary=$("$render" ebu-23.wav -o ebu-plain.wav --bit-depth 32f --set dbEnable=off) || fail "plain render"
! grep -q "LUFS" <<<"$summary" && cmp -s ebu-summary.wav ebu-plain.wav || fail "plain render measured or differs: $summary"
summary=$("$render" -o demo-measured.wav) || fail "demo render"
grep -q "LUFS" <<<"$summary" || fail "the demo's summary lacks its loudness: $summary"
summary=$("$render" ebu-23.wav -o ebu-unmeasured.wav --bit-depth 32f --set dbEnable=off --no-loudness --report unmeasured.json) || fail "--no-loudness"
! grep -q "LUFS" <<<"$summary" && cmp -s ebu-summary.wav ebu-unmeasured.wav || fail "--no-loudness: $summary"
python3 -c "import json; r = json.load(open('unmeasured.json'))[0]; assert r['input_lufs'] is None and r['seconds'] == 20.0, r" \
    || fail "--no-loudness report: $(cat unmeasured.json)"

# ---------------------------------------------------------------------------------------------
# Loudness targets, read back by a meter that is not ours (ffmpeg's ebur128 filter): every output
# type lands within 0.2 LU of the target, the lossless ones with their true peak under the ceiling;
# a file the ceiling holds back says so; an album keeps its files' difference and reaches the
# target as one programme; silence and a file shorter than a gating block keep unity gain.
if command -v ffmpeg > /dev/null; then
    # Prints "LUFS TRUE-PEAK-dBTP" of the files given, played one after the other as one programme.
    ff_read() {
        local inputs=() i=0 chain=""
        for f in "$@"; do inputs+=(-i "$f"); chain+="[$i:a]"; i=$((i + 1)); done
        ffmpeg -nostdin -nostats -hide_banner "${inputs[@]}" -filter_complex \
            "${chain}concat=n=$#:v=0:a=1,ebur128=peak=true:framelog=verbose:metadata=1,ametadata=print:file=ff-meta.txt" \
            -f null - > /dev/null 2>&1 || { echo "ffmpeg failed"; return 1; }
        python3 -c "
import math
i = tp = None
for line in open('ff-meta.txt'):
    if line.startswith('lavfi.r128.I='): i = float(line.split('=')[1])
    if line.startswith('lavfi.r128.true_peak='): tp = float(line.split('=')[1])
print(f'{i:.3f} {20 * math.log10(max(tp, 1e-12)):.3f}')"
    }
    within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && -d <= t) }'; }
    # Speech-like level changes, one band-limited as recordings are, one full-band; seeded, so every run
    # measures the same signal and a peaky draw cannot meet the ceiling by chance.
    sox -R -n -r 48000 -c 2 -b 16 tgt-quiet.wav synth 10 pinknoise tremolo 0.4 80 lowpass 12000 gain -30 \
        && sox -R -n -r 48000 -c 2 -b 16 tgt-mid.wav synth 10 pinknoise tremolo 0.3 40 gain -14 \
        || fail "sox making the target inputs"
    for out in "f32.wav --bit-depth 32f" "i16.wav --bit-depth 16" "i24.aiff --bit-depth 24" "x.flac" "x.ogg" "x.opus" "x.mp3"; do
        set -- $out
        # shellcheck disable=SC2086
        summary=$("$render" --program VocalLeveler --target-lufs -16 tgt-quiet.wav tgt-mid.wav -o "tgt-$1/" --type "${1##*.}" \
            ${2:+$2 $3} --report "tgt-$1.json") || { fail "--target-lufs -16 to $1"; continue; }
        [ "$(grep -c 'target -16.0 LUFS: gain [+-][0-9.]* dB, reached -16.0 LUFS, true peak' <<<"$summary")" -eq 2 ] \
            || fail "--target-lufs to $1: summary: $summary"
        for name in tgt-quiet tgt-mid; do
            read -r lufs peak <<<"$(ff_read "tgt-$1/$name.${1##*.}")"
            # The gain is set before encoding: a lossy encoder then moves the loudness by its own few tenths.
            case $1 in
            *.ogg | *.opus | *.mp3) within "$lufs" -16 0.5 || fail "--target-lufs -16 to $1: ffmpeg reads $name at $lufs LUFS" ;;
            *)
                within "$lufs" -16 0.2 || fail "--target-lufs -16 to $1: ffmpeg reads $name at $lufs LUFS"
                awk -v p="$peak" 'BEGIN { exit !(p <= -1.0) }' \
                    || fail "--target-lufs -16 to $1: ffmpeg reads $name's true peak at $peak dBTP, over the -1 ceiling"
                ;;
            esac
        done
        python3 - "tgt-$1.json" <<'PY' || fail "--target-lufs to $1: report"
import json, sys
for r in json.load(open(sys.argv[1])):
    assert r["target_lufs"] == -16 and r["target_reached"] is True, r
    assert abs(r["first_pass_lufs"] + r["normalise_gain_db"] - -16) < 0.01, r
    assert abs(r["output_lufs"] - -16) <= 0.1 and r["output_true_peak_dbtp"] <= -1.0, r
PY
    done
    # A linear gain after the same processing: the normalised render is the plain one, scaled.
    "$render" --quiet --program VocalLeveler tgt-quiet.wav -o tgt-plain.wav --bit-depth 32f || fail "plain render of the quiet input"
    python3 - <<'PY' || fail "the normalised render is not the plain render times one gain"
import json, math, wavdata
_, _, _, _, plain = wavdata.read("tgt-plain.wav")
_, _, _, _, gained = wavdata.read("tgt-f32.wav/tgt-quiet.wav")
pairs = [(g, p) for x, y in zip(gained, plain) for g, p in zip(x, y)]
assert len(plain) == len(gained)
gain = sum(g * p for g, p in pairs) / sum(p * p for _, p in pairs)
assert max(abs(g - p * gain) for g, p in pairs) < 1e-6, "not one gain"
reported = json.load(open("tgt-f32.wav.json"))[0]["normalise_gain_db"]
assert abs(20 * math.log10(gain) - reported) < 0.001, (20 * math.log10(gain), reported)
PY
    # The ceiling holds a file back whose peaks stand far above its loudness: the largest gain under
    # it, said in the summary and the report.
    for ceiling in "" "-3"; do
        summary=$("$render" tgt-mid.wav --set dbEnable=off --target-lufs -6 --no-limiter ${ceiling:+--max-true-peak $ceiling} \
            -o "tgt-held$ceiling.wav" --report tgt-held.json) || fail "a file to -6 LUFS"
        limit=${ceiling:--1}
        grep -q "target not reached: true-peak ceiling: gain .* (target -6.0 LUFS, ceiling $limit.0 dBTP)" <<<"$summary" \
            || fail "ceiling $limit: summary: $summary"
        read -r lufs peak <<<"$(ff_read "tgt-held$ceiling.wav")"
        awk -v p="$peak" -v c="$limit" -v l="$lufs" 'BEGIN { exit !(p <= c && p > c - 0.4 && l < -6.5) }' \
            || fail "ceiling $limit: ffmpeg reads $lufs LUFS, true peak $peak dBTP"
        python3 -c "import json; r = json.load(open('tgt-held.json'))[0]; assert r['target_reached'] is False and r['target_limited_by'] == 'true_peak_ceiling', r" \
            || fail "ceiling $limit: report: $(cat tgt-held.json)"
    done
    # An album: one gain, the files' difference as rendered, the whole at the target.
    summary=$("$render" --program VocalLeveler --target-lufs -16 --album tgt-quiet.wav tgt-mid.wav -o tgt-album/ --report tgt-album.json) \
        || fail "--album"
    "$render" --quiet --program VocalLeveler tgt-quiet.wav tgt-mid.wav -o tgt-album-plain/ || fail "the album's plain renders"
    grep -q "album of 2 files: target -16.0 LUFS: gain" <<<"$summary" || fail "--album: summary: $summary"
    read -r q_album _ <<<"$(ff_read tgt-album/tgt-quiet.wav)"
    read -r m_album _ <<<"$(ff_read tgt-album/tgt-mid.wav)"
    read -r q_plain _ <<<"$(ff_read tgt-album-plain/tgt-quiet.wav)"
    read -r m_plain _ <<<"$(ff_read tgt-album-plain/tgt-mid.wav)"
    read -r whole peak <<<"$(ff_read tgt-album/tgt-quiet.wav tgt-album/tgt-mid.wav)"
    within "$(awk -v a="$q_album" -v b="$m_album" 'BEGIN { print a - b }')" "$(awk -v a="$q_plain" -v b="$m_plain" 'BEGIN { print a - b }')" 0.1 \
        || fail "--album changed the files' difference: $q_album / $m_album, rendered $q_plain / $m_plain"
    within "$whole" -16 0.2 && awk -v p="$peak" 'BEGIN { exit !(p <= -1.0) }' || fail "--album: ffmpeg reads the album at $whole LUFS, $peak dBTP"
    python3 - <<'PY' || fail "--album: report"
import json
rows = json.load(open("tgt-album.json"))
assert len({r["normalise_gain_db"] for r in rows}) == 1, rows
for r in rows:
    assert r["album_files"] == 2 and abs(r["album_lufs"] - -16) < 0.01 and r["target_reached"] is True, r
PY
    # An album with a file that cannot be measured: its gain is unknown, so no file of it is written.
    echo "not audio" > tgt-broken.wav
    "$render" --quiet --target-lufs -16 --album tgt-quiet.wav tgt-broken.wav -o tgt-album-broken/ 2> err.txt
    code=$?
    [ "$code" -eq 2 ] && [ -z "$(ls -A tgt-album-broken 2> /dev/null)" ] && grep -q "1 of 2 could not be measured" err.txt \
        || fail "--album with an unreadable file: exit $code, wrote '$(ls -A tgt-album-broken 2> /dev/null)': $(cat err.txt)"
    # Silence, and a tone shorter than one gating block: unity gain, said, nothing made of nothing.
    python3 -c "
import wave
w = wave.open('tgt-silence.wav', 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(bytes(4 * 48000 * 3))" \
        && sox -R -n -r 48000 -c 2 -b 16 tgt-blip.wav synth 0.3 sine 1000 gain -30 || fail "making silence and a blip"
    summary=$("$render" --target-lufs -16 tgt-silence.wav tgt-blip.wav -o tgt-undefined/ --bit-depth 32f --report tgt-undefined.json) \
        || fail "silence to a target"
    [ "$(grep -c 'loudness undefined (silence, or shorter than one 0.4 s gating block); left at unity gain' <<<"$summary")" -eq 2 ] \
        || fail "silence to a target: summary: $summary"
    "$render" --quiet tgt-blip.wav -o tgt-blip-plain.wav --bit-depth 32f || fail "plain render of the blip"
    cmp -s tgt-blip-plain.wav tgt-undefined/tgt-blip.wav || fail "a file too short to measure was not left at unity gain"
    python3 - <<'PY' || fail "silence to a target: output or report"
import json, wavdata
_, _, _, _, frames = wavdata.read("tgt-undefined/tgt-silence.wav")
assert len(frames) == 3 * 48000 and all(a == 0.0 for x in frames for a in x), "silence did not stay silence"
for r in json.load(open("tgt-undefined.json")):
    assert r["normalise_gain_db"] == 0 and r["target_reached"] is False and r["target_limited_by"] == "loudness_undefined", r
PY
    # Digital silence stays silent at 16 bits too: the dither leaves exact zeros alone, a silent
    # lead-in included, while the audio after it is dithered.
    sox tgt-silence.wav tgt-blip.wav tgt-leadin.wav && "$render" --quiet tgt-leadin.wav -o tgt-leadin-out.wav --set dbEnable=0 \
        || fail "a 16-bit render with a silent lead-in"
    python3 - <<'PY' || fail "16-bit digital silence was dithered"
import wavdata
_, _, bits, _, src = wavdata.read("tgt-leadin.wav")
_, _, bits_out, _, out = wavdata.read("tgt-leadin-out.wav")
assert bits == bits_out == 16 and len(src) == len(out), (bits, bits_out)
lead = 3 * 48000
assert all(a == 0.0 for x in out[:lead] for a in x), "the lead-in is not silent"
assert any(a != b for x, y in zip(out[lead:], src[lead:]) for a, b in zip(x, y)), "the tone after it was not dithered"
PY
    # The limiter, on by default with a target: on material made here (synthetic speech, noise phrases
    # with pauses and level jumps whose peaks stand high as a microphone's do, music-like tones,
    # full-band noise and a full-scale square, at 44.1 and 48 kHz) every output reads -16 +/- 0.2 LUFS
    # by ffmpeg's meter with its true peak at most 0.1 dB over -1 dBTP; the report says what it did.
    if command -v espeak-ng > /dev/null; then
        espeak-ng -w lim-espeak.wav "Welcome back to the show. Today we talk about loudness, limiters, and the long road to a podcast that sounds right on every phone." \
            && sox lim-espeak.wav -r 48000 -c 2 -b 16 lim-speech48.wav gain -n -6 && sox lim-espeak.wav -r 44100 -c 1 -b 16 lim-speech44.wav gain -n -3 \
            || fail "espeak-ng making speech"
    else
        fail "espeak-ng is missing (Debian package espeak-ng)"
    fi
    sox -R -n -r 48000 -c 1 -b 16 lim-ph.wav synth 1.2 pinknoise bandpass 1000 1.5 tremolo 6 90 gain -8 pad 0 0.5 \
        && sox lim-ph.wav lim-ph-loud.wav gain 9 && sox lim-ph.wav lim-ph-soft.wav gain -4 \
        && sox lim-ph.wav lim-ph-loud.wav lim-ph-soft.wav lim-ph.wav lim-ph-loud.wav lim-phrases48.wav \
        && sox lim-phrases48.wav -r 44100 lim-phrases44.wav \
        && sox -R -n -r 44100 -c 2 -b 16 lim-music44.wav synth 10 pluck 220 pluck 330 pluck 440 tremolo 2 40 gain -3 \
        && sox -R -n -r 48000 -c 2 -b 24 lim-noise48.wav synth 8 pinknoise tremolo 3 90 gain -10 \
        && sox -R -n -r 44100 -c 2 -b 16 lim-white44.wav synth 8 whitenoise gain -3 \
        && sox -R -n -r 48000 -c 2 -b 24 lim-square48.wav synth 6 square 220 \
        || fail "sox making the limiter's material"
    for args in "--program VocalLeveler" "--set dbEnable=off"; do
        # shellcheck disable=SC2086
        summary=$("$render" $args --target-lufs -16 lim-*[0-9].wav -o "lim-out/" --report lim.json) || fail "limited targets ($args)"
        for f in lim-out/*.wav; do
            read -r lufs peak <<<"$(ff_read "$f")"
            within "$lufs" -16 0.2 && awk -v p="$peak" 'BEGIN { exit !(p <= -0.9) }' \
                || fail "limited target ($args): ffmpeg reads $f at $lufs LUFS, true peak $peak dBTP"
        done
        python3 - <<'PY' || fail "limited targets ($args): report"
import json
rows = json.load(open("lim.json"))
assert len(rows) == 8, rows
for r in rows:
    assert r["target_reached"] is True and r["limiter"] is True and abs(r["output_lufs"] - -16) <= 0.2, r
    assert r["output_true_peak_dbtp"] <= -0.9 and r["output_figures"] == "as_written", r
    assert r["limiter_max_reduction_db"] >= 0 and 0 <= r["limiter_active_share"] <= 1, r
assert any(r["limiter_max_reduction_db"] > 1 for r in rows), "the limiter never had work"
PY
        rm -rf lim-out
    done
    # The podcast command on speech: every episode reaches its target. (vantorel_readme_renderer runs the
    # README's own line, taken from README.md.)
    mkdir -p readme && cp lim-speech48.wav readme/episode1.wav && cp lim-phrases48.wav readme/episode2.wav \
        && cp lim-phrases44.wav readme/episode3.wav || fail "making episodes"
    (cd readme && "$render" --program VocalLeveler --target-lufs -16 episode*.wav -o podcast/ > summary.txt) || fail "the README's podcast command"
    [ "$(grep -c 'target -16.0 LUFS: gain [+-][0-9.]* dB, reached -16.0 LUFS' readme/summary.txt)" -eq 3 ] \
        || fail "the README's podcast command: $(cat readme/summary.txt)"
    for f in readme/podcast/*.wav; do
        read -r lufs peak <<<"$(ff_read "$f")"
        within "$lufs" -16 0.2 && awk -v p="$peak" 'BEGIN { exit !(p <= -0.9) }' || fail "README podcast command: $f reads $lufs LUFS, $peak dBTP"
    done
    # Full-band Gaussian noise pushed to -6 LUFS: the limiter takes 7 dB and more, and ffmpeg's meter
    # still reads no over (seeded, so every run measures the same noise).
    python3 - <<'PY' || fail "making full-band Gaussian noise"
import random, struct, wave
random.seed(7)
for rate in (44100, 48000):
    with wave.open(f"deep-noise{rate // 1000}.wav", "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, round(random.gauss(0, 0.12) * 32768)))) for _ in range(2 * 8 * rate)))
PY
    for f in deep-noise44.wav deep-noise48.wav; do
        "$render" --quiet --set dbEnable=off --target-lufs -6 "$f" -o "deep-out-$f" --report deep.json || { fail "$f to -6 LUFS"; continue; }
        read -r lufs peak <<<"$(ff_read "deep-out-$f")"
        within "$lufs" -6 0.2 && awk -v p="$peak" 'BEGIN { exit !(p <= -0.9) }' || fail "$f to -6 LUFS: ffmpeg reads $lufs LUFS, true peak $peak dBTP"
        python3 -c "import json; r = json.load(open('deep.json'))[0]; assert r['limiter_max_reduction_db'] >= 6, r" || fail "$f: the limiter took under 6 dB"
    done
    # An album through its files' limiters: its one gain makes up what they take of the loudness (2 to
    # 4 dB of limiting on the speech here), so the album as one programme still reads its target.
    "$render" --quiet --set dbEnable=off --target-lufs -14 --album lim-speech48.wav tgt-quiet.wav -o lim-album/ --report lim-album.json \
        || fail "--album with the limiter"
    read -r whole peak <<<"$(ff_read lim-album/lim-speech48.wav lim-album/tgt-quiet.wav)"
    within "$whole" -14 0.2 && awk -v p="$peak" 'BEGIN { exit !(p <= -0.9) }' \
        || fail "--album with the limiter: ffmpeg reads the album at $whole LUFS, true peak $peak dBTP"
    python3 -c "
import json
rows = json.load(open('lim-album.json'))
assert len({r['normalise_gain_db'] for r in rows}) == 1 and any(r['limiter_max_reduction_db'] > 2 for r in rows), rows" \
        || fail "--album with the limiter: report: $(cat lim-album.json)"
    # Short files (1 to 5 s, lengths that end inside a gating block): the output reads the target by
    # ffmpeg's meter, and our reading of it in the report agrees with ffmpeg's.
    sox lim-espeak.wav -r 48000 -c 2 -b 16 short-1.wav trim 0 1.3 && sox lim-espeak.wav -r 44100 -c 1 -b 16 short-2.wav trim 0.4 3.97 \
        && sox -R -n -r 48000 -c 2 -b 16 short-3.wav synth 2.35 pinknoise tremolo 2 60 gain -24 \
        && sox -R -n -r 48000 -c 2 -b 16 short-4.wav synth 5 sine 300 gain -30 fade 0 5 4 || fail "sox making short files"
    "$render" --quiet --set dbEnable=off --target-lufs -16 short-[1-4].wav -o short-out/ --report short.json || fail "short files to a target"
    for i in 1 2 3 4; do
        read -r lufs _ <<<"$(ff_read "short-out/short-$i.wav")"
        ours=$(python3 -c "import json; print(json.load(open('short.json'))[$i - 1]['output_lufs'])")
        within "$lufs" -16 0.1 && within "$ours" "$lufs" 0.05 || fail "short file $i: ffmpeg reads $lufs LUFS, we read $ours"
    done
    # --no-limiter keeps the pure gain: the phrases are held back by the ceiling and say so.
    summary=$("$render" --program VocalLeveler --target-lufs -16 --no-limiter lim-phrases48.wav -o lim-nolimit.wav) || fail "--no-limiter"
    grep -q "target not reached: true-peak ceiling" <<<"$summary" && ! grep -q "limiter:" <<<"$summary" || fail "--no-limiter: $summary"
    # A pipe cannot be read twice: refused at once, saying why, before anything is read or written.
    mkfifo lim-fifo.wav
    out=$(timeout 10 "$render" --target-lufs -16 lim-fifo.wav -o lim-fifo-out.wav 2>&1); code=$?
    [ "$code" -eq 2 ] && grep -q "reads each input twice" <<<"$out" && [ ! -e lim-fifo-out.wav ] || fail "a FIFO with a target: exit $code: $out"
    # An album of one: the line says the album gain is the file's own.
    "$render" --target-lufs -16 --album tgt-quiet.wav -o tgt-album-one/ | grep -q "album of 1 file: the album gain is this file's own gain" \
        || fail "--album with one file"
    # Lossy outputs say their figures are those before encoding.
    "$render" --target-lufs -16 tgt-quiet.wav -o tgt-lossy.mp3 | grep -q "output figures before encoding" || fail "MP3 figures not labelled"

    # Asked for without a target, or out of range: usage errors before anything is written.
    for args in "--album" "--max-true-peak -2" "--no-limiter" "--target-lufs 3" "--target-lufs -16 --max-true-peak 1"; do
        # shellcheck disable=SC2086
        "$render" --quiet tgt-quiet.wav -o tgt-refused.wav $args 2> /dev/null; code=$?
        [ "$code" -eq 2 ] && [ ! -e tgt-refused.wav ] || fail "$args: exit $code"
    done
else
    fail "ffmpeg is missing (Debian package ffmpeg)"
fi

# ---------------------------------------------------------------------------------------------
# What surrounds the audio: the input's sample format kept by default (16 stays 16, 24 stays 24,
# float stays float; FLAC, which has no float, takes 24), its tags carried to every type, a float
# WAV in the extensible format chunk, MP3 at a constant bit rate, and the version.
sox -R -n -r 48000 -c 2 -b 16 fmt16.wav synth 3 sine 440 gain -10 && sox fmt16.wav -b 24 fmt24.wav && sox fmt16.wav -e floating-point -b 32 fmt32f.wav \
    || fail "sox making format inputs"
for pair in "fmt16.wav s16" "fmt24.wav s32:24" "fmt32f.wav flt" "fmt16.wav:flac s16" "fmt32f.wav:flac s32:24"; do
    set -- $pair
    input=${1%%:*} type=${1#*:}; [ "$type" = "$1" ] && type=wav
    "$render" --quiet "$input" -o "fmt-out-$type-$input.$type" || fail "render $input to $type"
    got=$(ffprobe -v error -show_entries stream=sample_fmt,bits_per_raw_sample -of csv=p=0 "fmt-out-$type-$input.$type" | tr ',' ':' | sed 's/:0$//; s/:$//')
    [ "$got" = "$2" ] || [ "${got%%:*}" = "$2" ] || fail "$input to $type: ffprobe reads $got, not $2"
done
"$render" --quiet fmt32f.wav -o fmt-float.wav || fail "float WAV"
# The whole extension: its size, the valid bits and the float sub-format. (sox warns "missing extended
# part" on every extensible float WAV, ffmpeg's too, so what it reads is checked, not what it says.)
python3 - <<'PY' || fail "float WAV is not WAVE_FORMAT_EXTENSIBLE with the float sub-format"
import struct
d = open("fmt-float.wav", "rb").read()
i = d.index(b"fmt ")
size, tag, channels, _, _, _, bits, extension, valid, mask = struct.unpack("<IHHIIHHHHI", d[i + 4:i + 32])
assert (size, tag, channels, bits, extension, valid, mask) == (40, 0xFFFE, 2, 32, 22, 32, 3), (size, tag, bits, extension, valid, mask)
assert d[i + 32:i + 48] == bytes.fromhex("0300000000001000800000aa00389b71"), d[i + 32:i + 48].hex()
PY
[ "$(soxi -e fmt-float.wav 2> /dev/null)" = "Floating Point PCM" ] && [ "$(soxi -s fmt-float.wav 2> /dev/null)" = 144000 ] \
    || fail "sox reads the float WAV as $(soxi -e fmt-float.wav 2>&1), $(soxi -s fmt-float.wav 2>&1) frames"
ffmpeg -nostdin -v error -i fmt16.wav -metadata title="Episode One" -metadata artist="The Host" -metadata album="The Show" \
    -metadata comment="notes" -metadata date=2024 -metadata track=3 -metadata genre=Podcast -c:a flac -y fmt-tagged.flac || fail "ffmpeg tagging"
for type in wav aiff flac ogg opus mp3; do
    "$render" --quiet fmt-tagged.flac -o "fmt-tagged-out.$type" || { fail "tags to $type"; continue; }
    tags=$(ffprobe -v error -show_entries format_tags:stream_tags -of flat "fmt-tagged-out.$type" | tr 'A-Z' 'a-z')
    # AIFF's own chunks hold a name and an author, no album: ffprobe reads the artist as author.
    wants=('title="episode one"' 'artist="the host"' 'album="the show"')
    [ "$type" = aiff ] && wants=('title="episode one"' 'author="the host"')
    for want in "${wants[@]}"; do
        grep -q "$want" <<<"$tags" || fail "tags to $type: ffprobe does not read $want: $tags"
    done
done
"$render" --quiet fmt16.wav -o fmt-cbr.mp3 --mp3-bitrate 128 || fail "--mp3-bitrate 128"
rate=$(ffprobe -v error -show_entries format=bit_rate -of csv=p=0 fmt-cbr.mp3)
awk -v r="$rate" 'BEGIN { exit !(r > 120000 && r < 136000) }' || fail "--mp3-bitrate 128 gives $rate bit/s"
for bad in 63 321 128k; do
    "$render" --quiet fmt16.wav -o fmt-bad.mp3 --mp3-bitrate "$bad" 2> /dev/null && fail "--mp3-bitrate $bad accepted"
done
"$render" --quiet fmt16.wav -o fmt-bad.wav --mp3-bitrate 128 2> /dev/null && fail "--mp3-bitrate for a WAV accepted"
version=$(sed -n 's/.*VANTOREL_VERSION "\(.*\)".*/\1/p' "$here/../../config/Identity.cmake")
[ -n "$version" ] && [ "$("$render" --version)" = "vantorel-render $version" ] || fail "--version: $("$render" --version), not $version"

# ---------------------------------------------------------------------------------------------
# Opus and MP3 out: other programs read them back with the input's length; --quality sets the size.
sox -R -n -r 48000 -c 2 -b 16 tone48.wav synth 12 sine 300 sine 500 gain -6 || fail "sox making a 48 kHz input"
"$render" --quiet tone48.wav -o tone.opus || fail "Opus out"
"$render" --quiet tone48.wav -o tone.mp3 || fail "MP3 out"
"$render" --quiet tone48.wav -o tone-small.mp3 --quality 1 || fail "MP3 out at quality 1"
opus_seconds=$(opusinfo tone.opus | sed -n 's/.*Playback length: *\([0-9]*\)m:\([0-9.]*\)s.*/\1 \2/p' | awk '{print $1 * 60 + $2}')
mp3_seconds=$(soxi -D tone.mp3)
mpg123 -q -w tone-mp3.wav tone.mp3 || fail "mpg123 cannot decode our MP3"
mpg123_seconds=$(soxi -D tone-mp3.wav)
for pair in "opusinfo $opus_seconds" "soxi $mp3_seconds" "mpg123 $mpg123_seconds"; do
    set -- $pair
    awk -v s="$2" 'BEGIN { exit !(s > 11.9 && s < 12.1) }' || fail "$1 reads $2 s for a 12 s render"
done
[ "$(stat -c %s tone-small.mp3)" -lt "$(stat -c %s tone.mp3)" ] || fail "--quality 1 is not smaller than the default"
out=$("$render" --quiet demo16.wav -o cd-rate.opus 2>&1); code=$?
[ "$code" -ne 0 ] && grep -q "48000 Hz" <<<"$out" && [ ! -e cd-rate.opus ] || fail "Opus at 48 kHz only: exit $code: $out"
out=$("$render" --quiet --quality 11 2>&1); code=$?
[ "$code" -eq 2 ] && grep -q "0 to 10" <<<"$out" || fail "--quality out of range: $out"
out=$("$render" --quiet --quality 5 -o lossless.flac 2>&1); code=$?
[ "$code" -eq 2 ] && grep -q "quality is for" <<<"$out" && [ ! -e lossless.flac ] || fail "--quality for a FLAC output: exit $code: $out"

# ---------------------------------------------------------------------------------------------
# Streaming: peak memory does not grow with the file. Ten seconds and five minutes within a few MB
# of each other (holding the long one whole took 230 MB more). A sanitizer's quarantine and shadow
# memory would blur the figure, so instrumented builds check only that the long render is whole.
sox -R -n -r 48000 -c 2 -b 16 short.wav synth 10 pinknoise gain -10 || fail "sox making a short input"
sox -R -n -r 48000 -c 2 -b 16 long.wav synth 300 pinknoise gain -10 || fail "sox making a long input"
if [ "$instrumented" -eq 1 ]; then
    "$render" --quiet long.wav -o long-out.wav --bit-depth 24 || fail "long render"
else
    python3 - "$render" <<'PY' || fail "peak memory grows with the file"
import resource, subprocess, sys
def peak_kb(*args):
    # Each measurement in a child of its own, so one render's peak does not hide the other's.
    code = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True); "
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True, text=True).stdout)
short = peak_kb(sys.argv[1], "--quiet", "short.wav", "-o", "short-out.wav", "--bit-depth", "24")
long_ = peak_kb(sys.argv[1], "--quiet", "long.wav", "-o", "long-out.wav", "--bit-depth", "24")
print(f"peak memory: 10 s {short / 1024:.1f} MB, 300 s {long_ / 1024:.1f} MB")
assert long_ - short < 8 * 1024, (short, long_)
PY
fi
[ "$(soxi -s long-out.wav)" = "$(soxi -s long.wav)" ] || fail "the long render lost frames"
rm -f long.wav long-out.wav

# An album holds each file's gating blocks until its gain is known, and nothing more: 500 files
# peak within a few MB of 5 (each file's whole first-pass meter, kept, once took 2.3 MB). Under
# qemu-user every thread the renderer starts leaves memory of the emulator's behind (0.3 MB a
# thread in a program that only starts and joins them), so there the album is only rendered whole.
if [ "$instrumented" -eq 0 ]; then
    mkdir -p album500 && sox -R -n -r 48000 -c 2 -b 16 album500/take.wav synth 1 pinknoise gain -20 || fail "sox making an album take"
    for i in $(seq 1 500); do ln album500/take.wav "album500/take-$i.wav"; done
    rm album500/take.wav
    python3 - "$render" "${RENDER_EMULATOR:-}" <<'PY' || fail "an album's memory grows with its files"
import glob, subprocess, sys
def peak_kb(*args):
    code = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True); "
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True, text=True).stdout)
takes = sorted(glob.glob("album500/take-*.wav"))
# Two jobs at once in both runs, so that the files, not the machine's cores, make the difference.
album = [sys.argv[1], "--quiet", "-j", "2", "--target-lufs", "-16", "--album"]
five = peak_kb(*album, *takes[:5], "-o", "album5-out/")
all_ = peak_kb(*album, *takes, "-o", "album500-out/")
print(f"album peak memory: 5 files {five / 1024:.1f} MB, 500 files {all_ / 1024:.1f} MB")
assert len(takes) == 500 and len(glob.glob("album500-out/*.wav")) == 500
assert sys.argv[2] or all_ - five < 16 * 1024, (five, all_)
PY
    rm -rf album500 album5-out album500-out
fi

if [ "$failures" -eq 0 ]; then echo "render cli: all checks passed"; else exit 1; fi
