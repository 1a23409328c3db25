#!/bin/sh
# GUI tests need an X server: the caller's when there is one, else a private virtual one. With
# VANTOREL_WINDOW_MANAGER=openbox the private one runs a window manager, as every desktop does.
if [ -n "$DISPLAY" ]; then
    exec "$@"
fi

# A bare server has no window manager, so the WM_PROTOCOLS and WM_STATE atoms that JUCE uses
# on every window do not exist and creating one fails with BadAtom. Setting root properties of
# those names (xprop, from x11-utils) makes them; -noreset keeps them between clients.
manager=""
[ "${VANTOREL_WINDOW_MANAGER:-none}" = openbox ] && manager="$(dirname "$0")/../support/with-window-manager.sh"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /bin/sh -c '
    xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW &&
    xprop -root -f WM_STATE 32c -set WM_STATE 1 &&
    exec ${0:+/bin/sh "$0"} "$@"' "$manager" "$@"
