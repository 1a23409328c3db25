#!/usr/bin/env bash
# Runs the built LV2 bundle in Debian's console jalv on a private JACK server (dummy driver), feeds it
# a click, records what comes out, lists and loads its presets, and lets it exit when its input ends.
# Usage: jalv_smoke.sh LV2_BUNDLE PLUGIN_URI
# Exits 77 (skipped) when JACK or jalv is not installed.
set -euo pipefail

bundle=${1:?LV2 bundle}
uri=${2:?plug-in URI}
# The README tells JACK users to start it as `jalv URI`: that URI must be the one the bundle has.
readme=$(dirname "$0")/../../README.md
grep -qF "\`jalv $uri\`" "$readme" || { echo "FAIL: the README's jalv line does not name $uri"; exit 1; }
skip=77
client=vantorel_smoke
click=vantorel_smoke_click

for tool in jackd jack_wait jack_lsp jack_connect jack_metro jack_rec jalv; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian packages jackd2 and jalv)"
        exit "$skip"
    fi
done

work=$(mktemp -d)
jackd_pid="" jalv_pid="" click_pid=""

# Stops only what this script started, newest first, and never the user's own JACK server.
cleanup() {
    exec 3>&- 2>/dev/null || true
    for pid in "$click_pid" "$jalv_pid" "$jackd_pid"; do
        if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")"
        cat "$log"
    done
    exit 1
}

# Polls for up to ten seconds; a slow machine only makes it wait longer.
wait_for() {
    local i
    for ((i = 0; i < 100; i++)); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

has_port() { jack_lsp 2>/dev/null | grep -qx "$1"; }

# A server name of our own, so parallel runs and a running desktop server never meet.
export JACK_DEFAULT_SERVER="vantorel-smoke-$$-$RANDOM"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "JACK server $JACK_DEFAULT_SERVER did not start"

# jalv reads commands from this pipe and exits when it closes.
mkfifo "$work/commands"
LV2_PATH=$(dirname "$bundle") timeout 60 jalv -n "$client" -x "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/commands"

for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    wait_for has_port "$client:$port" || fail "jalv did not register $client:$port"
done

# Nothing but this script may hold the pipe open, or jalv never sees its input end.
jack_metro -n "$click" -b 240 -f 440 -A 0.5 -D 50 >"$work/click.log" 2>&1 3>&- &
click_pid=$!
wait_for has_port "$click:240_bpm" || fail "the click source did not start"
for port in audio_in_1 audio_in_2; do
    jack_connect "$click:240_bpm" "$client:$port" || fail "could not connect the click to $client:$port"
done

jack_rec -f "$work/out.wav" -d 2 -b 16 "$client:audio_out_1" "$client:audio_out_2" >"$work/rec.log" 2>&1 3>&- ||
    fail "recording the plug-in's output failed"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv died while running the plug-in"

# 16-bit PCM after a 44-byte header: any non-zero byte means the click came through.
[[ $(tail -c +45 "$work/out.wav" | tr -d '\000' | head -c 1 | wc -c) -eq 1 ]] || fail "the plug-in's output stayed silent"

# Loading INVERT runs the plug-in's program change inside jalv; a crash there shows in the exit status.
echo presets >&3
echo "preset $uri:preset4" >&3
exec 3>&-

status=0
wait "$jalv_pid" || status=$?
jalv_pid=""
[[ $status -ne 124 ]] || fail "jalv did not exit after its input closed"
[[ $status -eq 0 ]] || fail "jalv exited with status $status"

grep -q "^Plugin: *$uri\$" "$work/jalv.log" || fail "jalv did not report the plug-in"
for program in Default Gate VocalLeveler INVERT Ducking; do
    grep -q "($program)\$" "$work/jalv.log" || fail "jalv did not list the preset $program"
done

echo "PASS: jalv ran $uri on JACK server $JACK_DEFAULT_SERVER"
