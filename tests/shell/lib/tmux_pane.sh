# Helpers for tests that drive the interpreter in a tmux pane named "repl".
# The caller sets $sock (the server's socket) and defines `screen` (how the
# pane is read); `fail` and `wait_for` read the pane through it.

tmux_() { tmux -S "$sock" -f /dev/null "$@"; }

fail() {
    echo "FAIL: $1"
    echo "--- screen:"
    screen
    exit 1
}

# Polls until the screen matches the extended regular expression; the
# limit only guards against a hanging interpreter.
wait_for() {
    local i
    for ((i = 0; i < 200; i++)); do
        screen | grep -qE -- "$1" && return 0
        sleep 0.1
    done
    fail "screen never showed: $1"
}
