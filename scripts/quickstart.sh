#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and the renderer, and renders the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
mkdir -p out
build/tools/vantorel-render -o out/vantorel-demo.wav --curve out/transfer-curve.png
echo
echo "Plug-ins: build/Vantorel_artefacts/Release/{VST3/Vantorel.vst3,LV2/Vantorel.lv2,Standalone/Vantorel}"
