#!/usr/bin/env bash
# Runs the whole test suite: unit and engine tests, editor tests on a virtual display, the
# built plug-ins in real hosts, the editor tests again under LeakSanitizer, and a bounded fuzz
# run of the state loader.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== code style"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

scripts/build.sh

echo "== editor tests under LeakSanitizer (windows opened and closed on a running processor)"
cmake -S . -B build-lsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_SANITIZE=leak \
    -DVANTOREL_HOST_TESTS=OFF -DVANTOREL_BUILD_BENCH=OFF > /dev/null
cmake --build build-lsan -j"${JOBS:-2}" --target editor_ui_tests editor_lifecycle_tests editor_language_tests
ctest --test-dir build-lsan -R '^editor_' --output-on-failure --timeout 900

echo "== test suite"
ctest --test-dir build --output-on-failure -j2 --timeout 900

echo "== fuzzing the state loader (${FUZZ_RUNS:-800000} runs, fixed seed so a pass repeats)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_FUZZ=ON > /dev/null
cmake --build build-fuzz -j"${JOBS:-2}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-fuzz/tests/fuzz/vantorel_state_fuzz_artefacts/RelWithDebInfo/vantorel_state_fuzz \
    -seed=1 -runs="${FUZZ_RUNS:-800000}" -max_total_time=600 -timeout=5 -max_len=4096 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" -print_final_stats=1 "$work" tests/fuzz/corpus 2>&1 | tail -n 4
