#!/usr/bin/env bash
# The Windows Standalone under Wine starts, shows its window on the display, and quits cleanly
# when asked to close as Windows asks it (WM_CLOSE). Run inside the Wine session of
# scripts/test-windows.sh: standalone_check.sh VANTOREL_EXE
set -uo pipefail
exe=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT

wine "$exe" > "$log" 2>&1 &
pid=$!

# The main window, not the framework's hidden helper windows of the same title.
main_window() {
    xwininfo -root -tree 2> /dev/null | awk '/"Vantorel": \(/ { split($0, a, ")  "); split(a[2], s, "[x+]"); if (s[1] >= 200 && s[2] >= 200) { print; exit } }'
}

window=""
for _ in $(seq 1 120); do
    window=$(main_window)
    [ -n "$window" ] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.5
done
if [ -z "$window" ]; then
    echo "FAIL: the Standalone showed no window"
    cat "$log"
    kill "$pid" 2> /dev/null
    exit 1
fi
echo "window:$window"
sleep 2

# taskkill without /f posts WM_CLOSE to the program's top-level windows, as closing it does.
wine taskkill /im Vantorel.exe > /dev/null 2>&1
# Closing the audio devices under Wine takes several seconds.
for _ in $(seq 1 120); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.5
done
if kill -0 "$pid" 2> /dev/null; then
    echo "FAIL: the Standalone did not quit when its window was closed"
    kill "$pid"
    exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the Standalone quit with exit code $status"; cat "$log"; exit 1; }
echo "Standalone: window shown, closed, exit code 0"
