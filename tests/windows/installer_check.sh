#!/usr/bin/env bash
# The Windows installer under Wine: a silent install puts the VST3 where Windows hosts look and
# the programs, the user's manual and the Start-menu entries ("Vantorel", "Vantorel Manual") in
# place, a host loads the installed VST3 and runs audio through it, and a silent uninstall takes everything away again. Then as a user who chose a
# folder of their own: an update installed without naming it goes to that folder, one copy and one
# Apps entry (version, publisher, size, icon) remain, and the uninstall removes every file of ours
# and leaves the user's own files alone. Both times an earlier version whose manual had files this
# one no longer has is installed first: the update removes them, and after the uninstall no folder
# of ours is left. Run inside the Wine session of scripts/test-windows.sh:
#   installer_check.sh SETUP_EXE HOST_TESTS_EXE EARLIER_SETUP_EXE
# where EARLIER_SETUP_EXE's manual also has retired.html and retired/old.png.
set -uo pipefail
setup=$1
host_tests=$2
earlier=$3
drive_c=${WINEPREFIX:?}/drive_c
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorel'
vst3="$drive_c/Program Files/Common Files/VST3/Vantorel.vst3"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantorel"
ours() { # the files an install into folder $1 makes
    echo "$vst3/Contents/x86_64-win/Vantorel.vst3"
    echo "$1/Vantorel.exe"
    echo "$1/vantorel-render.exe"
    echo "$1/Uninstall.exe"
    echo "$1/Manual/index.html"
    echo "$1/Manual/images/panel.png"
    echo "$start_menu/Vantorel.lnk"
    echo "$start_menu/Vantorel Manual.lnk"
}
# A shortcut keeps its target's path in ANSI or UTF-16 text; the manual's must open the installed page.
# (Read whole first: grep -q closing the pipe early would fail the pipeline under pipefail.)
points_to_manual() {
    local text
    text=$({ strings -a "$start_menu/Vantorel Manual.lnk"; strings -a -el "$start_menu/Vantorel Manual.lnk"; } 2> /dev/null)
    grep -qi 'Manual\\index\.html' <<< "$text"
}
value() { wine reg query "$key" /v "$1" 2> /dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
entries() { wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2> /dev/null | tr -d '\r' | grep -ci 'vantorel'; }

# The uninstaller runs from a copy of itself and returns at once: wait for its work, whose last
# step removes the Apps entry.
uninstall() {
    wine "$1/Uninstall.exe" /S || fail "the silent uninstall ended with an error"
    for _ in $(seq 1 60); do
        [ "$(entries)" -eq 0 ] && break
        sleep 0.5
    done
}

loads() {
    VANTOREL_TEST_VST3="C:/Program Files/Common Files/VST3/Vantorel.vst3/Contents/x86_64-win/Vantorel.vst3" \
        wine "$host_tests" --gtest_filter='Formats/HostedPluginTest.*' --gtest_brief=1 "$@"
}

# The default folder.
default_dir="$drive_c/Program Files/Vantorel"
wine "$setup" /S || fail "the silent install ended with an error"
mapfile -t files < <(ours "$default_dir")
for f in "${files[@]}"; do
    [ -f "$f" ] || fail "not installed: ${f#"$drive_c"/}"
done
[ -n "$(value QuietUninstallString)" ] || fail "no uninstall entry in the registry"
points_to_manual || fail "the Start-menu entry 'Vantorel Manual' does not open Manual\\index.html"
# The host suite's loading, parameter, state and processing tests, on the installed copy.
loads || fail "the installed VST3 does not load or process"
uninstall "$default_dir"
for f in "${files[@]}" "$default_dir/Manual" "$default_dir" "$vst3" "$start_menu"; do
    [ -e "$f" ] && fail "left after uninstalling: ${f#"$drive_c"/}"
done
[ "$(entries)" -eq 0 ] || fail "the uninstall entry stayed in the registry"
# The same run now finds nothing: it did load the installed copy, and that copy is gone.
loads > /dev/null 2>&1 && fail "a host still loads the VST3 after uninstalling"

# The earlier version, then this one over it: what only the earlier one had goes with the update.
retired() { # the files and folder only the earlier version installed into folder $1
    echo "$1/Manual/retired.html"
    echo "$1/Manual/retired/old.png"
    echo "$1/Manual/retired"
}
wine "$earlier" /S || fail "the earlier version's silent install ended with an error"
[ -f "$default_dir/installed-files.txt" ] || fail "the install recorded no list of what it installed"
while read -r f; do
    [ -e "$f" ] || fail "the earlier version did not install ${f#"$drive_c"/}"
done < <(retired "$default_dir")
wine "$setup" /S || fail "the update over the earlier version ended with an error"
while read -r f; do
    [ -e "$f" ] && fail "left by the update from the earlier version: ${f#"$drive_c"/}"
done < <(retired "$default_dir")
for f in "${files[@]}"; do
    [ -f "$f" ] || fail "not installed by the update over the earlier version: ${f#"$drive_c"/}"
done
uninstall "$default_dir"
for f in "$default_dir" "$vst3" "$start_menu"; do
    [ -e "$f" ] && fail "left after the update and the uninstall: ${f#"$drive_c"/} ($(find "$f" | head -n 5 | tr '\n' ' '))"
done
[ "$(entries)" -eq 0 ] || fail "the uninstall entry stayed in the registry after the update"

# A folder of the user's own, with a file of theirs in it, then an update that names no folder.
own_dir="$drive_c/Studio Tools/Vantorel"
mkdir -p "$own_dir"
echo "my notes" > "$own_dir/notes.txt"
mkdir -p "$own_dir/Manual" && echo "my mix notes" > "$own_dir/Manual/mix-notes.txt"
# The Standalone's settings and the editor's window size, as a user's sessions leave them.
settings_dir="$drive_c/users/$(whoami)/AppData/Roaming/Vantorel"
mkdir -p "$settings_dir"
[ -f "$settings_dir/Vantorel.settings" ] || echo '<PROPERTIES/>' > "$settings_dir/Vantorel.settings"
[ -f "$settings_dir/editor.settings" ] || echo '<PROPERTIES><VALUE name="editorZoomPercent" val="150"/></PROPERTIES>' > "$settings_dir/editor.settings"
settings_before=$(cat "$settings_dir"/*.settings | md5sum)
# NSIS takes the folder unquoted, spaces and all, at the end of its command line; cmd passes it so.
wine cmd /c "$(winepath -w "$earlier") /S /D=C:\Studio Tools\Vantorel" || fail "the install into a folder of one's own ended with an error"
wine "$setup" /S || fail "the update ended with an error"
mapfile -t files < <(ours "$own_dir")
for f in "${files[@]}"; do
    [ -f "$f" ] || fail "not in the user's folder after the update: ${f#"$drive_c"/}"
done
[ -e "$default_dir" ] && fail "the update made a second copy in ${default_dir#"$drive_c"/}"
[ "$(entries)" -eq 1 ] || fail "the Apps list has $(entries) Vantorel entries, not one"
[ "$(value InstallLocation)" == 'C:\Studio Tools\Vantorel' ] || fail "the Apps entry points to '$(value InstallLocation)'"
version=$(sed -n 's/^set(VANTOREL_VERSION "\(.*\)")$/\1/p' config/Identity.cmake)
[ "$(value DisplayVersion)" == "$version" ] || fail "the Apps entry shows version '$(value DisplayVersion)'"
[ -n "$(value Publisher)" ] || fail "the Apps entry names no publisher"
[[ $(value DisplayIcon) == 'C:\Studio Tools\Vantorel\Vantorel.exe' ]] || fail "the Apps entry's icon is '$(value DisplayIcon)'"
size=$(value EstimatedSize)
((size > 1024)) 2> /dev/null || fail "the Apps entry's size is '$size' KiB"
wrestool -l --type=14 "$own_dir/Vantorel.exe" 2> /dev/null | grep -q . || fail "Vantorel.exe has no icon for the Apps entry to show"

while read -r f; do
    [ -e "$f" ] && fail "left in the user's folder by the update from the earlier version: ${f#"$drive_c"/}"
done < <(retired "$own_dir")
uninstall "$own_dir"
for f in "${files[@]}" "$own_dir/Manual/images" "$own_dir/installed-files.txt" "$vst3" "$start_menu"; do
    [ -e "$f" ] && fail "left after uninstalling: ${f#"$drive_c"/}"
done
[ "$(cat "$own_dir/notes.txt" 2> /dev/null)" == "my notes" ] || fail "the uninstall took the user's own file"
[ "$(ls -A "$own_dir/Manual" 2> /dev/null)" == "mix-notes.txt" ] || fail "the manual's folder after uninstalling: $(ls -A "$own_dir/Manual" 2>&1)"
[ "$(cat "$settings_dir"/*.settings 2> /dev/null | md5sum)" == "$settings_before" ] || fail "the uninstall touched the user's settings"
[ "$(entries)" -eq 0 ] || fail "the uninstall entry stayed in the registry"
rm -rf "$drive_c/Studio Tools"

[ "$failures" -eq 0 ] && echo "installer: installed, loaded, updated from an earlier version in both folders, uninstalled" || exit 1
