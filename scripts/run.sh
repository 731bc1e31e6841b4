#!/usr/bin/env bash
# Builds the player, the sample bundle and the game's bundle and runs the player on the game: in a
# window when a display exists, headless otherwise. scripts/run.sh [frames] runs the game,
# scripts/run.sh --sample [frames] the sample (frames default 300, counted as the player's --frames
# counts them; 0 runs until the window is closed or SIGINT or SIGTERM arrives). Exits with the
# player's code, 0 on every normal end; 1 with the errors of a failing build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="GameBundle"
if [ "${1:-}" = "--sample" ]; then
    bundle="SampleBundle"
    shift
fi
frames="${1:-300}"
case "$frames" in
    ''|*[!0-9]*) echo "usage: scripts/run.sh [--sample] [frames]" >&2; exit 2 ;;
esac
if [ "$#" -gt 1 ]; then
    echo "usage: scripts/run.sh [--sample] [frames]" >&2
    exit 2
fi
bash "$root/scripts/setup.sh"
# The tree and its settings are the test command's normal build (scripts/build_options.sh): running
# the tests afterwards builds only what the game does not need.
source "$root/scripts/build_options.sh"
# Quiet while the build succeeds; a failing build shows its output (less the progress lines).
log="$(mktemp)"
if ! VELTO_BUILD_TARGETS="velto-player VeltoSampleBundle VeltoGameBundle" \
    bash "$root/scripts/build.sh" build "${normal_build_options[@]}" >"$log" 2>&1; then
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" >&2 || true
    rm -f "$log"
    echo "scripts/run.sh: the build failed" >&2
    exit 1
fi
rm -f "$log"
exec "$root/build/AppShell/velto-player" --bundle "$root/build/$bundle" --frames "$frames"
