#!/usr/bin/env bash
# Installs what building and testing drav needs (Debian packages, and the
# grammar test tool from npm into .tools/), then configures and builds it.
# Safe to run again: only what is missing is installed and the build is
# incremental.
#
#   scripts/setup.sh            build/ (release build with debug info), everything
#   scripts/setup.sh run        build/, the drav target alone (what running needs)
#   scripts/setup.sh sanitize   build-sanitize/ (AddressSanitizer + UBSan)
#   scripts/setup.sh fuzz       build-fuzz/ (libFuzzer targets, clang, sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."

# Building drav (the test framework is found when the build is configured).
packages=(
    g++ cmake make pkg-config
    libgtest-dev libgmock-dev
    libglfw3-dev libgl-dev libedit-dev
)
# Running the tests: terminals, a virtual display, the fuzzers, the man page
# check and the Debian package tools; node for the grammar tests.
if [ "${1:-}" != run ]; then
    packages+=(
        xvfb xdotool x11-apps libgl1-mesa-dri
        python3 util-linux tmux perl coreutils bc time
        clang libclang-rt-dev
        groff-base dpkg-dev
    )
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
fi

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

# The TextMate grammar test runner, local to the checkout (ignored by git).
tmgrammar=vscode-tmgrammar-test@0.1.3
if [ "${1:-}" != run ] && [ "${1:-}" != fuzz ] &&
    [ ! -x .tools/node_modules/.bin/vscode-tmgrammar-test ]; then
    echo "Installing $tmgrammar into .tools/"
    npm install --prefix .tools --no-save --no-audit --no-fund --loglevel=error "$tmgrammar" </dev/null
fi

if [ "${1:-}" = fuzz ]; then
    CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAV_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j"$(nproc)"
elif [ "${1:-}" = sanitize ]; then
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDRAV_SANITIZE=ON >/dev/null
    cmake --build build-sanitize -j"$(nproc)"
elif [ "${1:-}" = run ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target drav
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
fi
