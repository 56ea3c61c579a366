#!/usr/bin/env bash
# What a newcomer types first at the console, at a real terminal (a tmux
# pane): `1 + 2` shows 3 and leaves the number 1 alone; `help` and `help
# NAME` (a built-in, a library function, an unknown name); Tab completing a
# keyword, a built-in after `$`, a variable, a loaded library function, and
# two Tabs listing the candidates; an expression continued inside open parentheses; an error
# reported as one the console caught, with the hint naming a string
# operand; Ctrl-C at the prompt clearing the line without leaving; and
# `exit` and `quit` leaving with status 0.
#
#   console_first_hour.sh DRAV
#
# DRAV_LINE_EDITING=0 (no libedit when the build was configured) leaves out
# Tab, which only the line editor does.
set -u
. "$(dirname "$0")/lib/tty_test.sh"

screen() { tmux_ capture-pane -p -J -t repl -S -300 | sed 's/ *$//'; }
keys() { tmux_ send-keys -t repl "$@"; }
text() { tmux_ send-keys -t repl -l -- "$1"; }
type_line() {
    text "$1"
    keys Enter
}
prompt_re=$(printf '%s $' "$cwd" | sed 's/[][\.*^$+?(){}|]/\\&/g')
# Standard error goes to a file, read after the screen has scrolled.
wait_stderr() {
    local i
    for ((i = 0; i < 200; i++)); do
        grep -qE -- "$1" "$work/err" && return 0
        sleep 0.1
    done
    fail "standard error never showed: $1: $(cat "$work/err")"
}
start() {
    tmux_ kill-session -t repl 2> /dev/null
    rm -f "$work/status" "$work/err"
    tmux_ new-session -d -s repl -x 160 -y 50 -c "$work/dir" \
        "HOME='$work/home' '$session_drav' 2> '$work/err'; echo \$? > '$work/status'; sleep 60" ||
        { echo "tmux could not start a session"; exit 77; }
    wait_for "^${prompt_re}\$"
}
# Sends the line and waits for the console's status once it has ended.
expect_exit_0() {
    type_line "$1"
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$work/status" ] && break
        sleep 0.1
    done
    [ "$(cat "$work/status" 2> /dev/null)" = 0 ] ||
        fail "exit status $(cat "$work/status" 2> /dev/null) after $1"
}

start

# A line that would bind a number shows the expression's value, with one
# line on standard error; the number keeps its meaning afterwards.
type_line '1 + 2'
wait_for '^3$'
wait_stderr '^drav: 1 reads as a number, so this line is shown as \(1 \+ 2\) instead of binding a variable named 1$'
type_line 'x = 4'
type_line '3 * x'
wait_for '^12$'
type_line '(1 + 1)'
wait_for '^2$'
type_line '$print$($range$(3))'
wait_for '^\[0, 1, 2\]$'

# help, and help NAME from the reference pages.
type_line 'help'
wait_for '^Leave with exit, quit or Ctrl-D at an empty prompt'
wait_for '^Five traps:$'
wait_for '^  strings, math, lists, maps, random, files, checks, csv, json'
type_line 'help print'
wait_for '^print   \(built-in, Console\)$'
wait_for '^arguments: value, optional mode$'
type_line 'help split'
wait_for '^split   \(library function, module strings: load it with also "strings"\)$'
wait_for '^    \$print\$\(\$split\$\("a,b,,c" ","\)\)$'
type_line 'help nosuch'
wait_for '^help: there is no entry for nosuch'
type_line 'help prnt'
wait_for '^help: there is no entry for prnt; did you mean print'

if [ "${DRAV_LINE_EDITING:-1}" = 1 ]; then
    # A keyword at the start of the line gets its blank.
    text 'compa'
    keys Tab
    wait_for "^${prompt_re} compare\$"
    type_line '(1) {$print$("by keyword")}'
    wait_for '^by keyword$'
    # A built-in after `$` gets the `$` of the call.
    text '$pr'
    keys Tab
    wait_for "^${prompt_re} \\\$print\\\$\$"
    type_line '("by call")'
    wait_for '^by call$'
    # Between the `$` signs of a call, and a variable inside its argument.
    type_line 'counter = 41'
    text '$print$((cou'
    keys Tab
    type_line ' + 1))'
    wait_for '^42$'
    # A function of a library module once it is loaded.
    type_line 'also "strings"'
    text '$uppe'
    keys Tab
    type_line '("tabbed")'
    wait_for '^TABBED$'
    # One Tab cannot choose; the second lists the candidates.
    text '$_l'
    keys Tab
    sleep 0.2
    keys Tab
    wait_for '^_listdir +_lz77compress +_lz77decompress$'
    keys C-u
    # Where no word is begun, Tab is typed as before: "a <Tab>b" is four
    # characters.
    text 'tabbed = "a '
    keys Tab
    type_line 'b"'
    type_line '$size$(tabbed)'
    wait_for '^4$'
fi

# Inside open parentheses the next line continues the expression.
type_line 'y = (1 +'
wait_for '^\.\.\.$'
type_line '2)'
type_line '$print$((y * 10))'
wait_for '^30$'
# No blank is put just inside a parenthesis.
type_line 'z = $size$('
type_line '  "abcd"'
type_line ')'
type_line '$print$((z * 10))'
wait_for '^40$'

# An error the console caught says so; a string used as a number is named.
type_line '$print$(("abc" + 1))'
wait_stderr '^drav: error: invalid argument: stoi$'
wait_stderr '^  hint: "abc" is a string, not a number: "\+" joins only two strings$'
grep -q 'uncaught' "$work/err" && fail "the console called its error uncaught: $(cat "$work/err")"
# None of these lines gets a warning (not `1 + 2`, shown as an expression,
# nor a continuation line joined inside parentheses).
grep -q 'warning' "$work/err" && fail "a warning: $(cat "$work/err")"

# Ctrl-C at the prompt clears the line, however often: it does not leave.
text 'not run'
keys C-c C-c C-c
sleep 0.3
type_line '$print$("still here")'
wait_for '^still here$'
[ -s "$work/status" ] && fail "Ctrl-C at the prompt ended the console"

expect_exit_0 'exit'
start
expect_exit_0 '  quit'
exit 0
