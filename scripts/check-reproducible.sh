#!/usr/bin/env bash
# Builds the release of one commit (HEAD unless given) twice, with scripts/release.sh in two
# clones in two different folders, one after the other, the second with another umask, locale,
# time zone and job count, with the compiler cache off (so that it compiles every file itself
# rather than reuse the first build's objects) and with the Windows libraries built afresh in a
# folder of its own, and compares what they made byte for byte: every file of dist/ and the
# three Windows programs as linked. For a file that differs it says where (diffoscope's report
# when it is installed, otherwise cmp's offsets, and for a Debian package the files inside that
# differ); it also looks for either clone's folder, or either Windows libraries' folder, written
# into any binary. Exits 1 on any difference or leaked path. Takes two full release
# builds; not part of the test run. KEEP=1 keeps the clones.
#
#   check-reproducible.sh [COMMIT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-reproducible.XXXXXX")
trap '[[ -n ${KEEP:-} ]] && echo "kept: $tmp" || rm -rf "$tmp"' EXIT
deps_dir=${WINDOWS_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vantorel/windows-deps}

echo "commit $(git log -1 --format='%h %cd' --date=iso-strict "$commit")"
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"

# The second build differs from the first in everything a release must not depend on.
other_locale=$(locale -a | grep -m1 -ix 'sv_SE.utf8' || locale -a | grep -m1 -i 'utf8' || echo C.UTF-8)
# The first build takes the Windows libraries from the usual cache, the second builds its own.
fresh_deps_dir=$tmp/second-build/windows-libraries
runs=(
    "a/vantorel|0022|C.UTF-8|UTC|4|0|$deps_dir"
    "second-build/deeper/checkout-b|0027|$other_locale|Pacific/Chatham|3|1|$fresh_deps_dir"
)
for run in "${runs[@]}"; do
    IFS='|' read -r dir mask locale zone jobs no_cache libraries <<< "$run"
    clone=$tmp/$dir
    mkdir -p "$(dirname "$clone")"
    git clone -q --no-checkout "$root" "$clone"
    git -C "$clone" checkout -q --detach "$commit"
    settings=(LC_ALL="$locale" TZ="$zone" JOBS="$jobs" WINDOWS_DEPS_DIR="$libraries")
    cache=on
    if ((no_cache)); then
        settings+=(CCACHE_DISABLE=1)
        cache=off
    fi
    echo "== release build in $clone (umask $mask, ${settings[*]:0:3}, compiler cache $cache), started $(date -u +%H:%M:%S)"
    if ! (umask "$mask" && cd "$clone" && env "${settings[@]}" scripts/release.sh > "$clone.files" 2> "$clone.log"); then
        tail -n 40 "$clone.log"
        echo "FAIL: release.sh failed in $clone (log above)"
        exit 1
    fi
    echo "   finished $(date -u +%H:%M:%S)"
done
first=$tmp/${runs[0]%%|*}
second=$tmp/${runs[1]%%|*}

# The three Windows programs as linked, before the installer's stripped copies of them.
windows_programs=(
    build-release/source/build-windows/Vantorel_artefacts/Release/VST3/Vantorel.vst3/Contents/x86_64-win/Vantorel.vst3
    build-release/source/build-windows/Vantorel_artefacts/Release/Standalone/Vantorel.exe
    build-release/source/build-windows/tools/vantorel-render.exe
)
mapfile -t compared < <( (cd "$first" && find dist -type f; cd "$second" && find dist -type f) | LC_ALL=C sort -u)
compared+=("${windows_programs[@]}")

# Where two files differ: diffoscope's account when there is one, else cmp's first offsets.
explain() {
    local a=$1 b=$2
    if command -v diffoscope > /dev/null; then
        { diffoscope --text - --max-report-size 200000 "$a" "$b" 2>&1 | head -n 80 | sed 's/^/      /'; } || true
        return
    fi
    echo "      $(cmp -l "$a" "$b" 2> /dev/null | wc -l) bytes differ (sizes $(stat -c %s "$a") and $(stat -c %s "$b")); first offsets:"
    # cmp stops on the closed pipe: its status says nothing here.
    { cmp -l "$a" "$b" 2> /dev/null | head -n 8 | awk '{ printf "        0x%x: %s %s (octal)\n", $1 - 1, $2, $3 }'; } || true
    case $a in
        *.deb)
            dpkg-deb -R "$a" "$tmp/deb-a" && dpkg-deb -R "$b" "$tmp/deb-b"
            diff -rq "$tmp/deb-a" "$tmp/deb-b" | sed 's/^/      /' || true
            diff <(cd "$tmp/deb-a" && find . -printf '%M %u %g %s %p\n' | LC_ALL=C sort) \
                <(cd "$tmp/deb-b" && find . -printf '%M %u %g %s %p\n' | LC_ALL=C sort) | sed 's/^/      modes: /' || true
            { diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") | head -n 20 | sed 's/^/      listing: /'; } || true
            rm -rf "$tmp/deb-a" "$tmp/deb-b" ;;
        *.exe | *.vst3)
            diff <(x86_64-w64-mingw32-objdump -p "$a" | grep -i 'time/date') \
                <(x86_64-w64-mingw32-objdump -p "$b" | grep -i 'time/date') | sed 's/^/      PE header: /' || true ;;
        *.tar.gz)
            cmp <(zcat "$a") <(zcat "$b") | sed 's/^/      unpacked: /' || true ;;
    esac
}

failures=0
for file in "${compared[@]}"; do
    if [[ ! -f $first/$file || ! -f $second/$file ]]; then
        echo "DIFFERS: $file is made by one build only"
        failures=$((failures + 1))
    elif cmp -s "$first/$file" "$second/$file"; then
        echo "identical: $file ($(sha256sum < "$first/$file" | cut -c1-16)…)"
    else
        echo "DIFFERS: $file"
        explain "$first/$file" "$second/$file"
        failures=$((failures + 1))
    fi
done

# A folder written into a binary is a difference waiting for another machine, even where both
# builds had the same one (the libraries' cache).
for clone in "$first" "$second"; do
    unpacked=$tmp/unpacked
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    for deb in "$clone"/dist/*.deb; do
        dpkg-deb -x "$deb" "$unpacked/$(basename "$deb")"
    done
    for program in "${windows_programs[@]}"; do
        cp "$clone/$program" "$unpacked/"
    done
    for path in "$tmp" "$deps_dir" "$fresh_deps_dir" "$root"; do
        leaks=$(grep -rlaF -- "$path" "$unpacked" || true)
        if [[ -n $leaks ]]; then
            echo "LEAK: $path is written into: $(sed "s|^$unpacked/||" <<< "$leaks" | tr '\n' ' ')"
            failures=$((failures + 1))
        fi
    done
    rm -rf "$unpacked"
done

if ((failures)); then
    echo "not reproducible: $failures difference(s) or leak(s)"
    exit 1
fi
echo "reproducible: ${#compared[@]} files identical, no build or library folder written into a binary"
