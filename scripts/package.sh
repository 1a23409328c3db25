#!/usr/bin/env bash
# Builds the Debian package vantorel_<version>_<arch>.deb into out/ (or $OUT_DIR) from a Release
# build tree: build-package/ (or $BUILD_DIR, which may be the tree the tests were built in), made
# if missing; installed stripped under prefix /usr into a staging tree, dependencies worked out
# from the binaries by dpkg-shlibdeps. Prints the package's path; the build's progress goes to
# standard error.
#
#   package.sh --arch arm64   the package for 64-bit ARM from a tree cross-built with
#                             cmake/aarch64-linux-gnu.cmake (default build-package-arm64/, made
#                             if missing; scripts/install-arm64-deps.sh installs what it needs)
set -euo pipefail
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
root=$PWD

arch=$(dpkg --print-architecture)
while (($#)); do
    case $1 in
        --arch) arch=${2:-}; shift 2 || shift ;;
        *) echo "package.sh: unknown option '${1//[^[:print:]]/?}' (--arch ARCH)"; exit 2 ;;
    esac
done
configure=(-DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF)
tools=""
build_default=build-package
if [[ $arch != "$(dpkg --print-architecture)" ]]; then
    case $arch in
        arm64)
            tools=aarch64-linux-gnu-
            build_default=build-package-arm64
            configure+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
                -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")") ;;
        *) echo "package.sh: no cross build for '${arch//[^[:print:]]/?}' (arm64)"; exit 2 ;;
    esac
fi
build_dir=${BUILD_DIR:-$build_default}
out_dir=$(mkdir -p "${OUT_DIR:-out}" && cd "${OUT_DIR:-out}" && pwd)

# Install paths are relative to the prefix, which is given at install time: any Release tree will do.
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}" > /dev/null
fi
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build_dir/CMakeCache.txt" \
    || { echo "package.sh: $build_dir is not a Release build tree"; exit 1; }
declare -A machine=([amd64]=x86_64 [arm64]=aarch64)
grep -qx "JUCE_TARGET_ARCHITECTURE:INTERNAL=${machine[$arch]:-$arch}" "$build_dir/CMakeCache.txt" \
    || { echo "package.sh: $build_dir is not built for $arch"; exit 1; }
cmake --build "$build_dir" -j"${JOBS:-2}" --target Vantorel_VST3 Vantorel_LV2 Vantorel_Standalone vantorel-render vantorel-manual

version=$(sed -n 's/^set(VANTOREL_VERSION "\(.*\)")$/\1/p' config/Identity.cmake)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/vantorel

DESTDIR=$pkg cmake --install "$build_dir" --prefix /usr > /dev/null
# Install rules for bundles and renamed programs do not strip, so every ELF file is stripped here.
mapfile -t binaries < <(find "$pkg" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print)
"${tools}strip" --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}"

doc=$pkg/usr/share/doc/vantorel
install -d "$doc"
install -m 0644 packaging/copyright "$doc/copyright"
gzip -9n < packaging/changelog > "$doc/changelog.gz"
gzip -9n "$pkg"/usr/share/man/man1/*.1
# The user's manual (HTML and pictures), which the manual pages point to.
[[ -f $doc/manual/index.html ]] || { echo "package.sh: the user's manual was not installed (is pandoc there?)"; exit 1; }
# Registered with doc-base, so documentation browsers list it.
install -D -m 0644 packaging/vantorel-manual.doc-base "$pkg/usr/share/doc-base/vantorel-manual"
# Modes set outright, once every file is there: the builder's umask must not reach the package.
find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -type f -perm /111 -exec chmod 0755 {} +
find "$pkg" -type f ! -perm /111 -exec chmod 0644 {} +
find "$pkg/usr/lib" -name '*.so' -exec chmod 0644 {} +

# dpkg-shlibdeps wants a source package around the binaries it reads.
mkdir -p "$stage/src/debian"
printf 'Source: vantorel\n\nPackage: vantorel\nArchitecture: any\n' > "$stage/src/debian/control"
# Read against the package's architecture: its libraries, its objdump.
depends=$(cd "$stage/src" && CC=${tools}gcc dpkg-architecture -a "$arch" -c dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "package.sh: dpkg-shlibdeps found no dependencies for $arch"; exit 1; }
# The framework opens X11 with dlopen, out of dpkg-shlibdeps' sight: without these no window opens.
depends="$depends, libx11-6, libxext6"

# Counted as dpkg-gencontrol does (each file in whole KiB, anything else 1), not by du, whose
# figure depends on the file system the staging tree is on.
installed_size=$(find "$pkg" -mindepth 1 \( -type f -printf 'f %s\n' -o -printf 'o\n' \) | awk '{ n += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print n }')
install -d "$pkg/DEBIAN"
cat > "$pkg/DEBIAN/control" <<CONTROL
Package: vantorel
Version: $version
Architecture: $arch
Maintainer: PELMORA-AUDIO <packages@pelmora-audio.com>
Installed-Size: $installed_size
Depends: $depends
Recommends: fonts-droid-fallback, libxcursor1, libxrandr2, libxinerama1, libxrender1
Suggests: jackd2
Section: sound
Priority: optional
Homepage: https://www.pelmora-audio.com/
Description: dynamics processor plug-in (VST3, LV2) and standalone application
 Vantorel levels audio with ten pin sliders that draw the transfer curve over
 ten 3 dB bands from -30 to -3 dB, a smoothed pin gain and a soft-knee ceiling
 stage with attack and release. Linked stereo, no latency, five factory
 programs.
 .
 This package holds the VST3 plug-in, the LV2 plug-in
 (urn:pelmora-audio:vantorel), the standalone JACK/ALSA application,
 vantorel-render, which processes WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3
 files offline, and the user's manual in HTML.
CONTROL
(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

deb=$out_dir/vantorel_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" > /dev/null
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Recommends\|Installed-Size\):/  \1:/p'
echo "$deb" >&3
