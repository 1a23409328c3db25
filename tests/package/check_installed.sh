#!/usr/bin/env bash
# Checks what the installed package put on the system: every file where hosts and desktops look,
# the LV2 found by URI in /usr/lib/lv2 by lilv and by JUCE's hosting classes, the VST3 loaded from
# /usr/lib/vst3, the LV2 running in jalv, the whole renderer test on /usr/bin/vantorel-render, and the
# user's manual with every picture it shows, opened in a browser.
# Usage: check_installed.sh PACKAGE_CHECK_BINARY
set -uo pipefail
checker=${1:?the built vantorel_package_check}
here=$(cd "$(dirname "$0")" && pwd)
uri=urn:pelmora-audio:vantorel
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The VST3 folder is named for the machine, as the framework names it: x86_64-linux, aarch64-linux.
for f in "/usr/lib/vst3/Vantorel.vst3/Contents/$(uname -m)-linux/Vantorel.so" /usr/lib/lv2/Vantorel.lv2/manifest.ttl \
    /usr/lib/lv2/Vantorel.lv2/libVantorel.so /usr/bin/vantorel /usr/bin/vantorel-render \
    /usr/share/applications/vantorel.desktop /usr/share/icons/hicolor/256x256/apps/vantorel.png \
    /usr/share/man/man1/vantorel.1.gz /usr/share/man/man1/vantorel-render.1.gz /usr/share/doc/vantorel/copyright; do
    [ -f "$f" ] || fail "$f is not installed"
done
for page in vantorel vantorel-render; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
done
grep -q '^Exec=vantorel$' /usr/share/applications/vantorel.desktop || fail "desktop entry does not start vantorel"

# The user's manual where the manual pages say it is, every picture it shows installed beside it.
manual=/usr/share/doc/vantorel/manual
[ -f "$manual/index.html" ] || fail "the user's manual is not installed in $manual"
for picture in $(grep -o 'src="images/[^"]*"' "$manual/index.html" 2> /dev/null | sed 's/^src="//; s/"$//' | sort -u); do
    [ -s "$manual/$picture" ] || fail "the manual shows $picture, which is not installed"
done
for program in default gate vocalleveler invert ducking; do
    grep -q "src=\"images/program-$program.png\"" "$manual/index.html" 2> /dev/null || fail "the installed manual lacks program $program"
done
for page in vantorel vantorel-render; do
    zgrep -q "$manual/index.html" "/usr/share/man/man1/$page.1.gz" || fail "manual page $page does not point to the user's manual"
done
dpkg -L vantorel | grep -qx "$manual/index.html" || fail "dpkg -L vantorel does not list the user's manual"

# Nothing but the installed bundle may answer to the URI: no copy in the other places searched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
[ ! -e /usr/local/lib/lv2/Vantorel.lv2 ] || fail "/usr/local/lib/lv2/Vantorel.lv2 would stand in for the package's bundle"
bundle=$(env -u LV2_PATH HOME="$home" lv2info "$uri" | sed -n 's/^[[:space:]]*Bundle:[[:space:]]*//p' | head -n 1)
[ "$bundle" = "file:///usr/lib/lv2/Vantorel.lv2/" ] || fail "lv2info finds $uri in '$bundle', not /usr/lib/lv2"
bash "$here/../hosts/lv2info_check.sh" /usr/lib/lv2/Vantorel.lv2 "$uri" || fail "lilv's reading of the installed bundle"

HOME="$home" "$checker" || fail "JUCE's hosting classes on the installed VST3 and LV2"
bash "$here/../manual/browser_check.sh" "$manual" "$home/browser" || fail "the installed manual in a browser"
bash "$here/../hosts/jalv_smoke.sh" /usr/lib/lv2/Vantorel.lv2 "$uri" || fail "the installed LV2 in jalv"
bash "$here/../render/render_cli_test.sh" /usr/bin/vantorel-render || fail "the installed renderer"

if [ "$failures" -eq 0 ]; then echo "installed package: all checks passed"; else exit 1; fi
