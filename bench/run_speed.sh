#!/usr/bin/env bash
# Times the speed benchmarks: each bench/speed/*.drav runs as main.DRAV in a
# temporary folder; prints the wall time of each (best of three runs).
#
#   bench/run_speed.sh [path/to/drav]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
drav=${1:-$root/build/drav}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in "$root"/bench/speed/*.drav; do
    cp "$script" "$work/main.DRAV"
    best=
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        (cd "$work" && "$drav" </dev/null >/dev/null)
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    done
    printf '%-12s %6.3f s\n' "$(basename "$script" .drav)" "$best"
done
