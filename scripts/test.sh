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
# The game's process tests run once, in the sanitizer pass (or in the normal pass under
# VELTO_NO_SANITIZE=1); every other test runs in both passes. ctest runs as many tests at a time as
# there are processors to use, each test taking the processors it declares.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

jobs="$(nproc)"
# ctest's slots are the processors this command may use (nproc counts its affinity): a test takes
# one slot, or as many as it declares (PROCESSORS: the game's process tests, whose players draw on
# two rasteriser threads, take two; the Metal table, the shader platforms and the damaged data take
# four, capped at the slots there are, so on two processors they run alone). The processors are
# never asked for more than they have, which a process test that counts frames against its drivers'
# moments would pay for; twice as many slots as processors once kept two game tests on one.
test_jobs="$jobs"
# The game's process tests check the game, the same in either build: where the sanitizer pass runs,
# they run there alone (with the memory checked too) and the normal build neither builds nor
# registers them (VELTO_GAME_TESTS_IN_SANITIZER_BUILD, AppShell/CMakeLists.txt); without the
# sanitizer pass the normal build runs them. The engine's unit and process tests run in both.
if [ "${VELTO_NO_SANITIZE:-0}" != "1" ]; then
    game_tests_in_sanitizer_build=ON
else
    game_tests_in_sanitizer_build=OFF
fi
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
bash scripts/build.sh build "${normal_build_options[@]}" -DVELTO_GAME_TESTS_IN_SANITIZER_BUILD="$game_tests_in_sanitizer_build"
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
