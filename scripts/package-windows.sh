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
version=${PACKAGE_VERSION:-$(sed -n 's/^set(VANTOREL_VERSION "\(.*\)")$/\1/p' config/Identity.cmake)}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "${outputs[@]}" "$stage/"
tools/manual/build_html.sh "$stage/Manual"
# Tests make an earlier version whose manual had more files than this one (MANUAL_EXTRA: a folder).
[[ -n ${MANUAL_EXTRA:-} ]] && cp -r "$MANUAL_EXTRA"/. "$stage/Manual/"
# The installer's files by name, each with the root it goes under (I the install folder, V the
# VST3 folder): InstallPayload puts each in place and records it, RecordPayloadFolders records
# the folders deepest first, so that a later update or uninstall removes exactly these.
payload=(Vantorel.exe vantorel-render.exe Manual Vantorel.vst3)
root_of() { [[ $1 == Vantorel.vst3* ]] && echo V || echo I; }
folder_of() { [[ $1 == V ]] && echo '${VST3_DIR}' || echo '$INSTDIR'; }
# NSIS paths: backslashes, and a dollar sign doubled.
nsis() { sed 's|/|\\|g; s|\$|$$|g' <<< "$1"; }
{
    echo '!macro InstallPayload'
    current=""
    while read -r file; do
        root=$(root_of "$file")
        dir=$(dirname "$file")
        out=$(folder_of "$root")
        [[ $dir != . ]] && out+="\\$(nsis "$dir")"
        if [[ $out != "$current" ]]; then
            echo "    SetOutPath \"$out\""
            current=$out
        fi
        echo "    File \"\${STAGE}\\$(nsis "$file")\""
        echo "    !insertmacro Record F $root \"$(nsis "$file")\""
    done < <(cd "$stage" && find "${payload[@]}" -type f | LC_ALL=C sort)
    echo '!macroend'
    echo '!macro RecordPayloadFolders'
    while read -r dir; do
        echo "    !insertmacro Record D $(root_of "$dir") \"$(nsis "$dir")\""
    done < <(cd "$stage" && find "${payload[@]}" -type d | LC_ALL=C sort -r)
    echo '!macroend'
    # Copies from before the recorded list: their manual by this version's names.
    echo '!macro RemoveManual'
    (cd "$stage/Manual" && find . -type f | LC_ALL=C sort) |
        awk '{ p = substr($0, 3); gsub("/", "\\", p); printf "    Delete \"$INSTDIR\\Manual\\%s\"\n", p }'
    (cd "$stage/Manual" && find . -mindepth 1 -type d | LC_ALL=C sort -r) |
        awk '{ p = substr($0, 3); gsub("/", "\\", p); printf "    RMDir \"$INSTDIR\\Manual\\%s\"\n", p }'
    echo '    RMDir "$INSTDIR\Manual"'
    echo '!macroend'
} > "$stage/payload.nsh"
# Symbols are for debugging here, not for users' disks.
x86_64-w64-mingw32-strip --strip-unneeded "$stage/Vantorel.exe" "$stage/vantorel-render.exe" \
    "$stage/Vantorel.vst3/Contents/x86_64-win/Vantorel.vst3"
# The installer records each file's time; a release gives them its commit's.
if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
fi

setup=$out_dir/Vantorel-$version-win64-setup.exe
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" packaging/windows/vantorel.nsi
echo "$setup" >&3
