#!/usr/bin/env bash
# Builds the player and the sample bundle and runs the player on it, headless (there is no window
# yet): scripts/run.sh [frames] (default 300; 0 runs until SIGINT or SIGTERM).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-300}"
bash "$root/scripts/setup.sh"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
CC="${CC:-clang}" CXX="${CXX:-clang++}" bash "$root/scripts/build.sh" build -DVELTO_LINKER=lld >/dev/null
cmake --build "$root/build" --target velto-player VeltoSampleBundle >/dev/null
exec "$root/build/AppShell/velto-player" --bundle "$root/build/SampleBundle" --frames "$frames"
