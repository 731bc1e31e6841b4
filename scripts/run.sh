#!/usr/bin/env bash
# Builds the player and the sample bundle and runs the player on it: in a window when a display
# exists, headless otherwise. scripts/run.sh [frames] (default 300, counted as the player's --frames
# counts them; 0 runs until the window is closed or SIGINT or SIGTERM arrives). Exits with the
# player's code, 0 on every normal end; 1 with the errors of a failing build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-300}"
case "$frames" in
    ''|*[!0-9]*) echo "usage: scripts/run.sh [frames]" >&2; exit 2 ;;
esac
bash "$root/scripts/setup.sh"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Quiet while the build succeeds; a failing build shows its output (less the progress lines).
log="$(mktemp)"
if ! VELTO_BUILD_TARGETS="velto-player VeltoSampleBundle" CC="${CC:-clang}" CXX="${CXX:-clang++}" \
    bash "$root/scripts/build.sh" build -DVELTO_LINKER=lld >"$log" 2>&1; then
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" >&2 || true
    rm -f "$log"
    echo "scripts/run.sh: the build failed" >&2
    exit 1
fi
rm -f "$log"
exec "$root/build/AppShell/velto-player" --bundle "$root/build/SampleBundle" --frames "$frames"
