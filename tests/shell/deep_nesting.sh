#!/usr/bin/env bash
# Nesting costs memory in proportion to the text, at any depth. Under a
# 4 GiB address space the interpreter's stack is 1 GiB and the nesting
# limit 25,000 levels: a program nested 20,000 levels deep (blocks, groups,
# calls in arguments, list text) runs to its end within that space, which
# a copy of the text per level would not leave (about 3 GB for the
# blocks), and one nested 100,000 levels deep ends with the orderly
# "nesting too deep" error, not an out-of-memory end or a crash.
#
#   deep_nesting.sh DRAV
set -u
drav=$(realpath "$1")
# Sanitizer runtimes reserve terabytes of shadow memory: no ulimit -v there.
[ -n "${DRAV_SANITIZED:-}" ] && { echo "skipped: sanitizer build"; exit 77; }

# shellcheck source=lib/work_report.sh
. "$(dirname "$0")/lib/work_report.sh"

# repeat TEXT N: TEXT (no line break in it) written N times; lines TEXT N:
# N lines of TEXT.
repeat() { yes -- "$1" | head -n "$2" | tr -d '\n'; }
lines() { yes -- "$1" | head -n "$2"; }

# run NAME STATUS STDOUT-LINE STDERR-TEXT: runs main.DRAV (already written)
# with at most $space KiB of address space.
space=4194304
run() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4
    (cd "$work" && ulimit -v "$space" && "$drav" < /dev/null > "$work/out" 2> "$work/err")
    local status=$?
    [ "$status" = "$want_status" ] || report "$name" "status $status, expected $want_status"
    [ -z "$want_out" ] || grep -qxF -- "$want_out" "$work/out" || report "$name" "standard output lacks \"$want_out\""
    if [ -n "$want_err" ]; then
        head -n 1 "$work/err" | grep -qF -- "$want_err" || report "$name" "standard error lacks \"$want_err\""
    else
        [ -s "$work/err" ] && report "$name" "unexpected standard error"
    fi
    if [ "$fail" = 1 ]; then
        echo "--- stdout (tail)"; tail -c 300 "$work/out"; echo; echo "--- stderr"; head -c 600 "$work/err"
        exit 1
    fi
}

too_deep="drav: uncaught error: script error: nesting too deep"

# blocks N: N compare blocks, one inside the other, around a print.
blocks() { { lines 'compare 1 {' "$1"; printf '$print$("deep")\n'; lines '}' "$1"; } > "$work/main.DRAV"; }
blocks 20000
run blocks 0 "deep" ""
blocks 100000
run "blocks beyond the limit" 1 "" "$too_deep"

# groups N: a print of 7 inside N parentheses.
groups() { { printf '$print$('; repeat '(' "$1"; printf '7'; repeat ')' "$1"; printf ')\n'; } > "$work/main.DRAV"; }
groups 20000
run groups 0 "7" ""
groups 100000
run "groups beyond the limit" 1 "" "$too_deep"

# calls N: a function called on the result of a call of it, N deep. No run
# is nested in another there: only the stack limits them, here a stack of
# 64 MiB in 400 MB of address space.
calls() { { printf 'f = { end arg0 }\n$print$('; repeat '$f$(' "$1"; printf '7'; repeat ')' "$1"; printf ')\n'; } > "$work/main.DRAV"; }
calls 20000
run calls 0 "7" ""
calls 100000
space=400000 run "calls beyond the stack" 1 "" "$too_deep"

# A list text nested 20,000 deep holding 4 MB of strings, braces and
# quotes in them, decoded and written again.
pad="\"$(repeat 'x{y}z' 40)'\""
{ repeat "($pad " 20000; printf '7'; repeat ')' 20000; } > "$work/deep.txt"
cat > "$work/main.DRAV" <<'DRAV'
t = $_readfile$("deep.txt")
d = $decodelist$(t)
$print$(($encodelist$(d) == t))
DRAV
run "list text" 0 "1" ""
{ repeat '(' 100000; printf '7'; repeat ')' 100000; } > "$work/deep.txt"
run "list text beyond the limit" 1 "" "$too_deep"

exit $fail
