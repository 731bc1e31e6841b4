#!/usr/bin/env bash
# Sets up, configures, builds and runs every test: the normal build, then the sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer). Skip the sanitizer pass with VELTO_NO_SANITIZE=1.
# Both builds carry line tables only (file:line in sanitizer reports and backtraces, no variable
# locations), which compiles markedly faster; VELTO_DEBUG_INFO=full restores full debug information.
# Under CI (CI=true) the normal build carries none, a tenth less to compile: nothing there reads it
# (no debugger, no sanitizer report), and the sanitizer build keeps its line tables for the engine
# while the tests' own code carries none (a quarter of a test executable's compile time; a report
# still names the test's functions and gives the engine's file:line); VELTO_DEBUG_INFO, when set,
# chooses for both builds and all code.
# The tests compile without optimisation (the engine libraries keep -O2): they are compiled far more
# often than they run, and unoptimised code also keeps the sanitizer build cheap. The harness and
# the test support libraries compile like the engine in the normal build, where the benchmarks
# link them.
# VELTO_TEST_OPTIMIZE= (empty) builds it like the engine.
# Both builds compile the files of each library in units of 16, which costs about a third less
# than one unit per file, with the most used standard headers precompiled; the sanitizer build
# compiles without optimisation (instrumented code costs three times as much to optimise as to
# compile). Both compile each test executable as one unit, and the tests of several groups of one
# library share one executable (velto_add_test_group), each group still run as a test of its own in a
# process of its own: a group on its own parsed the same headers and compiled the same templates again,
# about three times the cost, and linked once more. A developer's plain build compiles every
# file on its own, so a file that leans on another's includes still fails there.
# The sanitizer build takes its test bundles and media clips from the normal build's content builder,
# game bundle tool and media writer (the same data, written six to eight times faster than by the
# instrumented tools) and leaves the scripts' checks of the tree to the normal build. It compiles no
# code for the address sanitizer's use-after-return check, which no run turns on.
# The sanitizer build makes the engine libraries shared: its hundred and more test executables then
# link only their own files, where each would otherwise copy the whole instrumented engine. The
# normal build keeps the static libraries the player ships with.
# CI (CI=true) never runs the benchmarks: its normal build builds them only to show that they
# compile, like the tests and without linking them (VELTO_BENCHMARKS_COMPILE_ONLY), at a third of
# the cost; elsewhere the build directory keeps benchmarks fit to run. VELTO_BENCHMARKS_COMPILE_ONLY=ON or OFF chooses.
# Both compile with Clang and link with LLD, which together take about half the time of GCC and
# the default linker; VELTO_COMPILER=gcc builds with GCC instead (the sources build warning-free
# with either).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

jobs="$(nproc)"
linker=()
if [ "${VELTO_COMPILER:-clang}" = "gcc" ]; then
    export CC=gcc CXX=g++
else
    export CC=clang CXX=clang++
    linker=(-DVELTO_LINKER=lld)
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
debug_info="${VELTO_DEBUG_INFO:-lines}"
normal_debug_info="$debug_info"
sanitizer_test_debug_info=""
if [ "${CI:-}" = "true" ] && [ -z "${VELTO_DEBUG_INFO:-}" ]; then
    normal_debug_info=none
    sanitizer_test_debug_info=none
fi
test_optimize="${VELTO_TEST_OPTIMIZE--O0}"
if [ "${CI:-}" = "true" ]; then
    benchmarks_compile_only="${VELTO_BENCHMARKS_COMPILE_ONLY:-ON}"
else
    benchmarks_compile_only="${VELTO_BENCHMARKS_COMPILE_ONLY:-OFF}"
fi

echo "== normal build"
bash scripts/build.sh build "${linker[@]}" -DVELTO_DEBUG_INFO="$normal_debug_info" -DVELTO_TEST_OPTIMIZE="$test_optimize" -DVELTO_WERROR=ON \
    -DVELTO_BENCHMARKS_COMPILE_ONLY="$benchmarks_compile_only" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DVELTO_TEST_UNITY=ON
(cd build && ctest --output-on-failure -j "$jobs")

if [ "${VELTO_NO_SANITIZE:-0}" != "1" ]; then
    echo "== sanitizer build"
    bash scripts/build.sh build-asan "${linker[@]}" -DVELTO_SANITIZE=ON -DVELTO_BENCHMARKS=OFF -DVELTO_SHARED_LIBS=ON -DVELTO_DEBUG_INFO="$debug_info" \
        -DVELTO_TEST_DEBUG_INFO="$sanitizer_test_debug_info" -DVELTO_TEST_OPTIMIZE="$test_optimize" -DVELTO_WERROR=ON \
        -DVELTO_BUNDLE_TOOL="$root/build/Testing/ContentBuilder/VeltoContentBuilderTool" \
        -DVELTO_GAME_BUNDLE_TOOL="$root/build/Testing/ContentBuilder/VeltoGameBundleTool" \
        -DVELTO_MEDIA_WRITER_TOOL="$root/build/Testing/MediaWriter/VeltoMediaWriterTool" \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DVELTO_TEST_UNITY=ON
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    (cd build-asan && ctest --output-on-failure -j "$jobs")
fi
