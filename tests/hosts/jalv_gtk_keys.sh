#!/usr/bin/env bash
# A GTK host nobody here wrote, as a user meets it: Debian's jalv.gtk3 embeds the LV2's panel on a
# desktop with a window manager. After a click on the panel's background, a knob, a pin or the
# power switch, the host's Ctrl+Q must still quit jalv; Tab in jalv, which hands its keys on to
# the embedded panel, and a double-click on the panel's background both bring the keys to pin 1
# so that Page Up moves it, and Escape gives them back. A peer LV2 from
# Debian goes through the same clicks first: if it fails, the harness, not our panel, is at fault.
#
#   jalv_gtk_keys.sh HOST_TESTS RENDERER LV2_BUNDLE PLUGIN_URI
#
# HOST_TESTS is the Linux host tests' binary (its --panel-check reads the screen), RENDERER the
# renderer, which draws the panel's expected picture. Needs a display (run it through
# offline-display.sh with VANTOREL_WINDOW_MANAGER=openbox). Exits 77 when a tool is missing.
set -uo pipefail
host_tests=$1 renderer=$2 uri=$4
bundle_dir=$(cd "$(dirname "$3")" && pwd) || { echo "FAIL: no LV2 bundle at $3"; exit 1; }
peer_uri=http://gareus.org/oss/lv2/darc#stereo

for tool in jackd jack_wait jalv.gtk3 xdotool xwininfo; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[[ -n ${DISPLAY:-} ]] || { echo "SKIP: no display"; exit 77; }
[[ -d /usr/lib/lv2/darc.lv2 ]] || { echo "SKIP: the peer LV2 (Debian's x42-plugins) is not installed"; exit 77; }

work=$(mktemp -d)
jackd_pid="" jalv_pid=""
cleanup() {
    for pid in "$jalv_pid" "$jackd_pid"; do
        [[ -n $pid ]] && kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [[ -f $work/jalv.log ]] && tail -n 20 "$work/jalv.log"
    exit 1
}

export JACK_DEFAULT_SERVER="vantorel-keys-$$-$RANDOM" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start"

# The innermost window of `$1`x`$2` pixels on the screen, as WxH+X+Y (X and Y absolute).
find_panel() {
    xwininfo -root -tree 2> /dev/null |
        awk -v w="$1" -v h="$2" '{ for (i = 1; i <= NF; i++) if ($i ~ "^" w "x" h "\\+") { split($(i + 1), p, "+"); g = w "x" h "+" p[2] "+" p[3] } } END { print g }'
}

# Starts jalv.gtk3 with `$1` and waits for the window of `$2`x`$3` pixels that jalv embeds the
# plug-in's panel in, and for the window manager to give jalv the keyboard; sets `panel` to the
# panel's WxH+X+Y on the screen.
panel=""
open_host() {
    local plugin=$1 width=$2 height=$3
    HOME=$work LV2_PATH=$bundle_dir:/usr/lib/lv2 jalv.gtk3 "$plugin" > "$work/jalv.log" 2>&1 &
    jalv_pid=$!
    panel=""
    for _ in $(seq 1 100); do
        kill -0 "$jalv_pid" 2> /dev/null || fail "jalv.gtk3 ended while opening $plugin"
        panel=$(find_panel "$width" "$height")
        [[ -n $panel ]] && break
        sleep 0.2
    done
    [[ -n $panel ]] || fail "jalv.gtk3 showed no $width x $height panel for $plugin"
    for _ in $(seq 1 50); do
        xdotool search --pid "$jalv_pid" 2> /dev/null | grep -qx "$(xdotool getwindowfocus 2> /dev/null)" && break
        sleep 0.1
    done
    sleep 0.5 # the panel's first paint, and the window manager's last move
    panel=$(find_panel "$width" "$height")
}

# True when jalv ends within five seconds.
ended() {
    for _ in $(seq 1 50); do
        kill -0 "$jalv_pid" 2> /dev/null || { wait "$jalv_pid" 2> /dev/null; jalv_pid=""; return 0; }
        sleep 0.1
    done
    return 1
}

