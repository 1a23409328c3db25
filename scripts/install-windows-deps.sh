#!/usr/bin/env bash
# Installs the Debian packages that cross-building Vantorel for Windows, testing it under Wine and
# packaging it with NSIS need, and the deb-src entry that fetching Debian's library sources needs.
# Run as root; waits for another apt run to finish rather than failing on its lock.
set -euo pipefail

packages=(
    # the cross compilers (posix threads, for std::thread) and the Windows zlib
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools libz-mingw-w64-dev
    # building libpng, libjpeg-turbo, libsndfile and its codecs from Debian's source packages,
    # GoogleTest from Debian's source copy
    dpkg-dev cmake ninja-build ccache pkg-config autoconf automake libtool googletest
    # running and testing under Wine, windows on a virtual display
    wine wine64 xvfb xauth
    # the installer, reading the icon it points the Apps list to, and the manual's page it installs
    nsis icoutils pandoc
)

apt_wait=(-o DPkg::Lock::Timeout=900)
export DEBIAN_FRONTEND=noninteractive
updated=0

# apt-get source reads deb-src entries; Debian's own archive, same suites as the binary entries.
src_list=/etc/apt/sources.list.d/vantorel-windows-src.sources
if [[ ! -f $src_list ]]; then
    for f in /etc/apt/sources.list.d/debian.sources; do
        [[ -f $f ]] && sed 's/^Types: deb$/Types: deb-src/' "$f" > "$src_list"
    done
    if [[ ! -s $src_list ]]; then
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' > "$src_list"
    fi
    apt-get "${apt_wait[@]}" update -qq
    updated=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    ((updated)) || apt-get "${apt_wait[@]}" update -qq
    apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
