#!/usr/bin/env bash
# Installs what building and testing drav needs (Debian packages, and the
# grammar test tool from npm into .tools/), then configures and builds it.
# Safe to run again: only what is missing is installed and the build is
# incremental. Prints a line per step; the tools' output is in
# build/setup*.log.
#
#   scripts/setup.sh            build/ (release build with debug info), everything
#   scripts/setup.sh run        build/, the drav target alone (what running needs)
#   scripts/setup.sh package    build/ and what making the Debian package needs
#   scripts/setup.sh release    build-release/: the optimised drav to install and
#                               package (-O3, LTO, profile-guided; see
#                               cmake/release.cmake)
#   scripts/setup.sh sanitize   build-sanitize/ (AddressSanitizer + UBSan)
#   scripts/setup.sh fuzz       build-fuzz/ (libFuzzer targets, clang, sanitizers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
me=setup.sh
mode=${1:-all}
source "$root/scripts/lib.bash"
cd "$root"

# Building and running drav (the test framework is found when the build is
# configured, so its headers belong to every build but `run`).
packages=(
    g++ cmake make pkg-config
    libglfw3-dev libgl-dev libedit-dev
)
# Making the Debian package: cpack's DEB generator reads the binaries' type
# with `file` and their library dependencies with dpkg-shlibdeps.
package_tools=(file dpkg-dev)
# What the tests use, with the tests that use it. Add a tool here when a
# test starts to use one.
test_tools=(
    libgtest-dev libgmock-dev   # unit tests (GoogleTest)
    python3                     # docs/*, example/*, editors/builtins_known, shell/getchar_pty, shell/bench_programs
    perl                        # script/* (run_script_test.sh)
    tmux                        # terminal tests: shell/console_*, shell/repl_tty
    util-linux mount            # setsid, unshare, mount (tmpfs), lscpu (bench driver)
    procps psmisc               # ps, pgrep, pkill, fuser
    xvfb xdotool x11-apps       # window tests: Xvfb, xdotool, xwd
    libgl1-mesa-dri             # software OpenGL under Xvfb
    binutils                    # shell/startup_libraries (readelf)
    groff-base                  # install/prefix (the man page renders without warnings)
    lintian                     # install/lintian
    vim                         # editors/vim
    git                         # shell/bench_programs (names the commit when there is one)
    coreutils bc time           # timeout, realpath, base64; bench/ (GNU time)
    ca-certificates             # npm reaches its registry over https
)
# The sanitizer build uses g++'s runtimes; the fuzz build needs clang's.
fuzz_tools=(clang libclang-rt-dev)

case $mode in
    run) start_log setup-run ;;
    package) start_log setup-package; packages+=("${package_tools[@]}") ;;
    release) start_log setup-release; packages+=("${package_tools[@]}") ;;
    all) start_log setup; packages+=("${package_tools[@]}" "${test_tools[@]}") ;;
    sanitize) start_log setup-sanitize; packages+=("${package_tools[@]}" "${test_tools[@]}") ;;
    fuzz) start_log setup-fuzz; packages+=("${fuzz_tools[@]}") ;;
    *) echo "usage: scripts/setup.sh [run|package|release|sanitize|fuzz]" >&2; exit 2 ;;
esac
# node and npm run the grammar tests; a machine may have them from
# elsewhere than Debian.
if [ "$mode" = all ] || [ "$mode" = sanitize ]; then
    command -v node > /dev/null || packages+=(nodejs)
    command -v npm > /dev/null || packages+=(npm)
fi
install_packages "${packages[@]}"

# The TextMate grammar test runner, local to the checkout (ignored by git).
# It comes from the npm registry; where that cannot be reached, only the
# test that uses it (editors/grammar) is skipped.
tmgrammar=vscode-tmgrammar-test@0.1.3
if { [ "$mode" = all ] || [ "$mode" = sanitize ]; } &&
    [ ! -x .tools/node_modules/.bin/vscode-tmgrammar-test ]; then
    if ! tail_lines=8 step "installing $tmgrammar from the npm registry into .tools/" \
        npm install --prefix .tools --no-save --no-audit --no-fund --loglevel=error \
        --fetch-retries=1 --fetch-timeout=60000 "$tmgrammar"; then
        echo "$me: going on without it: the test editors/grammar will be skipped"
    fi
fi

# The release build: an instrumented drav trained on the benchmark programs
# and the script tests, then the same folder rebuilt with the profiles (a
# profile is found by the path of its object, so both passes share it).
if [ "$mode" = release ]; then
    build=build-release
    step "configuring $build/ for the instrumented pass" \
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRAV_TESTS=OFF -DDRAV_PGO=GENERATE
    step "building the instrumented drav ($jobs jobs)" cmake --build "$build" -j"$jobs" --target drav
    find "$build" -name '*.gcda' -delete
    train() {
        local work program test
        work=$(mktemp -d)
        for program in bench/speed/*.drav bench/programs/*.drav; do
            rm -rf "$work/run" && mkdir "$work/run" && cp "$program" "$work/run/main.DRAV"
            (cd "$work/run" && timeout 120 "$root/$build/drav" > /dev/null 2>&1) || true
        done
        # Every statement, built-in and error path; only what runs matters
        # here, not whether each test passes.
        for test in $(find tests/scripts -name '*.drav' | sort); do
            timeout 60 bash tests/run_script_test.sh "$root/$build/drav" "$test" > /dev/null 2>&1 || true
        done
        rm -rf "$work"
        [ -n "$(find "$build" -name '*.gcda' -print -quit)" ] || { echo "the training wrote no profiles"; return 1; }
    }
    step "training it on the benchmark programs and the script tests" train
    step "configuring $build/ for the optimised pass" cmake -S . -B "$build" -DDRAV_PGO=USE
    step "building the optimised drav ($jobs jobs)" cmake --build "$build" -j"$jobs" --target drav
    echo "$me: built $build/drav"
    exit 0
fi

case $mode in
    fuzz) build=build-fuzz; options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAV_FUZZ=ON); export CXX=clang++ ;;
    sanitize) build=build-sanitize; options=(-DCMAKE_BUILD_TYPE=Debug -DDRAV_SANITIZE=ON) ;;
    *) build=build; options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAV_TESTS=ON) ;;
esac
# Running and packaging need no test framework: a build folder they
# configure first builds no tests (until scripts/test.sh asks for them).
if [ "$mode" = run ] || [ "$mode" = package ]; then
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [ -f build/CMakeCache.txt ] || options+=(-DDRAV_TESTS=OFF)
fi
target=()
[ "$mode" = run ] && target=(--target drav)
step "configuring $build/" cmake -S . -B "$build" "${options[@]}"
step "building ${target[1]:-everything} in $build/ ($jobs jobs)" cmake --build "$build" -j"$jobs" "${target[@]}"
