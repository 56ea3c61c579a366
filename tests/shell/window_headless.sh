#!/usr/bin/env bash
# The window built-ins where no display can be reached: opening a window is
# an orderly error (message on standard error, status 1, nothing after it
# runs), while updating, reading keys and closing without a window are
# harmless and __getkey reads as the ordinary integer 0.
#
#   window_headless.sh DRAV
set -u
drav=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0

# run NAME STATUS STDERR-TEXT PROGRAM EXPECTED-OUTPUT
# Runs PROGRAM as main.DRAV with no display and compares what the program
# printed (after the boot lines) and the exit status.
run() {
    local name=$1 want_status=$2 want_err=$3 program=$4 want_out=$5
    local dir="$work/$name"
    mkdir -p "$dir"
    printf '%s\n' "$program" > "$dir/main.DRAV"
    (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$drav" < /dev/null \
        > "$dir/stdout" 2> "$dir/stderr")
    local status=$?
    # The program's own output follows the boot line "OK.".
    local got_out
    got_out=$(sed -n '/^OK\.$/,$p' "$dir/stdout" | tail -n +2)
    if [ "$status" != "$want_status" ]; then
        echo "$name: exit status $status, expected $want_status"
        fail=1
    fi
    if [ "$got_out" != "$want_out" ]; then
        echo "$name: program output differs"
        echo "--- expected:"; printf '%s\n' "$want_out"
        echo "--- actual:"; printf '%s\n' "$got_out"
        fail=1
    fi
    if [ -n "$want_err" ] && ! grep -qF -- "$want_err" "$dir/stderr"; then
        echo "$name: standard error does not contain: $want_err"
        echo "--- stderr:"; head -c 2000 "$dir/stderr"
        fail=1
    fi
    if [ -z "$want_err" ] && [ -s "$dir/stderr" ]; then
        echo "$name: unexpected standard error output:"; head -c 2000 "$dir/stderr"
        fail=1
    fi
}

run no_window 0 "" '$__setpixel$(1 1 1 1 1)
$__winupdate
$__winupdate
$__closewin
$__closewin
k = $__getkey
$print$(k)
$print$($typeof$(k))
$print$((k + 1))
$print$("done")' '0
integer
1
done'

run no_display 1 "__initwin: cannot open a window" '$print$("before")
$__initwin$(64 48 "never shown")
$print$("not reached")' 'before'

run missing_title 1 "__initwin" '$__initwin$(64 48)
$print$("not reached")' ''

exit $fail
