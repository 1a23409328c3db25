#!/usr/bin/env bash
# The Windows installer under Wine: a silent install puts the VST3 where Windows hosts look and
# the programs and the Start-menu entry in place, a host loads the installed VST3 and runs audio
# through it, and a silent uninstall takes everything away again. Run inside the Wine session of
# scripts/test-windows.sh: installer_check.sh SETUP_EXE HOST_TESTS_EXE
set -uo pipefail
setup=$1
host_tests=$2
drive_c=${WINEPREFIX:?}/drive_c
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

installed=(
    "$drive_c/Program Files/Common Files/VST3/Vantorel.vst3/Contents/x86_64-win/Vantorel.vst3"
    "$drive_c/Program Files/Vantorel/Vantorel.exe"
    "$drive_c/Program Files/Vantorel/vantorel-render.exe"
    "$drive_c/Program Files/Vantorel/Uninstall.exe"
    "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantorel/Vantorel.lnk"
)

wine "$setup" /S || fail "the silent install ended with an error"
for f in "${installed[@]}"; do
    [ -f "$f" ] || fail "not installed: ${f#"$drive_c"/}"
done
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel' /v QuietUninstallString > /dev/null 2>&1 \
    || fail "no uninstall entry in the registry"

# The host suite's loading, parameter, state and processing tests, on the installed copy.
VANTOREL_TEST_VST3="C:/Program Files/Common Files/VST3/Vantorel.vst3/Contents/x86_64-win/Vantorel.vst3" \
    wine "$host_tests" --gtest_filter='Formats/HostedPluginTest.*' --gtest_brief=1 || fail "the installed VST3 does not load or process"

# The uninstaller runs from a copy of itself and returns at once: wait for its work.
wine "$drive_c/Program Files/Vantorel/Uninstall.exe" /S || fail "the silent uninstall ended with an error"
for _ in $(seq 1 60); do
    [ -e "$drive_c/Program Files/Vantorel" ] || [ -e "$drive_c/Program Files/Common Files/VST3/Vantorel.vst3" ] || break
    sleep 0.5
done
for f in "${installed[@]}" "$drive_c/Program Files/Vantorel" "$drive_c/Program Files/Common Files/VST3/Vantorel.vst3"; do
    [ -e "$f" ] && fail "left after uninstalling: ${f#"$drive_c"/}"
done
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel' > /dev/null 2>&1 \
    && fail "the uninstall entry stayed in the registry"
# The same run now finds nothing: it did load the installed copy, and that copy is gone.
VANTOREL_TEST_VST3="C:/Program Files/Common Files/VST3/Vantorel.vst3/Contents/x86_64-win/Vantorel.vst3" \
    wine "$host_tests" --gtest_filter='Formats/HostedPluginTest.*' --gtest_brief=1 > /dev/null 2>&1 \
    && fail "a host still loads the VST3 after uninstalling"

[ "$failures" -eq 0 ] && echo "installer: installed, loaded, uninstalled" || exit 1
