#!/usr/bin/env bash
# Under a limited address space (ulimit -v, as containers and shared hosts
# set it) the interpreter still starts, deep recursion is still an orderly
# error, and running out of memory ends with an orderly "out of memory"
# error after standard output has been flushed.
#
#   memory_limit.sh DRAV
set -u
drav=$(realpath "$1")
# Sanitizer runtimes reserve terabytes of shadow memory: no ulimit -v there.
[ -n "${DRAV_SANITIZED:-}" ] && { echo "skipped: sanitizer build"; exit 77; }

# shellcheck source=lib/work_report.sh
. "$(dirname "$0")/lib/work_report.sh"

# run NAME STATUS STDOUT-LINE STDERR-TEXT: runs the program on standard input
# as main.DRAV with at most 800 MB of address space.
run() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4
    cat > "$work/main.DRAV"
    (cd "$work" && ulimit -v 800000 && "$drav" < /dev/null > "$work/out" 2> "$work/err")
    local status=$?
    [ "$status" = "$want_status" ] || report "$name" "status $status, expected $want_status"
    grep -qxF -- "$want_out" "$work/out" || report "$name" "standard output lacks \"$want_out\""
    if [ -n "$want_err" ]; then
        # The first line is the error itself; any further lines say where.
        head -n 1 "$work/err" | grep -qF -- "drav: uncaught error: " || report "$name" "standard error does not start with the error"
        head -n 1 "$work/err" | grep -qF -- "$want_err" || report "$name" "standard error lacks \"$want_err\""
    else
        [ -s "$work/err" ] && report "$name" "unexpected standard error"
    fi
    if [ "$fail" = 1 ]; then
        echo "--- stdout (tail)"; tail -c 300 "$work/out"; echo; echo "--- stderr"; cat "$work/err"
    fi
}

run start 0 "started" "" <<'DRAV'
$print$("started")
DRAV

# A list of 1 MiB strings, grown until memory runs out.
run list 1 "building" "drav: uncaught error: out of memory" <<'DRAV'
s = "xxxxxxxxxxxxxxxx"
k = 0
until (k < 16) {
    s = (s + s)
    k += 1
}
$print$("building")
list l
until (1) {
    add l (s + "")
}
DRAV

# Millions of small elements: the last add fails, and freeing them all on
# the way out must not need memory of its own.
run elements 1 "adding" "drav: uncaught error: out of memory" <<'DRAV'
$print$("adding")
list l
until (1) {
    add l 1
}
DRAV

# One string doubled until a single allocation fails.
run string 1 "doubling" "drav: uncaught error: out of memory" <<'DRAV'
$print$("doubling")
s = "xxxxxxxxxxxxxxxx"
until (1) {
    s = (s + s)
}
DRAV

# Runaway recursion on the smaller stack: the lowered nesting limit.
run recursion 1 "recursing" "nesting too deep" <<'DRAV'
$print$("recursing")
f = {
    $f
}
$f
DRAV

# Groups nested deeper than the lowered limit: the same orderly error.
run groups 1 "grouping" "nesting too deep" <<'DRAV'
$print$("grouping")
o = ""
c = ""
i = 0
until (i < 20000) {
    o = (o + $chr$(40))
    c = (c + $chr$(41))
    i += 1
}
$print$($eval$(((o + "7") + c)))
DRAV

exit $fail
