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
for tool in Xvfb xdotool xwd python3 timeout; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
drav_pid=
cleanup() {
    [ -n "$drav_pid" ] && kill "$drav_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "$*"
    [ -f "$work/run/stdout" ] && { echo "--- drav stdout:"; tail -c 2000 "$work/run/stdout"; }
    [ -f "$work/run/stderr" ] && { echo "--- drav stderr:"; tail -c 2000 "$work/run/stderr"; }
    exit 1
}

# The X server picks a free display itself and writes its number to the
# descriptor it is given once it accepts connections. Without -noreset it
# would restart whenever its last client leaves (each xdotool probe below),
# and a window opened at that moment would find no display.
exec {display_fd}> "$work/display"
Xvfb -displayfd "$display_fd" -screen 0 320x240x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do
    grep -q '^[0-9]' "$work/display" 2> /dev/null && break
    sleep 0.1
done
grep -q '^[0-9]' "$work/display" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n 1 "$work/display")"
export LIBGL_ALWAYS_SOFTWARE=1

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

# Reads an XWD screenshot from standard input and prints its size, then
# "x,y r,g,b" for each "x,y" argument.
cat > "$work/xwd_pixels.py" <<'PY'
import struct, sys

data = sys.stdin.buffer.read()
header = struct.unpack(">25I", data[:100])
header_size, version, image_format = header[0:3]
width, height = header[4:6]
byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
masks = header[14:17]
colour_count = header[19]
if version != 7 or image_format != 2 or bits_per_pixel not in (24, 32):
    sys.exit("unsupported XWD image: %r" % (header,))
image = data[header_size + 12 * colour_count:]
step = bits_per_pixel // 8

def component(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return ((value & mask) >> shift) * 255 // (mask >> shift)

print(width, height)
for point in sys.argv[1:]:
    x, y = map(int, point.split(","))
    at = y * bytes_per_line + x * step
    value = int.from_bytes(image[at:at + step], "little" if byte_order == 0 else "big")
    print("%d,%d %s" % (x, y, ",".join(str(component(value, m)) for m in masks)))
PY

(cd "$work/run" && exec timeout 120 "$drav" < /dev/null > stdout 2> stderr) &
drav_pid=$!

wid=
for _ in $(seq 200); do
    wid=$(xdotool search --name '^drav-pixel-test$' 2> /dev/null | head -n 1)
    [ -n "$wid" ] && break
    if ! kill -0 "$drav_pid" 2> /dev/null; then
        if grep -q "built without window support" "$work/run/stderr"; then
            echo "skipped: this drav was built without window support"
            exit 77
        fi
        fail "drav ended before its window appeared"
    fi
    sleep 0.1
done
[ -n "$wid" ] || fail "no window titled drav-pixel-test"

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
    got=$(timeout 10 xwd -id "$wid" -silent | python3 "$work/xwd_pixels.py" $points)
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
