#!/usr/bin/env bash
# Installs Debian's stereo compressors (and a plain gain plug-in as the floor), builds our LV2
# plug-in and the peer benchmark as they ship (Release, like scripts/build.sh), and times them
# side by side at 512- and 32-frame blocks on three signals (moving noise, a programme-like mix,
# a sine). Run as root for the installs; set SKIP_INSTALL=1 to use what is already installed.
# Extra arguments go to the benchmark, e.g. --rounds 51.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-bench}
build_type=Release

if [[ "${SKIP_INSTALL:-0}" != 1 ]]; then
    # a-comp comes with Ardour's plug-in package; eg-amp with the LV2 examples.
    peers=(lsp-plugins-lv2 x42-plugins calf-plugins zam-plugins ardour-lv2-plugins lv2-examples liblilv-dev lv2-dev)
    missing=()
    for p in "${peers[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
    -DVANTOREL_HOST_TESTS=OFF -DVANTOREL_EDITOR_TESTS=OFF > /dev/null
cmake --build "$build_dir" -j"${JOBS:-2}" --target Vantorel_LV2 vantorel_peer_bench

# The bundle of this build type only: a tree configured before may hold another one.
bundle="$build_dir/Vantorel_artefacts/$build_type/LV2/Vantorel.lv2"
[[ -d "$bundle" ]] || { echo "no LV2 bundle at $bundle" >&2; exit 1; }
"$build_dir/bench/vantorel_peer_bench" --bundle "$bundle" "$@"
