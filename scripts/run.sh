#!/usr/bin/env bash
# Builds the player and the sample bundle and runs the player on it: in a window when a display
# exists, headless otherwise. scripts/run.sh [frames] (default 300; 0 runs until the window is closed
# or SIGINT or SIGTERM arrives). Exits with the player's code, 0 on every normal end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-300}"
case "$frames" in
    ''|*[!0-9]*) echo "usage: scripts/run.sh [frames]" >&2; exit 2 ;;
esac
bash "$root/scripts/setup.sh"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
VELTO_BUILD_TARGETS="velto-player VeltoSampleBundle" CC="${CC:-clang}" CXX="${CXX:-clang++}" \
    bash "$root/scripts/build.sh" build -DVELTO_LINKER=lld >/dev/null
exec "$root/build/AppShell/velto-player" --bundle "$root/build/SampleBundle" --frames "$frames"
