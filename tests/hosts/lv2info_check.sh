#!/usr/bin/env bash
# Reads the built LV2 bundle with lilv's own tools, as every lilv-based host will: the URI must be
# found in the bundle, with its binary, its class (a compressor), the stereo audio ports and the
# five factory presets.
# Usage: lv2info_check.sh LV2_BUNDLE PLUGIN_URI
# Exits 77 (skipped) when lilv's tools or the LV2 core vocabulary (lv2-dev) are not installed.
set -euo pipefail

bundle=${1:?LV2 bundle}
uri=${2:?plug-in URI}

for tool in lv2ls lv2info; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian package lilv-utils)"
        exit 77
    fi
done

# lilv names a plug-in's class only from the core vocabulary's bundle, which hosts find installed.
core=
for dir in /usr/lib/lv2 "/usr/lib/$(gcc -print-multiarch 2>/dev/null)/lv2" /usr/local/lib/lv2; do
    [[ -f $dir/core.lv2/manifest.ttl ]] && { core=$dir/core.lv2; break; }
done
if [[ -z $core ]]; then
    echo "SKIP: the LV2 core vocabulary core.lv2 is not installed (Debian package lv2-dev)"
    exit 77
fi
vocabulary=$(mktemp -d)
trap 'rm -rf "$vocabulary"' EXIT
ln -s "$core" "$vocabulary/core.lv2"

# Only the built bundle's folder and the vocabulary, so an installed copy cannot stand in for it.
export LV2_PATH
LV2_PATH=$(dirname "$bundle"):$vocabulary
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[[ $(lv2ls | grep -cx "$uri") -eq 1 ]] || fail "lv2ls does not list $uri exactly once"

info=$(lv2info "$uri") || {
    echo "FAIL: lv2info cannot read $uri"
    exit 1
}

field() { sed -n "s|^[[:space:]]*$1:[[:space:]]*||p" <<<"$info" | head -n 1; }

[[ $(field Name) == Vantorel ]] || fail "name is '$(field Name)', not Vantorel"
[[ $(field Bundle) == "file://$(realpath "$bundle")/" ]] || fail "read from $(field Bundle), not the built bundle"

# The label lv2core gives lv2:CompressorPlugin, a kind of lv2:DynamicsPlugin.
[[ $(field Class) == "Compressor Plugin" ]] || fail "class is '$(field Class)', not Compressor Plugin"

binary=$(field Binary)
[[ -f ${binary#file://} ]] || fail "binary $binary is missing"

for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    grep -qE "^[[:space:]]*Symbol:[[:space:]]+$symbol\$" <<<"$info" || fail "no audio port $symbol"
done

[[ $(grep -c 'lv2core#AudioPort' <<<"$info") -eq 4 ]] || fail "expected four audio ports"

# Preset labels follow the "Presets:" line, one per line, up to the next blank line.
presets=$(awk '/^[[:space:]]*Presets:/ { on = 1; next } on && /^[[:space:]]*$/ { exit } on { gsub(/^[[:space:]]+/, ""); print }' <<<"$info" | sort)
expected=$(printf '%s\n' Default Gate VocalLeveler INVERT Ducking | sort)
[[ $presets == "$expected" ]] || fail "presets are [$(echo $presets)], expected [$(echo $expected)]"

if ((failures > 0)); then
    echo "$info"
    exit 1
fi

echo "PASS: lilv reads $uri from $bundle"
