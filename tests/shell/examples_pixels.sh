#!/usr/bin/env bash
# The window demo examples/pixels/main.DRAV. Without a display it prints its
# two introduction lines and ends with the orderly __initwin error. On a virtual
# X server (when Xvfb and its tools are installed) its window shows the
# gradient with the white dot in the middle, the right arrow key moves the
# dot, and q closes the window and ends the program with "Goodbye.".
#
#   examples_pixels.sh DRAV
set -u
drav=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/lib/xwindow.sh"

fail() {
    echo "$*"
    for f in "$work"/*/stdout "$work"/*/stderr; do
        [ -f "$f" ] && { echo "--- $f:"; tail -c 2000 "$f"; }
    done
    exit 1
}

intro="A colour gradient with a white dot on it.
Arrow keys move the dot; Escape or q closes the window."

# Headless.
mkdir "$work/headless"
cp "$root/examples/pixels/main.DRAV" "$work/headless/main.DRAV"
(cd "$work/headless" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$drav" < /dev/null \
    > stdout 2> stderr)
status=$?
[ "$status" = 1 ] || fail "headless: exit status $status, expected 1"
got=$(sed -n '/^OK\.$/,$p' "$work/headless/stdout" | tail -n +2)
[ "$got" = "$intro" ] || fail "headless: unexpected output: $got"
if grep -q "built without window support" "$work/headless/stderr"; then
    echo "window part skipped: this drav was built without window support"
    exit 0
fi
grep -qF "__initwin: cannot open a window" "$work/headless/stderr" ||
    fail "headless: no __initwin error on standard error"

for tool in Xvfb xdotool xwd python3 timeout; do
    if ! command -v "$tool" > /dev/null; then
        echo "window part skipped: $tool is not installed"
        exit 0
    fi
done

start_xvfb

mkdir "$work/window"
cp "$root/examples/pixels/main.DRAV" "$work/window/main.DRAV"
(cd "$work/window" && exec timeout 120 "$drav" < /dev/null > stdout 2> stderr) &
drav_pid=$!

wait_for_window "DRAV pixels" "$drav_pid" "$work/window/stderr"
if [ $? = 2 ]; then
    echo "window part skipped: this drav was built without window support"
    exit 0
fi

# shows POINTS EXPECTED: waits until the screenshot shows EXPECTED.
shows() {
    local want=$2 got=
    for _ in $(seq 100); do
        got=$(window_pixels $1 | tail -n +2)
        [ "$got" = "$want" ] && return 0
        sleep 0.1
    done
    echo "--- expected:"; echo "$want"; echo "--- screenshot:"; echo "$got"
    return 1
}

# The dot covers 79..81 x 59..61; the gradient at x,y is
# x * 255 / 160, y * 255 / 120, 160 (10,10: 15,21,160).
shows "10,10 80,60 81,60 82,60" "10,10 15,21,160
80,60 255,255,255
81,60 255,255,255
82,60 130,127,160" || fail "the window does not show the gradient and the dot"

timeout 10 xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
timeout 10 xdotool key Right || fail "xdotool cannot type"
shows "79,60 82,60" "79,60 125,127,160
82,60 255,255,255" || fail "the right arrow key did not move the dot"

timeout 10 xdotool key q || fail "xdotool cannot type"
wait "$drav_pid"
status=$?
drav_pid=
[ "$status" = 0 ] || fail "drav ended with status $status"
got=$(sed -n '/^OK\.$/,$p' "$work/window/stdout" | tail -n +2 | grep -v '^INFO:')
[ "$got" = "$intro
Goodbye." ] || fail "unexpected program output: $got"
exit 0
