#!/usr/bin/env bash
# Installs what building and running need (no test tools), builds what a user runs and installs
# (the VST3, the LV2, the Standalone, the renderer and the HTML manual) into build/ (or
# $BUILD_DIR), and renders the built-in demo into out/. The tests and benchmarks are left to
# scripts/test.sh, which installs their tools and builds the rest of the same tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
scripts/install-deps.sh
# Without the test tools the test and benchmark targets cannot be configured; scripts/build.sh
# turns them on again.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF
targets=(Vantorel_VST3 Vantorel_LV2 Vantorel_Standalone vantorel-render)
# The manual is made where pandoc is (install-deps.sh installs it); `cmake --install` installs it.
if command -v pandoc > /dev/null; then
    targets+=(vantorel-manual)
fi
cmake --build "$build_dir" -j"${JOBS:-2}" --target "${targets[@]}"
mkdir -p out
"$build_dir"/tools/vantorel-render -o out/vantorel-demo.wav --curve out/transfer-curve.png

artefacts=$build_dir/Vantorel_artefacts/Release
echo
echo "Built:"
echo "  VST3 plug-in          $artefacts/VST3/Vantorel.vst3"
echo "  LV2 plug-in           $artefacts/LV2/Vantorel.lv2"
echo "  application           $artefacts/Standalone/Vantorel (installed as vantorel)"
echo "  renderer              $build_dir/tools/vantorel-render"
if [ -f "$build_dir/manual/index.html" ]; then
    echo "  user's manual         $build_dir/manual/index.html (open it in a web browser)"
else
    echo "  user's manual         not built: pandoc is not installed"
fi
echo "  the demo, processed   out/vantorel-demo.wav, its transfer curve out/transfer-curve.png"
echo "Install them with: cmake --install $build_dir   (under /usr/local; --prefix DIR for another place)"
