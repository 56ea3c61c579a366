#!/usr/bin/env bash
# The console at a real terminal (a tmux pane): a typed expression or call
# shows its value, Ctrl-C interrupts getchar and input without eating the
# next key, and after `input = 5` (which leaves the console printing
# prompts for ever) a notice says so and Ctrl-C ends the process with
# status 130. Piped, the same lines behave as before.
#
#   console_interrupt.sh DRAV
set -u
. "$(dirname "$0")/lib/tty_test.sh"

screen() { tmux_ capture-pane -p -J -t repl -S -100 | sed 's/ *$//' | grep -v '^$' | cut -c1-200 | tail -n 40; }
type_line() {
    tmux_ send-keys -t repl -l -- "$1"
    tmux_ send-keys -t repl Enter
}
prompt_re=$(printf '%s $' "$cwd" | sed 's/[][\.*^$+?(){}|]/\\&/g')
# Standard error goes to a file (it need not be a terminal), so what the
# console says there can be read after the screen has scrolled.
# Waits until it holds the expression N times.
wait_stderr() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ "$(grep -cE -- "$2" "$work/err")" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "standard error never showed $1 times: $2: $(cat "$work/err")"
}

tmux_ new-session -d -s repl -x 160 -y 50 -c "$work/dir" \
    "HOME='$work/home' '$session_drav' 2> '$work/err'; echo \$? > '$work/status'; sleep 60" ||
    { echo "tmux could not start a session"; exit 77; }
wait_for "^${prompt_re}\$"

# One expression token shows its value; a call its result, unless it has
# none ($print$ writes its line once).
type_line 'x = 21'
type_line '(x * 2)'
wait_for '^42$'
type_line '"some text"'
wait_for '^some text$'
type_line '$size$("abcd")'
wait_for '^4$'
type_line '$print$("printed")'
wait_for '^printed$'
type_line 'x'
wait_for '^21$'
[ "$(screen | grep -c '^printed$')" = 1 ] || fail "a call without a result showed something"

# Ctrl-C while getchar and input wait: each line stops, and the key typed
# next is not eaten.
type_line 'k = $getchar'
# Ctrl-C waits for the echo: the terminal discards input not read yet.
wait_for "^${prompt_re} k = \\\$getchar\$"
sleep 0.3
tmux_ send-keys -t repl C-c
wait_stderr 1 '^interrupted$'
type_line '$print$("after getchar")'
wait_for '^after getchar$'
type_line 'l = $input'
wait_for "^${prompt_re} l = \\\$input\$"
sleep 0.3
tmux_ send-keys -t repl C-c
wait_stderr 2 '^interrupted$'
type_line '$print$("after input")'
wait_for '^after input$'

# `input = 5`: a notice before it takes effect, then prompts for ever, and
# Ctrl-C ends the process.
type_line 'input = 5'
wait_stderr 1 '^drav: this line replaces the built-in input, which the console uses to read your lines'
sleep 0.3
tmux_ send-keys -t repl C-c
for ((i = 0; i < 100; i++)); do
    [ -s "$work/status" ] && break
    sleep 0.1
done
[ "$(cat "$work/status" 2> /dev/null)" = 130 ] || fail "exit status $(cat "$work/status" 2> /dev/null) after Ctrl-C"
grep -q '^drav: interrupted$' "$work/err" || fail "no 'drav: interrupted': $(cat "$work/err")"

# Piped, an expression line is still an assignment without an operator and
# a call shows nothing.
printf '$size$("abcd")\nx = 5\nx\n' > "$work/in"
(cd "$work/dir" && "$session_drav" < "$work/in" > "$work/out" 2> "$work/err")
status=$?
[ "$status" = 1 ] || fail "piped: exit status $status"
grep -qE '^(4|5)$' "$work/out" && fail "piped: a value was shown"
grep -q 'assignment: missing operator' "$work/err" || fail "piped: $(cat "$work/err")"
exit 0
