#!/usr/bin/env bash
# Writes the README's and the docs' pictures of the game from the current build, as a new user first
# sees it: each run starts on a fresh save (a home of its own), headless, at a fixed frame time and
# seed, so that the same build writes the same pictures.
#   game.png   the first start's frame 300 (the tutorial's run and its first prompt);
#   lobby.png  the lobby after the tutorial's "Skip" (clicked through the player's input script).
# scripts/pictures.sh [--built | --player FILE --bundle FOLDER] [folder]: the folder defaults to docs/;
# --built takes the player and the game's bundle as they are in build/ instead of building them first
# (as scripts/run.sh does), --player and --bundle take the given ones.
# Exits 0 when both pictures are written; 1 when the build or a player run fails (its output shown);
# 2 on a wrong command line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
usage() { echo "usage: scripts/pictures.sh [--built | --player FILE --bundle FOLDER] [folder]" >&2; exit 2; }
build=1
player="$root/build/AppShell/velto-player"
bundle="$root/build/GameBundle"
given=""
while [ "$#" -gt 0 ]; do
    case "$1" in
        --built) build=0; shift ;;
        --player) [ "$#" -ge 2 ] || usage; player="$2"; build=0; given="$given p"; shift 2 ;;
        --bundle) [ "$#" -ge 2 ] || usage; bundle="$2"; build=0; given="$given b"; shift 2 ;;
        -*) usage ;;
        *) break ;;
    esac
done
case "$given" in
    ""|" p b"|" b p") ;;
    *) usage ;;
esac
[ "$#" -le 1 ] || usage
folder="${1:-$root/docs}"
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"

if [ "$build" = 1 ]; then
    bash "$root/scripts/setup.sh"
    source "$root/scripts/build_options.sh"
    log="$(mktemp)"
    if ! VELTO_BUILD_TARGETS="velto-player VeltoGameBundle" bash "$root/scripts/build.sh" build "${normal_build_options[@]}" >"$log" 2>&1; then
        grep -v '^\[[0-9]*/[0-9]*\] ' "$log" >&2 || true
        rm -f "$log"
        echo "scripts/pictures.sh: the build failed" >&2
        exit 1
    fi
    rm -f "$log"
fi
if [ ! -x "$player" ] || [ ! -d "$bundle" ]; then
    echo "scripts/pictures.sh: no player $player or no game bundle $bundle (build them, or leave out --built)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One headless player run on a fresh home; its output is shown only when it fails.
play() {
    local name="$1"
    shift
    mkdir -p "$work/$name"
    if ! env -u DISPLAY -u WAYLAND_DISPLAY -u VELTO_GAME_CONTROLS HOME="$work/$name" SDL_AUDIODRIVER=dummy \
        "$player" --bundle "$bundle" --frame-time 0.0333 --random-seed 1 "$@" >"$work/$name.log" 2>&1; then
        cat "$work/$name.log" >&2
        echo "scripts/pictures.sh: the player failed writing $name.png" >&2
        exit 1
    fi
}

play game --frames 300 --save-frame 300 "$work/game.png"

cat >"$work/lobby.script" <<EOF
# The tutorial's skip button, then the lobby once its play button shows and its page has settled.
click-text Skip
wait-text PLAY
wait-frames 30
save-frame $work/lobby.png
quit
EOF
play lobby --frames 3000 --input-script "$work/lobby.script"

for picture in game lobby; do
    if [ ! -s "$work/$picture.png" ]; then
        cat "$work/$picture.log" >&2
        echo "scripts/pictures.sh: the player wrote no $picture.png" >&2
        exit 1
    fi
    mv "$work/$picture.png" "$folder/$picture.png"
    echo "scripts/pictures.sh: wrote $folder/$picture.png"
done
