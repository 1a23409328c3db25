#!/usr/bin/env bash
# Cross-builds Vantorel for 64-bit ARM Linux (aarch64-linux-gnu) into build-arm64/ (or
# $BUILD_DIR): the VST3 bundle, the LV2 bundle, the Standalone, vantorel-render and the manual,
# and the arm64 test programs (engine, processor and state, renderer), which run under
# qemu-aarch64. Debian's cross GCC and Debian's arm64 multiarch libraries; the framework's helper
# juceaide from the build machine's package. Prints the paths of what it made; progress goes to
# standard error. Extra arguments go to the configure step.
set -euo pipefail
exec 3>&1 1>&2
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}

[[ $(id -u) -eq 0 ]] && scripts/install-arm64-deps.sh

build_dir=$(mkdir -p "${BUILD_DIR:-build-arm64}" && cd "${BUILD_DIR:-build-arm64}" && pwd)
targets=(Vantorel_VST3 Vantorel_LV2 Vantorel_Standalone vantorel-render vantorel-manual
    vantorel_engine_tests vantorel_processor_tests vantorel_state_tests vantorel_render_tests)

# The framework's CMake package lives in the build machine's multiarch folder, where a search for
# arm64 packages does not look.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
    -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")" \
    -DVANTOREL_BUILD_TESTS=ON -DVANTOREL_HOST_TESTS=OFF -DVANTOREL_EDITOR_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF "$@" > /dev/null
cmake --build "$build_dir" -j"$jobs" --target "${targets[@]}"

artefacts=$build_dir/Vantorel_artefacts/Release
outputs=(
    "$artefacts/VST3/Vantorel.vst3"
    "$artefacts/LV2/Vantorel.lv2"
    "$artefacts/Standalone/Vantorel"
    "$build_dir/tools/vantorel-render"
)
for f in "${outputs[@]}"; do
    [[ -e $f ]] || { echo "missing: $f"; exit 1; }
    echo "$f" >&3
done
