#!/bin/sh
# Runs a test binary that opens the built plug-in's editors: on a display (the editor tests'
# wrapper) and inside an empty network namespace, so that nothing an editor starts reaches the
# network; any query fails at once. Without namespaces (needs root or user namespaces) the
# binary still runs, and its editor tests skip themselves.
here=$(dirname "$0")
display="$here/../editor/with-display.sh"

if unshare --net true 2>/dev/null; then
    export VANTOREL_TEST_OFFLINE=1
    exec unshare --net /bin/sh "$display" "$@"
fi

echo "offline-display.sh: no network namespace available; editor tests will be skipped" >&2
exec /bin/sh "$display" "$@"
