#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <dir> [extra cmake args...]
# CC and CXX choose the compiler; a tree configured with another compiler is configured anew.
# VELTO_BUILD_TARGETS (space-separated) builds only those targets instead of everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
cache="$root/$dir/CMakeCache.txt"
if [ -n "${CXX:-}" ] && [ -f "$cache" ]; then
    configured="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")"
    if [ "$configured" != "$(command -v "$CXX")" ]; then
        rm -rf "$cache" "$root/$dir/CMakeFiles"
    fi
fi
cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
if [ -n "${VELTO_BUILD_TARGETS:-}" ]; then
    read -r -a targets <<<"$VELTO_BUILD_TARGETS"
    cmake --build "$root/$dir" --target "${targets[@]}"
else
    cmake --build "$root/$dir"
fi
