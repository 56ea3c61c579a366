#!/usr/bin/env bash
# The window libraries are not loaded at start: drav does not link against
# GLFW, OpenGL or the X client libraries, and a program that never opens a
# window runs without any of them mapped into the process. Skipped for an
# interpreter built without the GLFW window layer.
#
#   startup_libraries.sh DRAV
set -u
drav=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -qa 'libglfw.so.3' "$drav" || { echo "skipped: no GLFW window layer"; exit 77; }
command -v readelf > /dev/null || { echo "skipped: no readelf"; exit 77; }

window_libs='libglfw|libGL|libOpenGL|libGLX|libX11|libxcb'
fail=0
needed=$(readelf -d "$drav" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if echo "$needed" | grep -E "$window_libs"; then
    echo "drav links against window libraries (above)"
    fail=1
fi

# A program that reads the process's own memory map at its end.
printf '%s\n' '$print$($_readfile$("/proc/self/maps"))' > "$work/main.DRAV"
(cd "$work" && timeout 30 "$drav" < /dev/null > "$work/stdout" 2> "$work/stderr")
status=$?
if [ "$status" != 0 ]; then
    echo "program failed with status $status:"; head -c 2000 "$work/stderr"
    fail=1
elif ! grep -q 'libc\.so' "$work/stdout"; then
    echo "no memory map read"; head -c 2000 "$work/stdout"
    fail=1
elif grep -E "$window_libs" "$work/stdout"; then
    echo "window libraries mapped without a window (above)"
    fail=1
fi
exit $fail
