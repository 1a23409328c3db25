#!/usr/bin/env bash
# The Standalone's live window judged by its pixels, as a person sees it: right after it opens the
# panel shows the default settings (the renderer's picture of them), the host's keys after clicks
# change nothing while Tab still drives a pin, a click high in pin 2's column
# moves that pin and nothing else, and a request to close the window ends the program within a few
# seconds with exit code 0, its settings saved. Runs on any X display, with or without a window manager:
#
#   standalone_live.sh HOST_TESTS RENDERER PROGRAM [ARGUMENTS...]
#
# HOST_TESTS is the Linux host tests' binary (its --panel-check reads the screen), RENDERER the
# Linux renderer, PROGRAM the Standalone: the Linux one, or `wine Vantorel.exe`. With
# VANTOREL_LIVE_SCALE set (1.25, say: the display's scale, which the caller has set up), the panel
# must show at that scale, drawn from the pictures the renderer uses for it. On Linux at scale 1 the
# window is also dragged to 150 % by its edge: the whole panel follows and the size is remembered.
set -uo pipefail
host_tests=$1 renderer=$2
shift 2
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$work/log" ] && grep -v '^ALSA lib' "$work/log" | tail -n 20
    exit 1
}

scale=${VANTOREL_LIVE_SCALE:-1}
# A panel position scaled to the display, rounded.
at() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
"$renderer" -o "$work/demo.wav" --editor-png "$work/defaults.png" --editor-scale "$scale" --quiet || fail "the renderer drew no picture"

# A home of its own: the Linux Standalone keeps its settings there (Wine's prefix is the run's own).
if [[ $1 == wine ]]; then
    "$@" > "$work/log" 2>&1 &
else
    HOME=$work XDG_CONFIG_HOME=$work/.config "$@" > "$work/log" 2>&1 &
fi
pid=$!

# The main window, not the framework's hidden helper windows of the same title: its id and
# geometry as WxH+X+Y, X and Y on the screen (under a window manager the window sits in a frame).
main_window() {
    xwininfo -root -tree 2> /dev/null | awk '/"Vantorel": \(/ { split($0, a, ")  "); n = split(a[2], s, "[x+ ]"); if (s[1] >= 500 && s[2] >= 600) { print $1, s[1] "x" s[2] "+" s[n - 1] "+" s[n]; exit } }'
}
window=""
for _ in $(seq 1 120); do
    window=$(main_window)
    [ -n "$window" ] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.5
done
[ -n "$window" ] || fail "the Standalone showed no window"
read -r id geometry <<< "$window"
echo "window $id $geometry"

check() {
    "$host_tests" --panel-check "$geometry" "$work/defaults.png" "$@" 2>&1
}
out=$(check --wait 10000 --save "$work/opened.png") || fail "right after opening the panel is not the defaults' picture: $out"
read -r _ ox oy <<< "$(head -n1 <<< "$out")"
echo "panel at $ox,$oy shows the default settings"

# The keys a host uses (go to start, delete, nudge, play and stop) after a click change nothing:
# a click on the INPUT knob gives it no keys, and Space after a click on the power switch does not
# work the switch (it is clicked back on, so the panel must show the defaults again).
settled() { sleep 0.5; check "$@"; }
xdotool mousemove $((ox + $(at 60))) $((oy + $(at 510))) click 1 key Home Delete Left
out=$(settled) || fail "the host's keys after a click on the INPUT knob changed the panel: $out"
xdotool mousemove $((ox + $(at 35))) $((oy + $(at 33))) click 1 sleep 0.3 key space sleep 0.3 click 1
out=$(settled) || fail "Space after a click on the power switch worked the switch: $out"
echo "the host's keys after clicks on a knob and the switch changed nothing"
# Tab brings the keys to pin 1, Page Up moves it and Escape hands the keys back (no focus ring).
xdotool key Tab Prior Escape
out=$(check --wait 2000 --moved 1) || fail "Tab and Page Up did not move pin 1 alone: $out"
xdotool key Tab Next Escape
out=$(check --wait 2000) || fail "Tab and Page Down did not bring pin 1 back: $out"
echo "Tab, Page Up and Down, and Escape drove pin 1"

# Pin 2's column is 28 pixels wide from x = 110, 320 tall from y = 135; the thumb snaps to a click.
xdotool mousemove $((ox + $(at 124))) $((oy + $(at 195))) click 1
out=$(check --wait 2000 --moved 2) || fail "the click on pin 2 did not move it alone: $out"
echo "a click on pin 2 moved it"

if [[ $1 != wine && $scale == 1 ]]; then
    # The window's edge dragged out by a quarter and a half of the panel: the panel fills it.
    read -r ww wh <<< "$(tr 'x+' '  ' <<< "$geometry" | awk '{ print $1, $2 }')"
    sleep 1.2 # what a host does in the window's first second is not the user's choice
    xdotool windowmove "$id" 0 0 windowsize "$id" $((ww + 256)) $((wh + 320))
    "$renderer" -o "$work/demo.wav" --editor-png "$work/wide.png" --editor-scale 1.5 --quiet || fail "the renderer drew no 1.5 picture"
    # Where the window ended up: a window manager keeps its frame's title bar above it.
    for _ in $(seq 1 20); do
        read -r _ geometry <<< "$(main_window)"
        [[ $geometry == "$((ww + 256))x$((wh + 320))+"* ]] && break
        sleep 0.1
    done
    out=$("$host_tests" --panel-check "$geometry" "$work/wide.png" --wait 3000 --moved 2 2>&1) || fail "the window dragged to 150 % does not show the whole panel at 150 %: $out"
    for _ in $(seq 1 30); do
        grep -q 'val="150"' "$work/.config/Vantorel/editor.settings" 2> /dev/null && break
        sleep 0.1
    done
    grep -q 'val="150"' "$work/.config/Vantorel/editor.settings" 2> /dev/null || fail "the size the window was dragged to is not remembered"
    echo "the window dragged to 150 % shows the whole panel at 768 x 960 and remembers the size"
fi

# Where the Standalone keeps its settings, which it must save as it closes.
if [[ $1 == wine ]]; then
    settings=${WINEPREFIX:?}/drive_c/users/$(whoami)/AppData/Roaming/Vantorel/Vantorel.settings
else
    settings=$work/.config/Vantorel.settings
fi
touch "$work/close-requested"

# Closed as a window manager closes it, or as Windows asks a program to close (taskkill).
if [[ $1 == wine ]]; then
    wine taskkill /im "$(basename "${@: -1}")" > /dev/null 2>&1
else
    "$host_tests" --panel-check --close "$id" || fail "could not ask the window to close"
fi
for _ in $(seq 1 50); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2> /dev/null && fail "the Standalone did not end within 5 s of the close request"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "the Standalone ended with exit code $status"
[[ -f $settings && $settings -nt $work/close-requested ]] && grep -q 'name="filterState"' "$settings" ||
    fail "the Standalone did not save its settings as it closed ($settings)"
echo "Standalone: defaults shown, pin moved by a click, closed within 5 s, exit code 0, settings saved"
