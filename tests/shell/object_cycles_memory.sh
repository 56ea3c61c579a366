#!/usr/bin/env bash
# Objects whose methods own them are freed once nothing outside reaches
# them: each program below makes a million or more such objects and lets
# them go, under a 300 MB address-space limit that a few hundred thousand
# kept objects would exceed. Each must finish and print its last line.
#
#   object_cycles_memory.sh DRAV
set -u
drav=$(realpath "$1")
# Sanitizer runtimes reserve terabytes of shadow memory: no ulimit -v there.
[ -n "${DRAV_SANITIZED:-}" ] && { echo "skipped: sanitizer build"; exit 77; }

# shellcheck source=lib/work_report.sh
. "$(dirname "$0")/lib/work_report.sh"

# The class most programs make objects of: a method, a number, and a
# member to point at other objects.
node_class='class Node {
    v = 0
    peer = 0
    m = {
        end (self -> "v")
    }
}'

# run NAME LAST-LINE: runs the program on standard input as main.DRAV,
# after the class Node.
run() {
    local name=$1 want=$2
    { echo "$node_class"; cat; } > "$work/main.DRAV"
    (cd "$work" && ulimit -v 300000 && "$drav" < /dev/null > "$work/out" 2> "$work/err")
    local status=$?
    [ "$status" = 0 ] || report "$name" "status $status, expected 0"
    [ "$(tail -n 1 "$work/out")" = "$want" ] || report "$name" "last line is not \"$want\""
    [ -s "$work/err" ] && report "$name" "unexpected standard error: $(head -c 300 "$work/err")"
}

# One object at a time, dropped when its variable is rebound.
run rebound "done 1000000" <<'DRAV'
i = 0
until (i < 1000000) {
    n = $Node$L()
    i += 1
}
$print$(("done " + $str$(i)))
DRAV

# Methods that call methods of other objects, and objects made inside
# methods.
run calling "total 600000" <<'DRAV'
class Leaf {
    v = 1
    get = {
        end (self -> "v")
    }
}
class Branch {
    leaf = 0
    make = {
        (self leaf) = $Leaf$L()
    }
    sum = {
        end $((self -> "leaf") -> "get")$L()
    }
}
i = 0
total = 0
until (i < 600000) {
    b = $Branch$L()
    $(b -> "make")
    total += $(b -> "sum")$L()
    i += 1
}
$print$(("total " + $str$(total)))
DRAV

# Objects kept in a list, then the whole list dropped, again and again.
run listed "rounds 50" <<'DRAV'
r = 0
until (r < 50) {
    list l
    k = 0
    until (k < 20000) {
        add l $Node$L()
        k += 1
    }
    l = 0
    r += 1
}
$print$(("rounds " + $str$(r)))
DRAV

# Pairs of objects that refer to each other, and objects that refer to
# themselves.
run mutual "pairs 400000" <<'DRAV'
i = 0
until (i < 400000) {
    a = $Node$L()
    b = $Node$L()
    (a peer) = b
    (b peer) = a
    s = $Node$L()
    (s peer) = s
    i += 1
}
$print$(("pairs " + $str$(i)))
DRAV

exit "$fail"
