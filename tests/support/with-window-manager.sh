#!/bin/sh
# Runs a command on the current X display with Debian's openbox managing its windows, as every
# desktop has a window manager: it frames, places and focuses windows, which a bare server does not.
#
#   with-window-manager.sh COMMAND [ARGUMENTS...]
command -v openbox > /dev/null || { echo "with-window-manager.sh: openbox is not installed" >&2; exit 1; }
openbox --sm-disable > /dev/null 2>&1 &
wm=$!
# Ready once it names itself on the root window.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; do
    i=$((i + 1))
    if [ $i -ge 100 ] || ! kill -0 $wm 2> /dev/null; then
        echo "with-window-manager.sh: openbox did not start" >&2
        exit 1
    fi
    sleep 0.1
done
"$@"
status=$?
kill $wm 2> /dev/null
wait $wm 2> /dev/null
exit $status
