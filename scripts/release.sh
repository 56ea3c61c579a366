#!/usr/bin/env bash
# Builds the optimised drav in build-release/: an instrumented build first,
# trained on the benchmark programs and the script tests, then the same
# folder rebuilt at -O3 with link-time optimisation and the profiles (see
# cmake/release.cmake). This is the build to install and to package:
#
#   scripts/release.sh
#   cmake --install build-release --prefix ~/.local
#
# It needs what scripts/run.sh installs (a compiler and CMake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build-release
mkdir -p "$out"
log=$out/release.log
: >"$log"
step() { printf '%s\n' "$*"; }
run() {
    if ! "$@" >>"$log" 2>&1; then
        echo "failed: $*" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}
jobs=$(nproc)

step "configuring the instrumented build"
run cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DDRAV_TESTS=OFF -DDRAV_PGO=GENERATE
step "building the instrumented drav"
run cmake --build "$out" -j"$jobs" --target drav
find "$out" -name '*.gcda' -delete

step "training on the benchmark programs and the script tests"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The everyday programs the benchmarks time, each as its own main.DRAV.
for program in bench/speed/*.drav bench/programs/*.drav; do
    rm -rf "$work/run" && mkdir "$work/run"
    cp "$program" "$work/run/main.DRAV"
    (cd "$work/run" && timeout 120 "$root/$out/drav" </dev/null >/dev/null 2>&1) || true
done
# The script tests cover every statement, built-in and error path; their
# outcome does not matter here, only what they run.
find tests/scripts -name '*.drav' | sort | while read -r test; do
    timeout 60 bash tests/run_script_test.sh "$root/$out/drav" "$test" >/dev/null 2>&1 || true
done
profiles=$(find "$out" -name '*.gcda' | wc -l)
if [ "$profiles" -eq 0 ]; then
    echo "failed: the training wrote no profiles" >&2
    exit 1
fi

step "building the optimised drav ($profiles profiles)"
run cmake -S . -B "$out" -DDRAV_PGO=USE
run cmake --build "$out" -j"$jobs" --target drav
step "built $out/drav"
