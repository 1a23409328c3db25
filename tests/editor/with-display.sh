#!/bin/sh
# GUI tests need an X server: the caller's when there is one, else a private virtual one. With
# VANTOREL_WINDOW_MANAGER=openbox the private one runs Debian's openbox, as every desktop runs a
# window manager: it frames, places and focuses the windows, which a bare server does not.
if [ -n "$DISPLAY" ]; then
    exec "$@"
fi

# A bare server has no window manager, so the WM_PROTOCOLS and WM_STATE atoms that JUCE uses
# on every window do not exist and creating one fails with BadAtom. Setting root properties of
# those names (xprop, from x11-utils) makes them; -noreset keeps them between clients.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /bin/sh -c '
    xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW &&
    xprop -root -f WM_STATE 32c -set WM_STATE 1 || exit 1
    if [ "${VANTOREL_WINDOW_MANAGER:-none}" = openbox ]; then
        command -v openbox > /dev/null || { echo "with-display.sh: openbox is not installed" >&2; exit 1; }
        openbox --sm-disable > /dev/null 2>&1 &
        wm=$!
        # Ready once it names itself on the root window.
        i=0
        until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; do
            i=$((i + 1))
            [ $i -lt 100 ] && kill -0 $wm 2> /dev/null || { echo "with-display.sh: openbox did not start" >&2; exit 1; }
            sleep 0.1
        done
        "$@"
        status=$?
        kill $wm 2> /dev/null
        exit $status
    fi
    exec "$@"' with-display "$@"
