# Sets up, configures, builds and runs every test: the normal build, then the sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer). Skip the sanitizer pass with VELTO_NO_SANITIZE=1.
# The normal build is build/, configured as scripts/run.sh configures it (scripts/build_options.sh
# says how and why); after it, scripts/check_standalone.py compiles every source file and header of
# the tree on its own.
# The sanitizer build carries line tables for the engine while the tests' own code carries none
# under CI (a quarter of a test executable's compile time; a report still names the test's functions
# and gives the engine's file:line); VELTO_DEBUG_INFO, when set, chooses for all code.
# The sanitizer build compiles like the normal build in units of 16, the engine at -O1 and the tests'
# own code unoptimised (the optimised engine costs three fifths more to build, and its tests run two
# fifths cheaper, which more than pays for it, as docs/build-and-test.md says), and takes its test
# bundles and media clips from the normal build's content builder, game bundle tool and media
# writer (the same data, written six to eight times faster than by the instrumented tools); it
# leaves the scripts' checks of the tree to the normal build. It compiles no code for the address
# sanitizer's use-after-return check, which no run turns on. It makes the engine libraries shared:
# its hundred and more test executables then link only their own files, where each would otherwise
# copy the whole instrumented engine; its player alone links the engine from static archives of the
# same objects (the process tests start it hundreds of times, and each start that loads a hundred
# shared libraries costs a fifth more). The normal build keeps the static libraries the player
# ships with.
# The tests of several groups of one library share one executable (velto_add_test_group), each group
# still run as a test of its own in a process of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

jobs="$(nproc)"
# Many tests wait part of their time (a player's process start, sound on the clock, loopback
# servers), so ctest runs twice as many tests as there are processors: that keeps both busy on a
# small machine, and the tests pass on a loaded one.
test_jobs=$((jobs * 2))
# The process tests start the player hundreds of times, each in a home of its own; Mesa keeps the
# shaders it compiled in one cache for all of them (by default it would keep one per home, so every
# start compiled every shader again).
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$root/build/mesa-shader-cache}"
source scripts/build_options.sh
sanitizer_test_debug_info=""
if [ "${CI:-}" = "true" ] && [ -z "${VELTO_DEBUG_INFO:-}" ]; then
    sanitizer_test_debug_info=none
fi

echo "== normal build"
bash scripts/build.sh build "${normal_build_options[@]}"
echo "== every file on its own"
python3 scripts/check_standalone.py build --jobs "$jobs"
(cd build && ctest --output-on-failure -j "$test_jobs")

if [ "${VELTO_NO_SANITIZE:-0}" != "1" ]; then
    echo "== sanitizer build"
    bash scripts/build.sh build-asan "${velto_linker[@]}" -DVELTO_SANITIZE=ON -DVELTO_BENCHMARKS=OFF -DVELTO_SHARED_LIBS=ON -DVELTO_DEBUG_INFO="$velto_debug_info" \
        -DVELTO_TEST_DEBUG_INFO="$sanitizer_test_debug_info" -DVELTO_TEST_OPTIMIZE="$velto_test_optimize" -DVELTO_WERROR=ON \
        -DVELTO_BUNDLE_TOOL="$root/build/Testing/ContentBuilder/VeltoContentBuilderTool" \
        -DVELTO_GAME_BUNDLE_TOOL="$root/build/Testing/ContentBuilder/VeltoGameBundleTool" \
        -DVELTO_MEDIA_WRITER_TOOL="$root/build/Testing/MediaWriter/VeltoMediaWriterTool" \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DVELTO_TEST_UNITY=ON
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    (cd build-asan && ctest --output-on-failure -j "$test_jobs")
fi
