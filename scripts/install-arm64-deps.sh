#!/usr/bin/env bash
# Installs the Debian packages that cross-building Vantorel for 64-bit ARM Linux and running its
# programs under qemu-user need: the cross compilers, qemu, and Debian's arm64 builds of the
# libraries the plug-ins, the renderer and the tests link (multiarch, beside the amd64 ones).
# Run as root; waits for another apt run to finish rather than failing on its lock.
#
# Multiarch wants an arm64 library and its amd64 twin at one version, so apt may upgrade amd64
# libraries that lag behind the archive's arm64 ones.
set -euo pipefail

host=(
    # the cross compilers and binutils (strip, objdump for dpkg-shlibdeps)
    g++-aarch64-linux-gnu gcc-aarch64-linux-gnu binutils-aarch64-linux-gnu
    # running arm64 programs on this machine; no binfmt handler is registered, programs are
    # started through qemu-aarch64 explicitly
    qemu-user
    # building, packaging and the renderer's CLI test
    cmake ninja-build ccache pkg-config juce-modules-source dpkg-dev file lintian sox python3
)
arm64=(
    # the C library and its loader, which qemu-aarch64 runs arm64 programs with
    libc6:arm64 libc6-dev:arm64 libstdc++-12-dev:arm64
    # what the plug-ins, the Standalone and the renderer link
    libcurl4-openssl-dev:arm64 libasound2-dev:arm64 libjack-jackd2-dev:arm64
    libx11-dev:arm64 libxext-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64
    libfreetype-dev:arm64 libfontconfig1-dev:arm64
    # the framework reads PNG and JPEG through the system's libpng and libjpeg, inflates with zlib
    libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64
    libsndfile1-dev:arm64 libebur128-dev:arm64
    # the arm64 test programs
    libgtest-dev:arm64
)

list=false
for arg in "$@"; do
    case $arg in
        --list) list=true ;;
        *)
            echo "install-arm64-deps.sh: unknown option '${arg//[^[:print:]]/?}' (--list)" >&2
            exit 2
            ;;
    esac
done
if $list; then
    printf '%s\n' "${host[@]}" "${arm64[@]}"
    exit 0
fi

apt_wait=(-o DPkg::Lock::Timeout=900)
export DEBIAN_FRONTEND=noninteractive
updated=0
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
    apt-get "${apt_wait[@]}" update -qq
    updated=1
fi

missing=()
for p in "${host[@]}" "${arm64[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    ((updated)) || apt-get "${apt_wait[@]}" update -qq
    apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
