#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Vantorel needs. Run as root.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ ccache pkg-config juce-modules-source
    libcurl4-openssl-dev libasound2-dev libjack-jackd2-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev
    libgtest-dev libbenchmark-dev
    # fuzzing and sanitizers
    clang libclang-rt-14-dev clang-format git
    # artwork generator
    python3-pil fonts-dejavu-core
    # typefaces for Japanese and Chinese dialogs
    fonts-noto-cjk
    # tests: a real window, and hosts nobody here wrote
    xvfb xauth x11-utils fonts-droid-fallback jackd2 jalv lilv-utils liblilv-dev lv2-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
