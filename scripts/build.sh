#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR), reusing the tree if it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" -j"${JOBS:-2}"
