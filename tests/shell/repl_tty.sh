#!/usr/bin/env bash
# The resident REPL on a real terminal: lines typed into a tmux pane are
# echoed by the terminal and run; the screen shows the result and the next
# prompt. The end of input (Ctrl-D) ends the session with status 0.
#
#   repl_tty.sh DRAV
set -u
. "$(dirname "$0")/lib/tty_test.sh"
printf 'double = {end (arg0 * 2)}\n' > "$work/dir/lib/tools.DRAV"

screen() { tmux_ capture-pane -p -t repl; }
type_line() {
    tmux_ send-keys -t repl -l -- "$1"
    tmux_ send-keys -t repl Enter
}

# A small shell around the interpreter keeps its exit status in a file; the
# history is written into a temporary home, never the user's.
tmux_ new-session -d -s repl -x 160 -y 50 -c "$work/dir" \
    "HOME='$work/home' '$session_drav'; echo \$? > '$work/status'; sleep 60" ||
    { echo "tmux could not start a session"; exit 77; }

# capture-pane drops trailing blanks, so an idle prompt line ends in "$".
prompt="$cwd \$ "
prompt_re=$(printf '%s' "$prompt" | sed 's/[][\.*^$+?(){}|]/\\&/g')
idle_re="^${prompt_re% }\$"
wait_for "$idle_re"
# On a terminal the carriage return lets "saved SLB." overwrite the first
# message on its line.
screen | grep -qx 'saved SLB\.' || fail "no line reading just 'saved SLB.'"
screen | grep -q 'saving SLB' && fail "'saving SLB...' was not overwritten"

type_line 'x = 5'
wait_for "^$prompt_re"'x = 5$'
type_line '$print$((x * 2))'
wait_for '^10$'
wait_for "$idle_re"

tail=$(screen | grep -v '^$' | tail -n 5)
expected=$(printf '%s\n' "OK" "${prompt}x = 5" "${prompt}\$print\$((x * 2))" "10" "${prompt% }")
[ "$tail" = "$expected" ] || fail "last lines: $tail"

# An error and a warning of a typed line name <typed>:1, not the line of the
# console's script where the same text stands.
type_line 'add'
wait_for '^  at <typed>:1: add$'
type_line 'z = 5; y = 6'
wait_for '^drav: warning: <typed>:1: "y = 6" after the assignment is ignored'

# Ctrl-D at the prompt: input returns "", the line runs as nothing, and the
# next read ends the process normally.
tmux_ send-keys -t repl C-d
for ((i = 0; i < 200; i++)); do
    [ -s "$work/status" ] && break
    # A terminal gives the end of input once per Ctrl-D.
    [ $((i % 20)) = 19 ] && tmux_ send-keys -t repl C-d
    sleep 0.1
done
[ -s "$work/status" ] || fail "the REPL did not end at the end of input"
status=$(cat "$work/status")
[ "$status" = 0 ] || fail "exit status $status after the end of input"
exit 0
