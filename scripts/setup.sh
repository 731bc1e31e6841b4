#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing. Safe to run again.
set -euo pipefail

packages=(
    build-essential clang clang-tools lld libclang-rt-dev cmake ninja-build ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    liblz4-dev liblzma-dev zlib1g-dev libgc-dev libpng-dev libjpeg-dev
    libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev libx11-dev libglu1-mesa-dev
    python3
    rapidjson-dev
    libbullet-dev libcurl4-openssl-dev libssl-dev libmicrohttpd-dev libastcenc-dev libmbedtls-dev libfreetype-dev fonts-dejavu-core xvfb xauth xdotool x11-utils xfonts-base
    libenet-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    libnotify-dev dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
