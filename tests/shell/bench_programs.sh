#!/usr/bin/env bash
# The benchmark programs of bench/programs still do their work: each runs
# once at a small size and must print what its Python peer prints (or the
# known result). No timing: speed is measured by bench/run.sh, not here.
#
#   bench_programs.sh DRAV
set -u
drav=$(readlink -f "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v python3 > /dev/null || { echo "skipped: no python3"; exit 77; }
out=$(python3 "$root/bench/driver.py" --drav "$drav" --no-hyperfine check 2>&1)
status=$?
[ "$status" = 0 ] || { echo "$out"; exit 1; }
