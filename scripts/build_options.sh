# The one configuration of the normal build tree (build/), sourced by scripts/run.sh and
# scripts/test.sh: the game a user runs and the tests are built in the same tree with the same
# settings, so running one command after the other builds nothing twice.
# Sets CC, CXX and the compiler cache's folders, and fills the array normal_build_options.
#
# Both builds compile with Clang and link with LLD, which together take about half the time of GCC
# and the default linker; VELTO_COMPILER=gcc builds with GCC instead (the sources build warning-free
# with either).
# Debug information: line tables only (file:line in sanitizer reports and backtraces, no variable
# locations), which compiles markedly faster; VELTO_DEBUG_INFO=full restores full debug
# information. Under CI (CI=true) the normal build carries none, a tenth less to compile: nothing
# there reads it (no debugger, no sanitizer report).
# The tests compile without optimisation (the engine libraries keep -O2): they are compiled far more
# often than they run. VELTO_TEST_OPTIMIZE= (empty) builds them like the engine.
# The files of each library compile in units of 16, which costs about a third less than one unit per
# file, with the most used standard headers precompiled; each test executable compiles as one unit.
# A file that leans on another's includes is still found: scripts/check_standalone.py compiles every
# file of the tree on its own (scripts/test.sh runs it after the normal build).
# CI never runs the benchmarks: there they are configured only to show that they compile
# (VELTO_BENCHMARKS_COMPILE_ONLY), like the tests, and the build leaves them out: the file-by-file
# check compiles every benchmark file with their flags anyway (building them as well compiled each
# twice). Elsewhere the tree keeps benchmarks fit to run. VELTO_BENCHMARKS_COMPILE_ONLY=ON or OFF
# chooses; the target VeltoBenchmarksCompile builds the compile-only benchmarks.

velto_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
velto_linker=()
if [ "${VELTO_COMPILER:-clang}" = "gcc" ]; then
    export CC=gcc CXX=g++
else
    export CC=clang CXX=clang++
    velto_linker=(-DVELTO_LINKER=lld)
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths below the tree are hashed relative to it, so a second clone reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$velto_root}"

velto_debug_info="${VELTO_DEBUG_INFO:-lines}"
velto_normal_debug_info="$velto_debug_info"
if [ "${CI:-}" = "true" ] && [ -z "${VELTO_DEBUG_INFO:-}" ]; then
    velto_normal_debug_info=none
fi
velto_test_optimize="${VELTO_TEST_OPTIMIZE--O0}"
if [ "${CI:-}" = "true" ]; then
    velto_benchmarks_compile_only="${VELTO_BENCHMARKS_COMPILE_ONLY:-ON}"
else
    velto_benchmarks_compile_only="${VELTO_BENCHMARKS_COMPILE_ONLY:-OFF}"
fi

normal_build_options=(
    "${velto_linker[@]}" -DVELTO_DEBUG_INFO="$velto_normal_debug_info" -DVELTO_TEST_OPTIMIZE="$velto_test_optimize"
    -DVELTO_WERROR=ON -DVELTO_BENCHMARKS_COMPILE_ONLY="$velto_benchmarks_compile_only"
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DVELTO_TEST_UNITY=ON
)
