# The start of a test that drives the console in a tmux pane. Sourced with
# the interpreter's path as $1: skips (77) without tmux, then makes a work
# folder $work with the console script as $work/dir/main.DRAV, an empty
# $work/dir/lib and a home $work/home, sets $sock and $cwd (the folder as
# the prompt shows it), loads the pane helpers and removes it all at exit.
command -v tmux > /dev/null || exit 77
unset TMUX
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/repl/session.bash"
session_init "$1" || exit 1

work=$(mktemp -d)
sock="$work/tmux.sock"
mkdir -p "$work/dir/lib" "$work/home"
cp "$session_repl" "$work/dir/main.DRAV"
cwd=$(cd "$work/dir" && pwd -P)
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"
trap 'tmux_ kill-server 2> /dev/null; rm -rf "$work"' EXIT
