#!/usr/bin/env bash
# Installs the Debian packages Vantorel needs. Run as root.
#
#   install-deps.sh            what scripts/quickstart.sh needs: building the VST3, the LV2, the
#                              Standalone, the renderer and the HTML manual, and running them
#   install-deps.sh --tests    that, and what scripts/test.sh needs on top: tests, sanitizers,
#                              packaging and the manual's checks
#   install-deps.sh --list [--tests]   prints the packages, one a line, and installs nothing
#
# scripts/count-deps.sh counts what each list brings into a bare Debian 12 (docs/building.md).
set -euo pipefail

build=(
    # compilers, the framework and the libraries the plug-in and the renderer link
    cmake ninja-build g++ pkg-config juce-modules-source
    libcurl4-openssl-dev libasound2-dev libjack-jackd2-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev
    libsndfile1-dev libebur128-dev
    # run time: the typeface of the Japanese and Chinese dialogs (the framework skips .ttc
    # collections such as Noto CJK, so this one is what makes them readable)
    fonts-droid-fallback
    # the user's manual as HTML
    pandoc
)

tests=(
    # the compiler cache the many test trees share; the test programs' libraries
    ccache libgtest-dev libbenchmark-dev
    # the live-window tests: reading the screen and moving the mouse through the X server
    libxtst-dev xdotool
    # artwork generator and the package's icon
    python3-pil fonts-dejavu-core
    # tests: a real window, hosts nobody here wrote, comma locales, other programs' encoders
    # and decoders for the renderer's inputs and outputs
    xvfb xauth x11-utils jackd2 jalv lilv-utils liblilv-dev lv2-dev
    # a window manager, as every desktop has, and a peer LV2 from Debian for the host-key checks
    openbox x42-plugins
    locales-all flac opus-tools lame sox libsox-fmt-mp3 mpg123
    # an EBU R 128 meter that is not ours, to check the loudness targets against
    ffmpeg espeak-ng
    # sanitizers, fuzzing and the code style check
    clang libclang-rt-14-dev clang-format git
    # packaging: the Debian package, its dependencies and its check
    dpkg-dev fakeroot file lintian desktop-file-utils
    # the manual's plots and the browser that checks the page
    python3-matplotlib python3-numpy chromium
)

list=false with_tests=false
for arg in "$@"; do
    case $arg in
        --list) list=true ;;
        --tests) with_tests=true ;;
        *)
            echo "install-deps.sh: unknown option '${arg//[^[:print:]]/?}' (--tests, --list)" >&2
            exit 2
            ;;
    esac
done

packages=("${build[@]}")
$with_tests && packages+=("${tests[@]}")
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
