#!/usr/bin/env bash
# The console at a real terminal (a tmux pane): line editing with arrows and
# backspace, recall with Up, continuation lines for an unclosed function,
# surviving an error, Ctrl-C out of an endless loop and at the prompt,
# Ctrl-D leaving with status 0, and the history kept across a restart.
#
#   console_tty.sh DRAV
#
# DRAV_LINE_EDITING=0 (set by the build when libedit was not found when it
# was configured) leaves out what only the line editor does: without it the
# terminal itself reads the line, and arrow keys arrive as raw escapes.
set -u
. "$(dirname "$0")/lib/tty_test.sh"

# The whole pane with wrapped lines joined and trailing blanks dropped.
screen() { tmux_ capture-pane -p -J -t repl -S -200 | sed 's/ *$//'; }
# Waits until the screen shows the expression N times.
wait_count() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ "$(screen | grep -cE -- "$2")" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "screen never showed $1 times: $2"
}
keys() { tmux_ send-keys -t repl "$@"; }
text() { tmux_ send-keys -t repl -l -- "$1"; }
type_line() {
    text "$1"
    keys Enter
}

prompt="$cwd \$ "
prompt_re=$(printf '%s' "$prompt" | sed 's/[][\.*^$+?(){}|]/\\&/g')
idle_re="^${prompt_re% }\$"
prompts() { screen | grep -cE "^${prompt_re% }"; }
# Waits for the n-th prompt to appear.
wait_prompt() { wait_count "$1" "^${prompt_re% }"; }

start() {
    tmux_ kill-session -t repl 2> /dev/null
    rm -f "$work/status"
    tmux_ new-session -d -s repl -x 160 -y 50 -c "$work/dir" \
        "HOME='$work/home' '$session_drav'; echo \$? > '$work/status'; sleep 60" ||
        { echo "tmux could not start a session"; exit 77; }
    wait_for "$idle_re"
}
wait_exit() {
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$work/status" ] && return 0
        sleep 0.1
    done
    fail "the console did not end"
}

editing=${DRAV_LINE_EDITING:-1}
start

if [ "$editing" = 1 ]; then
    # Editing: "x = 4" typed as "x = 45", then Left, Backspace (removes the
    # 4), and Home/End moves; the line run is "x = 5".
    text 'x = 45'
    keys Left BSpace Home End
    keys Enter
    wait_prompt 2
    type_line '$print$(x)'
    wait_for '^5$'

    # Up recalls the last line; Enter runs it again.
    keys Up
    wait_for "^${prompt_re}\\\$print\\\$\\(x\\)\$"
    keys Enter
    wait_count 2 '^5$'
else
    type_line 'x = 5'
    wait_prompt 2
fi

# An unclosed function continues over three lines with "... ", then runs.
n=$(prompts)
type_line 'twice = {'
wait_for '^\.\.\.$'
type_line '    end (arg0 * 2)'
wait_count 2 '^\.\.\.( |$)'
type_line '}'
wait_prompt $((n + 1))
type_line '$print$($twice$(21))'
wait_for '^42$'

# An error is reported as for a script, as one the console caught, and the
# console goes on, with the variables it had.
type_line 'x = (1 + nosuch)'
wait_for '^drav: error: invalid argument: stoi$'
wait_for '^  at <typed>:1: x = \(1 \+ nosuch\)$'
wait_for '^  hint: nosuch is not a variable, and not a number$'
type_line '$print$((x * 100))'
wait_for '^500$'

# Ctrl-C stops an endless loop; Ctrl-C at the prompt drops the line typed.
n=$(prompts)
type_line 'until (1) {}'
wait_for "^${prompt_re}until \\(1\\) \\{\\}\$"
sleep 0.3
keys C-c
wait_for '^interrupted$'
wait_prompt $((n + 1))
text 'this is dropped'
# The key waits for the echo: a Ctrl-C the terminal gets before the console
# has read the text makes the terminal itself discard that unread text.
wait_for "^${prompt_re}this is dropped\$"
keys C-c
wait_prompt $((n + 2))
type_line '$print$((x * 1000))'
wait_for '^5000$'
# (A terminal that reads the line itself echoes the key as ^C.)
screen | grep -qE 'this is dropped(\^C)?$' || fail "the dropped line is not on the screen"
screen | grep -qE '^drav: .*dropped' && fail "the dropped line ran"

# Ctrl-D at an empty prompt ends with status 0, on a fresh line.
keys C-d
wait_exit
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status") after Ctrl-D"

if [ "$editing" = 1 ]; then
    [ -s "$work/home/.drav_history" ] || fail "no history file"
    # After a restart Up brings back the last line of the previous session.
    start
    keys Up
    wait_for "^${prompt_re}\\\$print\\\$\\(\\(x \\* 1000\\)\\)\$"
    keys C-u
    type_line '$print$("new session")'
    wait_for '^new session$'
    keys C-d
    wait_exit
fi

# A script (not the console) that read a line at the terminal: Ctrl-C ends
# it in an orderly way, with status 130.
mkdir "$work/script"
printf 'l = $input\n$print$(("got " + l))\nuntil (1) {}\n' > "$work/script/main.DRAV"
tmux_ kill-session -t repl 2> /dev/null
rm -f "$work/status"
tmux_ new-session -d -s repl -x 160 -y 50 -c "$work/script" \
    "HOME='$work/home' '$session_drav'; echo \$? > '$work/status'; sleep 60"
wait_for '^OK\.$'
type_line 'hello'
wait_for '^got hello$'
keys C-c
wait_exit
[ "$(cat "$work/status")" = 130 ] || fail "exit status $(cat "$work/status") after Ctrl-C in a script"
wait_for '^drav: interrupted$'
exit 0