"$renderer" -o "$work/demo.wav" --editor-png "$work/defaults.png" --quiet || fail "the renderer drew no picture"
check() { "$host_tests" --panel-check "$panel" "$work/defaults.png" "$@" 2>&1; }

# Opens the plug-in, clicks at (x, y) of its panel, checks that jalv kept running on the click
# alone, then presses Ctrl+Q: jalv must quit.
click_then_quit() {
    local plugin=$1 width=$2 height=$3 x=$4 y=$5 what=$6 out
    open_host "$plugin" "$width" "$height"
    # Our panel is judged once it shows: jalv's own windows of its size come first, and a click
    # on them is not a click on the panel.
    if [[ $plugin == "$uri" ]]; then
        out=$(check --wait 10000) || fail "the panel in jalv does not show the defaults: $out"
    fi
    read -r px py <<< "$(awk -F+ '{ print $2, $3 }' <<< "$panel")"
    xdotool mousemove $((px + x)) $((py + y)) click 1
    sleep 0.7
    kill -0 "$jalv_pid" 2> /dev/null || fail "jalv ended on a click on $what, before any key"
    local focus
    focus=$(xdotool getwindowfocus 2> /dev/null)
    xdotool key ctrl+q
    ended || fail "after a click on $what (the keyboard at window $focus), Ctrl+Q did not quit jalv: the panel kept the host's keys"
    echo "after a click on $what, Ctrl+Q quit jalv"
}

# The peer, clicked in the middle of its panel: the harness must see jalv quit.
click_then_quit "$peer_uri" 356 484 178 242 "the peer's panel"

# Ours: the background, the INPUT knob, pin 3 and the power switch.
click_then_quit "$uri" 512 640 150 75 "the background"
click_then_quit "$uri" 512 640 60 510 "the INPUT knob"
click_then_quit "$uri" 512 640 162 300 "pin 3"
click_then_quit "$uri" 512 640 38 36 "the power switch"

# Tab in jalv goes to the embedded panel, which jalv then hands its keys to; Tab in the panel
# reaches pin 1 and Page Up moves it, the rest of the panel as it was.
open_host "$uri" 512 640
out=$(check --wait 10000) || fail "the panel in jalv does not show the defaults: $out"
moved=""
for tabs in 1 2 3; do
    xdotool key Tab
    sleep 0.3
    xdotool key Prior
    sleep 0.3
    xdotool key Escape
    if out=$(check --wait 1500 --moved 1); then
        moved=yes
        break
    fi
    echo "after $tabs Tab: $out" >&2
done
[[ -n $moved ]] || fail "Tab in jalv never brought the keys to pin 1: $out"
echo "Tab in jalv brought the keys to pin 1 and Page Up moved it"
xdotool key Escape ctrl+q
ended || fail "after Escape in the panel, Ctrl+Q did not quit jalv"
# The way in that needs nothing from the host: a double-click on the background brings the keys
# to pin 1, Page Up moves it, and after Escape the host's Ctrl+Q works again.
open_host "$uri" 512 640
out=$(check --wait 10000) || fail "the panel in jalv does not show the defaults: $out"
read -r px py <<< "$(awk -F+ '{ print $2, $3 }' <<< "$panel")"
xdotool mousemove $((px + 150)) $((py + 75)) click --repeat 2 --delay 80 1
sleep 0.5
xdotool key Prior
sleep 0.3
xdotool key Escape
out=$(check --wait 2000 --moved 1) || fail "a double-click on the background and Page Up did not move pin 1 alone: $out"
echo "a double-click on the background brought the keys to pin 1 and Page Up moved it"
xdotool key ctrl+q
ended || fail "after the double-click and Escape, Ctrl+Q did not quit jalv"
echo "PASS: jalv.gtk3 kept its keys after every click and handed them to the panel on Tab and a double-click"
