#!/usr/bin/env bash
# The Windows renderer under Wine with the names Windows users have: Latin-1, Japanese, Chinese and
# an emoji in folders and files, read from the wide command line and opened with the wide API;
# `-o FOLDER\` names a folder; two outputs that differ only in case are one file; Ctrl-C stops a
# render and keeps what was there. Runs once with Wine's default code page and once with the
# Japanese one (932), inside the Wine session of scripts/test-windows.sh:
#   unicode_names.sh WINDOWS_RENDERER_EXE
set -uo pipefail
renderer=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
z() { echo "Z:$(tr / '\\' <<< "$work/$1")"; }

tone() { sox -q -n -r 48000 -c 2 -b 16 "$1" synth "${2:-1}" sine 440 gain -6; }
mkdir -p "José" "A" "B"
tone "José/日本語.wav"
tone "José/🎵 take.wav"
tone "A/Take.wav"
tone "B/take.wav"

for locale in "" ja_JP.UTF-8; do
    label=${locale:-default code page}
    run() { if [ -n "$locale" ]; then LANG=$locale LC_ALL=$locale wine "$renderer" "$@"; else wine "$renderer" "$@"; fi; }
    rm -rf out "José/中文 mix.flac"

    # One file: names in, out and in the summary line.
    summary=$(run "$(z "José/日本語.wav")" -o "$(z "José/中文 mix.flac")" 2> err.txt) || fail "$label: exit $? for a Japanese input: $(cat err.txt)"
    [ -s "José/中文 mix.flac" ] || fail "$label: no 'José/中文 mix.flac' written"
    grep -qF "中文 mix.flac" <<< "$summary" || fail "$label: the summary does not name the output as written: $summary"

    # A batch into a folder named with a backslash.
    run --quiet "$(z "José/日本語.wav")" "$(z "José/🎵 take.wav")" -o "$(z out)\\" 2> err.txt || fail "$label: batch: $(cat err.txt)"
    for f in "out/日本語.wav" "out/🎵 take.wav"; do
        [ -s "$f" ] || fail "$label: batch wrote no '$f'"
    done
    rm -rf out
    run --quiet "$(z "José/🎵 take.wav")" -o "$(z out)\\" 2> err.txt || fail "$label: one input into 'out\\': $(cat err.txt)"
    [ -s "out/🎵 take.wav" ] || fail "$label: 'out\\' with one input is not a folder"

    # Take.wav and take.wav are one file on Windows: refused before anything is written.
    rm -rf out
    run --quiet "$(z A/Take.wav)" "$(z B/take.wav)" -o "$(z out)\\" 2> err.txt
    code=$?
    [ "$code" -eq 2 ] && grep -q "Take.wav" err.txt && grep -q "take.wav" err.txt && [ -z "$(ls out 2> /dev/null)" ] \
        || fail "$label: outputs differing in case: exit $code, wrote '$(ls out 2> /dev/null)': $(cat err.txt)"
done

# Ctrl-C in the middle of a render: the earlier file at that name stays, nothing is left beside it,
# and the exit code says so.
tone long.wav 600
echo "earlier take" > "José/kept.wav"
wine "$renderer" --quiet "$(z long.wav)" -o "$(z "José/kept.wav")" 2> err.txt &
launcher=$!
pid=""
for _ in $(seq 1 100); do
    # The Windows process itself, not this script, whose arguments name the program too.
    pid=$(pgrep -f 'vantorel-render\.exe --quiet' | head -n1)
    [ -n "$pid" ] && ls José/.kept.wav.* > /dev/null 2>&1 && break
    sleep 0.1
done
if [ -z "$pid" ]; then
    fail "Ctrl-C: the render did not start"
else
    kill -INT "$pid"
    wait "$launcher"
    code=$?
    [ "$code" -eq 130 ] || fail "Ctrl-C: exit code $code, not 130: $(cat err.txt)"
    [ "$(cat "José/kept.wav")" == "earlier take" ] || fail "Ctrl-C: the earlier file was replaced"
    [ -z "$(ls -A José | grep -v -e '^日本語.wav$' -e '^🎵 take.wav$' -e '^kept.wav$' -e '^中文 mix.flac$')" ] \
        || fail "Ctrl-C: left beside the output: $(ls -A José)"
fi

[ "$failures" -eq 0 ] && echo "renderer: Windows names, folders, case and Ctrl-C as Windows users have them" || exit 1
