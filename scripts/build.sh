#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR), reusing the tree if it exists.
# Tests and benchmarks are turned on, also in a tree the quick start configured without them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BUILD_TESTS=ON -DVANTOREL_BUILD_BENCH=ON "$@"
cmake --build "$build_dir" -j"${JOBS:-2}"
