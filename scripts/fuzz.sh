#!/usr/bin/env bash
# Fuzzes the state loader. Without options it runs for an hour (or SECONDS_TO_FUZZ) from the
# committed corpus, keeps what it learns in build-fuzz/corpus, and prints libFuzzer's figures.
#   scripts/fuzz.sh                      # one hour
#   scripts/fuzz.sh --seconds 600        # ten minutes
#   scripts/fuzz.sh --runs 800000        # a bounded run with a fixed seed, as the test suite does
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${SECONDS_TO_FUZZ:-3600}
runs=-1
seed=0
while (($#)); do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; seed=1; shift 2 ;;
    *) echo "usage: scripts/fuzz.sh [--seconds N | --runs N]" >&2; exit 2 ;;
    esac
done

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_FUZZ=ON > /dev/null
cmake --build build-fuzz -j"${JOBS:-2}"
fuzzer=build-fuzz/tests/fuzz/vantorel_state_fuzz_artefacts/RelWithDebInfo/vantorel_state_fuzz

artifacts=build-fuzz/findings
mkdir -p "$artifacts"
if ((runs >= 0)); then
    # A bounded run starts from the committed corpus alone, so a pass repeats exactly.
    learned=$(mktemp -d)
    trap 'rm -rf "$learned"' EXIT
    limits=(-seed="$seed" -runs="$runs" -max_total_time=900)
else
    learned=build-fuzz/corpus
    mkdir -p "$learned"
    limits=(-max_total_time="$seconds")
fi

# -timeout is wall time: generous, so that a loaded machine is not taken for a hang.
# Inputs up to 256 KiB reach tens of thousands of nesting levels, enough to overflow a recursive
# parser; the dictionary gives the mutator whole XML tokens to build such shapes from.
log=build-fuzz/last-run.log
status=0
"$fuzzer" "${limits[@]}" -timeout=30 -max_len=262144 -rss_limit_mb=4096 -dict=tests/fuzz/xml.dict \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$learned" tests/fuzz/corpus > "$log" 2>&1 || status=$?
grep -E '^(stat::|Done |==[0-9]+==|SUMMARY|Test unit written)' "$log" || tail -n 20 "$log"
largest=$(find "$learned" tests/fuzz/corpus -type f -printf '%s\n' | sort -n | tail -1)
echo "corpus: $(find "$learned" -type f | wc -l) learned inputs, largest input in corpus ${largest} bytes"
if ((status != 0)); then
    echo "the fuzzer found a fault; the input is in $artifacts/" >&2
    exit "$status"
fi
