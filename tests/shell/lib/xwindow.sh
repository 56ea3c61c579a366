# Helpers for the window tests, sourced by them. The caller defines
# `fail MESSAGE`. Sourcing makes a temporary folder `work`, and the X server
# (`xvfb_pid`) and interpreter (`drav_pid`) the test starts are ended with
# it when the test exits.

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

# Starts a virtual X server with software OpenGL and points DISPLAY at it.
# The server picks a free display itself and writes its number to the
# descriptor it is given once it accepts connections. Without -noreset it
# would restart whenever its last client leaves (each xdotool probe), and a
# window opened at that moment would find no display.
start_xvfb() {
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
}

# wait_for_window TITLE PID STDERR: waits for the window titled TITLE of
# the drav process PID and sets `wid`. Returns 2 when drav ended reporting
# that it was built without window support (STDERR is its standard error).
wait_for_window() {
    local title=$1 pid=$2 stderr=$3
    wid=
    for _ in $(seq 200); do
        wid=$(xdotool search --name "^$title\$" 2> /dev/null | head -n 1)
        [ -n "$wid" ] && return 0
        if ! kill -0 "$pid" 2> /dev/null; then
            grep -q "built without window support" "$stderr" && return 2
            fail "drav ended before its window appeared"
        fi
        sleep 0.1
    done
    fail "no window titled $title"
}

# window_pixels POINTS...: the size of the window's screenshot, then
# "x,y r,g,b" for each "x,y".
window_pixels() {
    timeout 10 xwd -id "$wid" -silent | python3 "$(dirname "${BASH_SOURCE[0]}")/xwd_pixels.py" "$@"
}
