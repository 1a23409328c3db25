#!/usr/bin/env bash
# Builds Vantorel for 64-bit ARM Linux (scripts/build-arm64.sh) and tests it on this machine under
# qemu-user: the binaries are arm64, the LV2's Turtle (written by the framework's helper run under
# qemu) is the x86-64 build's, the engine, processor, state and renderer tests and the renderer's
# CLI test pass as arm64 programs, the arm64 renderer's float output equals the x86-64 renderer's
# within one step of 32-bit float, and the arm64 Debian package builds, passes lintian, holds what
# the amd64 one holds, and its renderer runs. The x86-64 renderer and package come from build/ (or
# $LINUX_BUILD_DIR), built here if missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-arm64}
linux_build=${LINUX_BUILD_DIR:-build}
emulator=qemu-aarch64

# Through a file: a failed build must stop the run here, which a process substitution would hide.
built=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$built" "$work"' EXIT
BUILD_DIR=$build_dir scripts/build-arm64.sh > "$built"
mapfile -t outputs < "$built"
vst3=${outputs[0]} lv2=${outputs[1]} standalone=${outputs[2]} renderer=${outputs[3]}

if [[ ! -x $linux_build/tools/vantorel-render || ! -f $linux_build/Vantorel_artefacts/Release/LV2/Vantorel.lv2/dsp.ttl ]]; then
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_TESTS=ON > /dev/null
    cmake --build "$linux_build" -j"${JOBS:-2}" --target vantorel-render Vantorel_LV2
fi

echo "== arm64 binaries"
for f in "$vst3/Contents/aarch64-linux/Vantorel.so" "$lv2/libVantorel.so" "$standalone" "$renderer"; do
    file -b "$f" | grep -q '^ELF 64-bit LSB .*ARM aarch64' || { echo "not an arm64 program: $f: $(file -b "$f")"; exit 1; }
done
for ttl in manifest.ttl dsp.ttl ui.ttl; do
    cmp "$lv2/$ttl" "$linux_build/Vantorel_artefacts/Release/LV2/Vantorel.lv2/$ttl" \
        || { echo "the arm64 LV2's $ttl differs from the x86-64 one's"; exit 1; }
done

echo "== engine, processor, state and renderer tests, and the renderer's CLI test, under $emulator"
# CTest starts the test programs through the toolchain's emulator; the CLI test runs each case so.
ctest --test-dir "$build_dir" --output-on-failure --timeout 1800 -j2 \
    -R '^(vantorel_engine_tests|vantorel_processor_tests|vantorel_state_tests|vantorel_render_tests|vantorel_render_cli)$'

echo "== arm64 renderer against x86-64: 32-bit float output of speech-like and music-like input"
tests/arm64/compare_renders.sh "$linux_build/tools/vantorel-render" "$renderer" "$emulator"

echo "== arm64 Debian package: built, checked by lintian, compared with the amd64 one, its renderer run"
deb=$(OUT_DIR=$work BUILD_DIR=$build_dir scripts/package.sh --arch arm64)
amd64_deb=$(OUT_DIR=$work BUILD_DIR=$linux_build scripts/package.sh)
lintian --fail-on error "$deb"
[[ $(dpkg-deb -f "$deb" Architecture) == arm64 ]] || { echo "$deb: not Architecture: arm64"; exit 1; }
# The same files with the same modes, but for the VST3's folder named for the machine.
contents() { dpkg-deb -c "$1" | awk '{ print $1, $6 }' | sed "s|/$2-linux/|/MACHINE-linux/|"; }
diff <(contents "$amd64_deb" x86_64) <(contents "$deb" aarch64) || { echo "the packages' contents differ (amd64 <, arm64 >)"; exit 1; }
# The same libraries, read by dpkg-shlibdeps from each architecture's own.
names() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort; }
diff <(names "$amd64_deb") <(names "$deb") || { echo "the packages depend on other packages (amd64 <, arm64 >)"; exit 1; }
# amd64 cannot install it without a binfmt handler; its own renderer from the unpacked tree renders
# what the built one renders.
dpkg-deb -x "$deb" "$work/root"
while read -r f; do
    file -b "$f" | grep -q 'ARM aarch64' || { echo "not an arm64 program in the package: $f"; exit 1; }
done < <(find "$work/root" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print)
"$emulator" "$work/root/usr/bin/vantorel-render" --quiet --program VocalLeveler -o "$work/packaged.wav" --bit-depth 32f
"$emulator" "$renderer" --quiet --program VocalLeveler -o "$work/built.wav" --bit-depth 32f
cmp "$work/packaged.wav" "$work/built.wav" || { echo "the packaged renderer renders differently from the built one"; exit 1; }
echo "arm64: all checks passed"
