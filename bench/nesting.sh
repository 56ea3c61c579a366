#!/usr/bin/env bash
# Time and peak memory of deeply nested programs and list texts, against a
# second interpreter (an older build):
#
#   bench/nesting.sh [DRAV] [OTHER]
#
# DRAV defaults to build/drav in the repository, OTHER to
# /work/baseline/drav when it exists. Programs: `compare 1 {` blocks one
# inside the other, parenthesised groups, calls nested in arguments
# (`$f$($f$(...))`), and `decodelist` of a list text nested DEPTH deep
# holding SIZE bytes of strings. Nesting that cost depth times size would
# take minutes and gigabytes beyond the sizes where OTHER is still run
# (marked "-"). Prints a Markdown table. Uses GNU time and Python 3.
set -u
here=$(cd "$(dirname "$0")" && pwd)
drav=$(realpath "${1:-$here/../build/drav}")
other=${2:-/work/baseline/drav}
[ -x "$drav" ] || { echo "no interpreter at $drav"; exit 2; }
[ -x "$other" ] || other=""
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)"; exit 2; }
command -v python3 > /dev/null || { echo "needs python3"; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# make KIND DEPTH [SIZE]: writes main.DRAV (and deep.txt) into $tmp/run.
make() {
    rm -rf "$tmp/run" && mkdir -p "$tmp/run"
    python3 - "$@" <<'PY'
import os, sys
kind, depth = sys.argv[1], int(sys.argv[2])
out = os.path.join(os.environ["RUN"], "main.DRAV")
with open(out, "w") as f:
    if kind == "blocks":
        f.write("compare 1 {\n" * depth + '$print$("deep")\n' + "}\n" * depth)
    elif kind == "groups":
        f.write("$print$(" + "(" * depth + "7" + ")" * depth + ")\n")
    elif kind == "calls":
        f.write("f = { end arg0 }\n$print$(" + "$f$(" * depth + "7" + ")" * depth + ")\n")
    elif kind == "list":
        size = int(sys.argv[3])
        pad = '"' + "p" * max(0, size // depth - 5) + '"'
        with open(os.path.join(os.environ["RUN"], "deep.txt"), "w") as t:
            t.write(("(" + pad + " ") * depth + "7" + ")" * depth)
        f.write('t = $_readfile$("deep.txt")\nd = $decodelist$(t)\n$print$($size$(t))\n')
PY
}

# measure BIN: "seconds s, peak MB" of one run in $tmp/run, or the failure.
measure() {
    (cd "$tmp/run" && /usr/bin/time -f "%e %M" -o "$tmp/time" "$1" < /dev/null > "$tmp/out" 2> "$tmp/err")
    local status=$?
    read -r seconds kb < <(tail -n 1 "$tmp/time")
    local cell
    cell=$(awk -v s="$seconds" -v k="$kb" 'BEGIN { printf "%.2f s, %.0f MB", s, k / 1024 }')
    if [ "$status" != 0 ]; then
        local why
        why=$(grep -o 'nesting too deep\|out of memory' "$tmp/err" | head -n 1)
        cell="$cell (status $status${why:+: $why})"
    fi
    printf '%s' "$cell"
}

# row KIND DEPTH SIZE-LABEL OTHER-TOO [SIZE]
row() {
    local kind=$1 depth=$2 label=$3 run_other=$4
    shift 4
    RUN="$tmp/run" make "$kind" "$depth" "$@"
    local bytes
    bytes=$(cat "$tmp/run/main.DRAV" "$tmp/run/deep.txt" 2> /dev/null | wc -c)
    local mine theirs="-"
    mine=$(measure "$drav")
    [ -n "$other" ] && [ "$run_other" = yes ] && theirs=$(measure "$other")
    printf '| %s | %s | %s | %s | %s |\n' "$kind" "$depth" "${label:-$((bytes / 1024)) KiB}" "$theirs" "$mine"
}

export RUN="$tmp/run"
echo "| program | depth | text | ${other:+$(basename "$other") (before)} | this build |"
echo "|---|---|---|---|---|"
for d in 1000 2000 4000 8000; do row blocks $d "" yes; done
for d in 16000 100000; do row blocks $d "" no; done
for d in 1000 4000 8000 16000; do row groups $d "" yes; done
row groups 100000 "" no
for d in 1000 2000 4000; do row calls $d "" yes; done
for d in 16000 100000; do row calls $d "" no; done
for d in 1000 4000; do row list $d "1 MB" yes 1000000; done
row list 16000 "1 MB" no 1000000
for d in 1000 4000; do row list $d "4 MB" yes 4000000; done
row list 16000 "4 MB" no 4000000
row list 99000 "16 MB" no 16000000
