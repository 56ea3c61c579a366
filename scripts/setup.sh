#!/usr/bin/env bash
# Installs what building and testing drav needs (Debian packages), then
# configures and builds it in build/. Safe to run again: only missing
# packages are installed and the build is incremental.
#
#   scripts/setup.sh            build/ (release build with debug info)
#   scripts/setup.sh sanitize   build-sanitize/ (AddressSanitizer + UBSan)
#   scripts/setup.sh fuzz       build-fuzz/ (libFuzzer targets, clang, sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    g++ cmake make pkg-config
    libgtest-dev libgmock-dev
    libglfw3-dev libgl-dev libedit-dev
    xvfb xdotool x11-apps libgl1-mesa-dri
    python3 util-linux tmux perl coreutils bc time
    clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

if [ "${1:-}" = fuzz ]; then
    CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAV_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j"$(nproc)"
elif [ "${1:-}" = sanitize ]; then
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDRAV_SANITIZE=ON >/dev/null
    cmake --build build-sanitize -j"$(nproc)"
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
fi
