#!/usr/bin/env bash
# The application started on a desktop where no JACK server runs and ALSA serves: the window opens
# and the terminal shows none of JACK's probing ("Cannot connect to server socket" and the rest),
# nor a warning that no audio device is open. ALSA here is its null device, made the default by
# the run's own ~/.asoundrc, so that it serves on any machine, sound card or none. Runs on any X
# display:
#
#   app_quiet_start.sh PROGRAM
set -uo pipefail
program=$1
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

cat > "$work/.asoundrc" << 'ALSA'
pcm.!default {
    type null
    hint { show on description "Discards all sound" }
}
ALSA
# A JACK server name nobody runs: the probe fails as it does on a desktop without JACK.
HOME=$work JACK_DEFAULT_SERVER="vantorel-test-$$" "$program" > "$work/out" 2> "$work/err" &
pid=$!

# The main window (not the framework's hidden helpers of the same title) shows once the audio
# devices have been probed and opened.
shown=""
for _ in $(seq 1 120); do
    xwininfo -root -tree 2> /dev/null | grep -q '"Vantorel": ([^)]*)  [5-9][0-9][0-9]x[6-9][0-9][0-9]' && shown=yes && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.5
done
[ -n "$shown" ] || fail "the application showed no window: $(head -n 5 "$work/err")"
sleep 1 # anything the start prints late
kill "$pid"
wait "$pid" 2> /dev/null
pid=""

! grep -qiE 'Cannot connect to server|jack server|JackShm' "$work/err" || fail "JACK's probing reached the terminal: $(head -n 5 "$work/err")"
! grep -q 'no audio device' "$work/err" || fail "ALSA's null device did not open: $(cat "$work/err")"
# ALSA's own library may speak of the machine's configuration; nothing else is to be said.
! grep -qv '^ALSA lib' "$work/err" || fail "the start printed: $(grep -v '^ALSA lib' "$work/err" | head -n 5)"
echo "application: window shown, ALSA serving, nothing of JACK's probing on the terminal"
