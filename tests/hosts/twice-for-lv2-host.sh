#!/bin/sh
# Runs a live-window test of the LV2 in the framework's LV2 host, and once more if it fails. That
# host now and then leaves its own embedding window at the editor's old size after it opens or
# resizes (1 x 1, or 512 x 640 under a 640 x 800 editor; about one run in ten here), so the screen
# shows black where the plug-in's window, whole beneath it, would be. A fault of ours fails both.
"$@" && exit 0
echo "twice-for-lv2-host.sh: the first run failed; once more, as the LV2 host's embedding can lag" >&2
exec "$@"
