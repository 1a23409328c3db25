#!/usr/bin/env bash
# Builds the Debian package vantorel_<version>_<arch>.deb into out/ (or $OUT_DIR): a Release build
# in build-package/ (or $BUILD_DIR) with prefix /usr, installed stripped into a staging tree,
# dependencies worked out from the binaries by dpkg-shlibdeps. Prints the package's path; the
# build's progress goes to standard error.
set -euo pipefail
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build-package}
out_dir=$(mkdir -p "${OUT_DIR:-out}" && cd "${OUT_DIR:-out}" && pwd)

# Linked with immediate binding and read-only relocations; compiled as in every other build tree,
# so the compiler cache serves the objects.
hardening="-Wl,-z,relro -Wl,-z,now"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF -DCMAKE_EXE_LINKER_FLAGS="$hardening" \
    -DCMAKE_SHARED_LINKER_FLAGS="$hardening" -DCMAKE_MODULE_LINKER_FLAGS="$hardening" > /dev/null
cmake --build "$build_dir" -j"${JOBS:-2}" --target Vantorel_VST3 Vantorel_LV2 Vantorel_Standalone vantorel-render

version=$(sed -n 's/^set(VANTOREL_VERSION "\(.*\)")$/\1/p' config/Identity.cmake)
arch=$(dpkg --print-architecture)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/vantorel

DESTDIR=$pkg cmake --install "$build_dir" > /dev/null
# Install rules for bundles and renamed programs do not strip, so every ELF file is stripped here.
mapfile -t binaries < <(find "$pkg" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print)
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}"
find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -type f -exec chmod go-w {} +
find "$pkg/usr/lib" -name '*.so' -exec chmod 0644 {} +

doc=$pkg/usr/share/doc/vantorel
install -d "$doc"
install -m 0644 packaging/copyright "$doc/copyright"
gzip -9n < packaging/changelog > "$doc/changelog.gz"
gzip -9n "$pkg"/usr/share/man/man1/*.1

# dpkg-shlibdeps wants a source package around the binaries it reads.
mkdir -p "$stage/src/debian"
printf 'Source: vantorel\n\nPackage: vantorel\nArchitecture: any\n' > "$stage/src/debian/control"
depends=$(cd "$stage/src" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# The framework opens X11 with dlopen, out of dpkg-shlibdeps' sight: without these no window opens.
depends="$depends, libx11-6, libxext6"

install -d "$pkg/DEBIAN"
cat > "$pkg/DEBIAN/control" <<CONTROL
Package: vantorel
Version: $version
Architecture: $arch
Maintainer: PELMORA-AUDIO <packages@pelmora-audio.com>
Installed-Size: $(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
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
 (urn:pelmora-audio:vantorel), the standalone JACK/ALSA application and
 vantorel-render, which processes WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3
 files offline.
CONTROL
(cd "$pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

deb=$out_dir/vantorel_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" > /dev/null
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Recommends\|Installed-Size\):/  \1:/p'
echo "$deb" >&3
