#!/usr/bin/env bash
# Runs the whole test suite: unit and engine tests, editor tests on a virtual display, the
# built plug-ins in real hosts with the conformance suite and a short soak, the suite again under
# AddressSanitizer (with its leak checker) and UndefinedBehaviorSanitizer, the threaded tests
# under ThreadSanitizer, and a bounded fuzz run of the state loader.
set -euo pipefail
# Every program of the run inherits the signal dispositions its caller left: under nohup SIGHUP is
# ignored, and the renderer, rightly, keeps going when the tests send it. The run starts from the
# defaults instead, whoever starts it.
if [[ -n $(env --list-signal-handling true 2>&1) ]]; then
    exec env --default-signal bash "$0" "$@"
fi
cd "$(dirname "$0")/.."

# As many compile jobs as the machine has cores, up to 8: beyond that the sanitizer trees' framework
# files would want more memory than a 24 GiB machine has. JOBS overrides.
cores=$(nproc)
export JOBS=${JOBS:-$((cores < 8 ? cores : 8))}

# Each stage says how far into the run it starts: where the time goes, measured by every run.
stage() { printf '== %s  [%d min %02d s]\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

scripts/install-deps.sh --tests

stage "code style"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

stage "Release build"
scripts/build.sh

# The host tests load the built bundles: an installed copy with the same URI, left by a run that
# stopped before its package stage could remove it, would answer instead.
if dpkg-query -W -f '${Status}' vantorel 2> /dev/null | grep -q installed; then
    echo "== removing the installed package vantorel: the tests load the built plug-ins"
    dpkg --purge vantorel > /dev/null
fi

stage "test suite"
ctest --test-dir build --output-on-failure -j2 --timeout 900

stage "Debian package: built, checked by lintian, installed, then used from /usr as a user would"
deb=$(BUILD_DIR=build scripts/package.sh) # from the tree just tested
lintian --fail-on error "$deb"
# What the framework loads with dlopen is not found by dpkg-shlibdeps; the package names it.
for field in "Depends: libx11-6 libxext6" "Recommends: libxcursor1 libxrandr2 libxinerama1 libxrender1"; do
    for lib in ${field#*:}; do
        dpkg-deb -f "$deb" "${field%%:*}" | tr ',' '\n' | grep -Eq "^ *$lib( |\$)" || { echo "the package's ${field%%:*} lacks $lib"; exit 1; }
    done
done
desktop-file-validate packaging/vantorel.desktop
cmake -S tests/package -B build-package-check -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-package-check -j"${JOBS:-2}"
# The stages below load the built bundles; an installed copy with the same URI must not answer,
# also when the check fails.
trap 'dpkg --purge vantorel > /dev/null 2>&1 || true' EXIT
# The README's own install line, as written, in the folder that holds the package it names.
install_line=$(grep -x "apt-get install ./vantorel_[^ ]*_$(dpkg --print-architecture).deb" README.md) \
    || { echo "the README has no install line for this machine's package"; exit 1; }
[[ $install_line == "apt-get install ./$(basename "$deb")" ]] || { echo "the README installs '${install_line#*./}', the build made $(basename "$deb")"; exit 1; }
# apt asks before it removes or adds other packages; the answer is the user's "y".
(cd "$(dirname "$deb")" && echo y | eval "$install_line" > /dev/null)
tests/package/check_installed.sh build-package-check/vantorel_package_check_artefacts/Release/vantorel_package_check
# And its uninstall line: nothing of the package's programs and bundles stays.
remove_line=$(sed -n 's/^- Debian package: `\(apt-get remove [a-z]*\)`\.$/\1/p' README.md)
[[ -n $remove_line ]] || { echo "the README has no uninstall line for the Debian package"; exit 1; }
echo y | eval "$remove_line" > /dev/null
for f in /usr/bin/vantorel /usr/bin/vantorel-render /usr/lib/vst3/Vantorel.vst3 /usr/lib/lv2/Vantorel.lv2; do
    [[ ! -e $f ]] || { echo "'$remove_line' left $f"; exit 1; }
done
dpkg --purge vantorel > /dev/null
trap - EXIT

# Sanitizer runs fail on the first report; suppressions cover framework internals only, each
# explained in its file. The ASan tree compiles at -O1, which builds the framework in less time
# than -O2; the TSan tree stays at -O2, where its suppressions of the framework's LV2 host races
# find the frames they name.
lean=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG")
sanitizers=$PWD/tests/sanitizers
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizers/ubsan.supp"

stage "test suite under AddressSanitizer and UndefinedBehaviorSanitizer (leaks checked at every exit)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lean[@]}" -DVANTOREL_SANITIZE=address,undefined \
    -DVANTOREL_BUILD_BENCH=OFF > /dev/null
cmake --build build-asan -j"${JOBS:-2}"
stage "AddressSanitizer tree built: its tests"
# jalv and Python are not built with the sanitizer, so they cannot load the instrumented bundles. The LV2 editor's
# pixels are judged in the plain run only: under this run's timing the framework's LV2 host does
# not always size its embedding window (see tests/hosts/CMakeLists.txt); its editor still opens,
# idles and closes here in the conformance suite.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1" \
LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0" \
VANTOREL_SOAK_SECONDS=20 ctest --test-dir build-asan --output-on-failure -j2 --timeout 1800 \
    -E '^(vantorel_host_jalv|vantorel_host_jalv_gtk_keys|vantorel_host_categories|vantorel_live_editor_lv2(_openbox)?)$'

stage "threaded tests under ThreadSanitizer (audio, automation, state, programs, editors, the renderer)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" -DVANTOREL_SANITIZE=thread \
    -DVANTOREL_EDITOR_TESTS=ON -DVANTOREL_BUILD_BENCH=OFF > /dev/null
cmake --build build-tsan -j"${JOBS:-2}" --target vantorel_host_tests editor_lifecycle_tests update_check_tests vantorel-render
stage "ThreadSanitizer tree built: its tests"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$sanitizers/tsan.supp"
ctest --test-dir build-tsan --output-on-failure --timeout 1800 -R '^(editor_lifecycle_tests|update_check_tests)$'
VANTOREL_SOAK_SECONDS=60 tests/hosts/offline-display.sh \
    build-tsan/tests/hosts/vantorel_host_tests_artefacts/RelWithDebInfo/vantorel_host_tests --gtest_filter='*ConformanceThreads*:*Soak.*'
# The renderer's reader, processor and writer threads, its batches and its failure paths. A second
# request to stop ends the run at once with _exit, leaving its threads by design: not a leak.
TSAN_OPTIONS="$TSAN_OPTIONS:report_thread_leaks=0" bash tests/render/render_cli_test.sh "$PWD/build-tsan/tools/vantorel-render"
unset TSAN_OPTIONS

stage "Windows: build, installer and their tests under Wine"
scripts/test-windows.sh

stage "arm64: build and tests under qemu-user"
scripts/test-arm64.sh

stage "fuzzing the state loader (${FUZZ_RUNS:-800000} runs, fixed seed so a pass repeats)"
scripts/fuzz.sh --runs "${FUZZ_RUNS:-800000}"
stage "every stage passed"
