#!/usr/bin/env bash
# Builds Vantorel for Windows (scripts/build-windows.sh) and tests it under Wine: the imports of
# the three programs, the engine, processor and state tests and the host tests built for Windows
# (the latter loading the built VST3), the renderer against the Linux renderer, and the
# Standalone's window, and the installer. One new Wine prefix per run; every Wine program of the run shares one
# virtual display with a window manager and, where the system allows, a network namespace without network, so that the
# editors' update query fails at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build-windows}
linux_build=${LINUX_BUILD_DIR:-build}

if [[ ${1:-} == --in-session ]]; then
    shift
    echo "== Wine prefix"
    # Its only output is about the 32-bit half of Wine, which nothing here uses.
    wineboot -i > "$WINEPREFIX.boot.log" 2>&1 || { cat "$WINEPREFIX.boot.log"; exit 1; }
    echo "== Windows tests under Wine"
    ctest --test-dir "$build_dir" --output-on-failure --timeout 900
    echo "== renderer: Windows against Linux"
    tests/windows/compare_renders.sh "$1" "$2"
    echo "== renderer: Windows names, folders, case and Ctrl-C"
    tests/windows/unicode_names.sh "$2"
    echo "== Standalone: its live window"
    tests/support/standalone_live.sh "$5" "$1" wine "$3"
    echo "== Standalone: Windows display scaling at 125, 150 and 200 %"
    # Programs read the display's scale when they start: one run per setting, then back to 100 %.
    for setting in 120:1.25 144:1.5 192:2; do
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${setting%%:*}" /f > /dev/null
        # A new user's Standalone: the last run's click on pin 2 is in the settings it saved.
        rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Vantorel/Vantorel.settings
        VANTOREL_LIVE_SCALE=${setting#*:} tests/support/standalone_live.sh "$5" "$1" wine "$3"
    done
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f > /dev/null
    echo "== installer: silent install, the installed VST3 loaded, an update from an earlier version, silent uninstall"
    tests/windows/installer_check.sh "$4" "$build_dir/tests/windows/vantorel_host_tests_artefacts/Release/vantorel_host_tests.exe" "$6"
    # The display goes when this returns; no Wine process may outlive it.
    wineserver -w
    exit 0
fi

# Through a file: a failed build must stop the run here, which a process substitution would hide.
built=$(mktemp)
scripts/build-windows.sh > "$built"
mapfile -t outputs < "$built"
rm -f "$built"
standalone=${outputs[1]}
renderer=${outputs[2]}
setup=$(scripts/package-windows.sh "${outputs[@]}")
# An earlier version for the installer's update test: its manual had a page and a folder this one lacks.
earlier_dir=$(mktemp -d /tmp/vantorel-earlier.XXXXXX)
trap 'rm -rf "$earlier_dir"' EXIT
mkdir -p "$earlier_dir/manual/retired"
echo '<html><body>An earlier page</body></html>' > "$earlier_dir/manual/retired.html"
cp docs/manual/images/"$(ls docs/manual/images | grep -m1 '\.png$')" "$earlier_dir/manual/retired/old.png"
earlier_setup=$(OUT_DIR=$earlier_dir PACKAGE_VERSION=1.0.0 MANUAL_EXTRA=$earlier_dir/manual scripts/package-windows.sh "${outputs[@]}")

echo "== imports of the Windows programs"
tests/windows/check_imports.sh "${outputs[0]}/Contents/x86_64-win/Vantorel.vst3" "$standalone" "$renderer"

# The Linux renderer draws the reference pictures and renders the reference audio; the Linux host
# tests' binary reads the screen for the Standalone's check.
linux_host_tests=$linux_build/tests/hosts/vantorel_host_tests_artefacts/Release/vantorel_host_tests
if [[ ! -x $linux_build/tools/vantorel-render || ! -x $linux_host_tests ]]; then
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_TESTS=ON > /dev/null
    cmake --build "$linux_build" -j"${JOBS:-2}" --target vantorel-render vantorel_host_tests
fi
linux_host_tests=$(cd "$(dirname "$linux_host_tests")" && pwd)/vantorel_host_tests

WINEPREFIX=$(mktemp -d /tmp/vantorel-wine.XXXXXX)
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
# No prompts to install Wine's .NET and browser engine (nothing here uses them), and no desktop
# entries in the user's home for the Start-menu shortcuts the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
trap 'wineserver -k 2> /dev/null || true; rm -rf "$WINEPREFIX" "$WINEPREFIX.boot.log" "$earlier_dir"' EXIT

linux_renderer=$(cd "$linux_build" && pwd)/tools/vantorel-render
# Tall enough for the Standalone at a display scale of 200 %.
# Openbox manages the display, so the host's and the Standalone's windows are normal managed
# top-level windows, as on a desktop.
session=(xvfb-run -a -s "-screen 0 1600x1536x24" tests/support/with-window-manager.sh "$0" --in-session "$linux_renderer" "$renderer" "$standalone" "$setup" "$linux_host_tests" "$earlier_setup")
if unshare --net true 2> /dev/null; then
    VANTOREL_TEST_OFFLINE=1 unshare --net "${session[@]}"
else
    echo "test-windows.sh: no network namespace available; editor tests will be skipped" >&2
    "${session[@]}"
fi
