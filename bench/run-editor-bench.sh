#!/usr/bin/env bash
# What an open editor costs: the editor benchmark (message-thread CPU, idle and with audio, at
# scale 1 and 2) and the Standalone left idle, both on a virtual X display. Uses the Release tree
# of scripts/build.sh. Usage: bench/run-editor-bench.sh [SECONDS_PER_CASE]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
seconds=${1:-10}

cmake --build "$build_dir" -j"${JOBS:-2}" --target vantorel_editor_bench Vantorel_Standalone
display=tests/editor/with-display.sh

sh "$display" "$build_dir/bench/vantorel_editor_bench" "$seconds"

# The Standalone as a user starts it: its main (message) thread's clock ticks over 20 s idle.
standalone="$build_dir/Vantorel_artefacts/Release/Standalone/Vantorel"
sh "$display" bash -c '
    "$1" > /dev/null 2>&1 &
    pid=$!
    sleep 5
    ticks() { awk "{print \$14 + \$15}" /proc/$pid/task/$pid/stat; }
    all() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    t0=$(ticks); a0=$(all)
    sleep 20
    t1=$(ticks); a1=$(all)
    kill $pid; wait $pid 2> /dev/null || true
    hz=$(getconf CLK_TCK)
    awk -v t=$((t1 - t0)) -v a=$((a1 - a0)) -v hz=$hz "BEGIN {
        printf \"\nStandalone idle for 20 s: message thread %d ticks (%.2f %% of a core), whole process %.2f %%\n\",
            t, 100 * t / hz / 20, 100 * a / hz / 20 }"
' standalone "$standalone"
