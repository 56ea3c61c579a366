#!/bin/bash
# Usage: all.sh OLD_DRAV NEW_DRAV [A:B] [JOBS]
# Differential test of two binaries on the plain generated programs and on
# every variant, with the flags of the two known mends (MENDS="" runs
# without them: both binaries of one project carry the mends). Prints one
# line per run; exit status 1 when any program differed.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
OLD=$1 NEW=$2 SEEDS=${3:-1:1000} JOBS=${4:-6}
MENDS=${MENDS-"--no-until-rebind --no-empty-list-text"}
# Differences are kept under OUT (a fresh folder unless given), so that two
# runs at once keep theirs apart.
OUT=${OUT:-$(mktemp -d /tmp/difftest.XXXXXX)}
status=0
for variant in "" --exec-in-loops --odd-name --setargmap-builtins --dynamic-callees --eval-wrap; do
    name=${variant#--}
    line=$(python3 "$HERE/run.py" "$OLD" "$NEW" --seeds "$SEEDS" --jobs "$JOBS" --out "$OUT/${name:-plain}" $MENDS $variant) || status=1
    echo "${variant:-plain}: $line"
done
exit $status
