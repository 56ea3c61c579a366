#!/usr/bin/env bash
# The pixel window on a virtual X server with software OpenGL: a script
# opens a small window, queues pixels (one before the window opens, one with
# out-of-range colour components, coordinates past the edges and beyond 32
# bits, one pixel twice) and presents them in two frames; a screenshot of
# the window must show each pixel in its place and colour, earlier frames
# kept, nothing wrapped round an edge. A key typed into the window must then
# come back from __getkey with its key code (a: 65).
#
#   window_pixels.sh DRAV
set -u
drav=$(realpath "$1")
source "$(dirname "$0")/lib/xwindow.sh"
for tool in Xvfb xdotool xwd python3 timeout; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done


fail() {
    echo "$*"
    [ -f "$work/run/stdout" ] && { echo "--- drav stdout:"; tail -c 2000 "$work/run/stdout"; }
    [ -f "$work/run/stderr" ] && { echo "--- drav stderr:"; tail -c 2000 "$work/run/stderr"; }
    exit 1
}

start_xvfb

mkdir "$work/run"
cat > "$work/run/main.DRAV" <<'DRAV'
$__setpixel$(0 0 255 0 0)
title = ("drav-pixel-test" + $chr$(0) + " not part of the title")
$__initwin$(64 48 title)
$__setpixel$(1 2 300 -1 0)
$__setpixel$(5 5 0 255 0)
$__setpixel$(5 5 255 255 255)
$__setpixel$(64 10 255 255 255)
$__setpixel$(-1 10 255 255 255)
$__setpixel$(10 48 255 255 255)
far = (65536 * 65536 + 10)
$__setpixel$(far 20 255 0 255)
$__winupdate
$__setpixel$(63 47 0 0 255)
$__winupdate
$print$("drawn")
k = 0
i = 0
until ((k == 0) and (i < 100000)) {
k = $__getkey
$__winupdate
i += 1
}
$print$(k)
$__closewin
$print$("closed")
DRAV

(cd "$work/run" && exec timeout 120 "$drav" < /dev/null > stdout 2> stderr) &
drav_pid=$!

wait_for_window drav-pixel-test "$drav_pid" "$work/run/stderr"
if [ $? = 2 ]; then
    echo "skipped: this drav was built without window support"
    exit 77
fi

# Expected: the pixel queued before the window opened; 300/-1/0 cut to
# 44/255/0; the later of two pixels at one place; 2^32 + 10 cut to 10; the
# second frame's pixel beside the first frame's; pixels past the right,
# left and bottom edges not wrapped onto the neighbouring rows; the
# background untouched.
expected="64 48
0,0 255,0,0
1,2 44,255,0
5,5 255,255,255
10,20 255,0,255
63,47 0,0,255
0,11 0,0,0
63,9 0,0,0
10,47 0,0,0
30,30 0,0,0"
points=$(printf '%s\n' "$expected" | tail -n +2 | cut -d' ' -f1)

# The frames appear once the script has drawn them; look until the last
# pixel shows.
got=
for _ in $(seq 100); do
    got=$(window_pixels $points)
    printf '%s\n' "$got" | grep -qx '63,47 0,0,255' && break
    sleep 0.1
done
if [ "$got" != "$expected" ]; then
    echo "--- expected:"; printf '%s\n' "$expected"
    echo "--- screenshot:"; printf '%s\n' "$got"
    fail "the window does not show the queued pixels"
fi

timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
timeout 10 xdotool key a || fail "xdotool cannot type"

wait "$drav_pid"
status=$?
drav_pid=
[ "$status" = 0 ] || fail "drav ended with status $status"
[ -s "$work/run/stderr" ] && fail "unexpected standard error output"

# The program's own output follows the boot line "OK."; the window
# library's informational lines come between, in order.
output=$(sed -n '/^OK\.$/,$p' "$work/run/stdout" | tail -n +2)
script_output=$(printf '%s\n' "$output" | grep -v '^INFO:')
[ "$script_output" = "drawn
65
closed" ] || fail "unexpected program output: $script_output"
printf '%s\n' "$output" | head -n 1 | grep -q '^INFO:' ||
    fail "no informational line when the window opened"
exit 0
