#!/usr/bin/env bash
# Builds the Windows installer Vantorel-<version>-win64-setup.exe into out/ (or $OUT_DIR) with
# NSIS, from the programs scripts/build-windows.sh makes (or from the VST3 bundle, Vantorel.exe and
# vantorel-render.exe given as arguments, already built) and the user's manual, made here as HTML
# by pandoc from docs/manual/. Prints the installer's path; the build's progress goes to standard
# error.
set -euo pipefail
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
out_dir=$(mkdir -p "${OUT_DIR:-out}" && cd "${OUT_DIR:-out}" && pwd)

if (($# == 3)); then
    outputs=("$@")
else
    mapfile -t outputs < <(scripts/build-windows.sh)
fi
version=$(sed -n 's/^set(VANTOREL_VERSION "\(.*\)")$/\1/p' config/Identity.cmake)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "${outputs[@]}" "$stage/"
tools/manual/build_html.sh "$stage/Manual"
# The manual's files by name: an update and the uninstall remove what we put there and nothing a
# user keeps beside it, whatever folder they installed into.
{
    echo '!macro RemoveManual'
    (cd "$stage/Manual" && find . -type f | sort) |
        awk '{ p = substr($0, 3); gsub("/", "\\", p); printf "    Delete \"$INSTDIR\\Manual\\%s\"\n", p }'
    (cd "$stage/Manual" && find . -mindepth 1 -type d | sort -r) |
        awk '{ p = substr($0, 3); gsub("/", "\\", p); printf "    RMDir \"$INSTDIR\\Manual\\%s\"\n", p }'
    echo '    RMDir "$INSTDIR\Manual"'
    echo '!macroend'
} > "$stage/manual-files.nsh"
# Symbols are for debugging here, not for users' disks.
x86_64-w64-mingw32-strip --strip-unneeded "$stage/Vantorel.exe" "$stage/vantorel-render.exe" \
    "$stage/Vantorel.vst3/Contents/x86_64-win/Vantorel.vst3"

setup=$out_dir/Vantorel-$version-win64-setup.exe
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" packaging/windows/vantorel.nsi
echo "$setup" >&3
