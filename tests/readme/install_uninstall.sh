#!/usr/bin/env bash
# The README's Linux install and uninstall lines, run as written on the built tree with one change:
# a throwaway prefix in place of /usr/local. What the README says of them must hold: the default
# prefix is /usr/local, each program and bundle lands where it says, the installed programs run,
# and its uninstall lines leave no file behind; the packages it names are this version's, and its
# checksum line does what it says.
#
#   install_uninstall.sh BUILD_DIR README VERSION
set -uo pipefail
build=$(realpath "$1") readme=$(realpath "$2") version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A section of the README, from its heading to the next.
section() { awk -v h="## $1" '$0 == h { on = 1; next } /^## / { on = 0 } on' "$readme"; }
linux=$(section "Installing on Linux")
uninstall=$(section "Uninstalling")
[ -n "$linux" ] && [ -n "$uninstall" ] || { echo "FAIL: the README has no 'Installing on Linux' or 'Uninstalling' section"; exit 1; }

# The README's commands name the tree build/ and the prefix /usr/local; here they are these.
adapt() { sed -e "s#/usr/local#$prefix#g" -e "s#\(^\|[ <]\)build\([/ ]\|\$\)#\1$build\2#g" <<< "$1"; }

install_line=$(grep -m1 '^cmake --install build' <<< "$linux" | sed 's/[[:space:]]*#.*//')
[ -n "$install_line" ] || fail "the README has no 'cmake --install build' line"
grep -q '^cmake --install build.*# puts them under /usr/local' <<< "$linux" || fail "the install line no longer says where it puts them"
grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr/local$' "$build/CMakeCache.txt" || fail "the tree's install prefix is not /usr/local, as the README says"

# As written, with the prefix the README's note allows.
(cd "$work" && eval "$(adapt "$install_line") --prefix '$prefix'") > "$work/install.log" 2>&1 || fail "$install_line: $(tail -n 3 "$work/install.log")"

# "The VST3 goes to `lib/vst3/Vantorel.vst3`, ..., the renderer to `bin/vantorel-render`."
places=$(grep -A3 '^The VST3 goes to' <<< "$linux" | tr '\n' ' ' | sed 's/\. .*//' | grep -o '`[^`]*`' | tr -d '`')
[ "$(wc -w <<< "$places")" -eq 4 ] || fail "the README's sentence on where things go names $(wc -w <<< "$places") places, not 4: $places"
for place in $places; do
    [ -e "$prefix/$place" ] || fail "the README says $place is installed; it is not under the prefix"
done
for bundle in lib/vst3/Vantorel.vst3 lib/lv2/Vantorel.lv2; do
    [ -n "$(find "$prefix/$bundle" -name '*.so' 2> /dev/null)" ] || fail "$bundle holds no plug-in binary"
done
[ "$(env -u DISPLAY "$prefix/bin/vantorel" --version 2>&1)" = "vantorel $version" ] || fail "the installed application does not run"
"$prefix/bin/vantorel-render" --version > /dev/null 2>&1 || fail "the installed renderer does not run"

# The uninstall bullet "From source:", its commands in the order written. The manifest lists what
# was just installed; nothing outside the prefix may be in it before anything is removed.
manifest_ok=yes
while read -r file; do
    [[ $file == "$prefix"/* ]] || manifest_ok=""
done < "$build/install_manifest.txt"
[ -n "$manifest_ok" ] || { echo "FAIL: install_manifest.txt names files outside $prefix; not removing anything"; exit 1; }
commands=$(awk '/^- From source:/ { on = 1; print; next } /^- / { on = 0 } on' <<< "$uninstall" | tr '\n' ' ' | grep -o '`[^`]*`' | tr -d '`')
[ "$(grep -c '' <<< "$commands")" -eq 2 ] || fail "the README's uninstall from source is not two commands: $commands"
while read -r command; do
    adapted=$(adapt "$command")
    # A path the adaptation missed would be the system's own: such a line is not run.
    read -ra words <<< "$adapted"
    for word in "${words[@]}"; do
        [[ $word != /* || $word == "$work"/* || $word == "$build"/* ]] || { echo "FAIL: '$command' names $word, outside the prefix; not run"; exit 1; }
    done
    (cd "$work" && eval "$adapted") || fail "$command"
done <<< "$commands"
left=$(find "$prefix" -not -type d)
[ -z "$left" ] || fail "the README's uninstall lines leave files behind: $(head -n 5 <<< "$left")"
[ ! -e "$prefix/lib/vst3/Vantorel.vst3" ] && [ ! -e "$prefix/lib/lv2/Vantorel.lv2" ] || fail "a bundle folder is left"

# The packages the install sections name are this version's, by the names the packaging scripts
# give them; and the checksum line, run as written beside a SHA256SUMS of the two, passes with
# one of them missing and catches a changed one.
grep -qx "apt-get install ./vantorel_${version}_amd64.deb" <<< "$linux" || fail "the README's package line does not name vantorel_${version}_amd64.deb"
grep -q "^Run \`Vantorel-${version}-win64-setup.exe\`" <<< "$(section "Installing on Windows")" || fail "the README's Windows section does not name Vantorel-${version}-win64-setup.exe"
sums_line=$(grep -m1 '^sha256sum ' <<< "$linux" | sed 's/[[:space:]]*#.*//')
if [ "$sums_line" != "sha256sum -c --ignore-missing SHA256SUMS" ]; then
    fail "the README's checksum line is not 'sha256sum -c --ignore-missing SHA256SUMS': $sums_line"
else
    mkdir "$work/download"
    echo package > "$work/download/vantorel_${version}_amd64.deb"
    echo installer > "$work/download/Vantorel-${version}-win64-setup.exe"
    (cd "$work/download" && sha256sum -- * > SHA256SUMS && rm "Vantorel-${version}-win64-setup.exe")
    (cd "$work/download" && eval "$sums_line") > "$work/sums.log" 2>&1 || fail "$sums_line fails on an intact download: $(cat "$work/sums.log")"
    echo changed > "$work/download/vantorel_${version}_amd64.deb"
    if (cd "$work/download" && eval "$sums_line") > "$work/sums.log" 2>&1 || ! grep -q ': FAILED$' "$work/sums.log"; then
        fail "$sums_line does not say FAILED for a changed file: $(cat "$work/sums.log")"
    fi
fi

[ "$failures" -eq 0 ] && echo "README install and uninstall lines: all checks passed"
[ "$failures" -eq 0 ]
