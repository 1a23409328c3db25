#!/usr/bin/env bash
# Installs what is needed, builds what a user runs and installs (the VST3, the LV2, the
# Standalone, the renderer and the HTML manual) into build/ (or $BUILD_DIR), and renders the
# built-in demo into out/. The tests and benchmarks are left to scripts/test.sh, which builds
# the rest of the same tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
targets=(Vantorel_VST3 Vantorel_LV2 Vantorel_Standalone vantorel-render)
# The manual is made where pandoc is (install-deps.sh installs it); `cmake --install` installs it.
if command -v pandoc > /dev/null; then
    targets+=(vantorel-manual)
fi
cmake --build "$build_dir" -j"${JOBS:-2}" --target "${targets[@]}"
mkdir -p out
"$build_dir"/tools/vantorel-render -o out/vantorel-demo.wav --curve out/transfer-curve.png
echo
echo "Plug-ins: $build_dir/Vantorel_artefacts/Release/{VST3/Vantorel.vst3,LV2/Vantorel.lv2,Standalone/Vantorel}"
echo "Install them with: cmake --install $build_dir"
