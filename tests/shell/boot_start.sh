#!/usr/bin/env bash
# Starting the interpreter: command-line arguments change nothing, a first
# start in an empty folder restores main.DRAV from the built-in REPL (and
# writes the standard library into lib/) and waits for Enter, and a later
# start runs that main.DRAV.
#
#   boot_start.sh DRAV
set -u
drav=$(realpath "$1")
repl=$(dirname "$drav")/generated/repl.drav
if [ ! -f "$repl" ]; then
    echo "no finished REPL script at $repl"
    exit 1
fi
# The REPL script is text with line-feed line ends, ending with one, and
# carries the bonus script as Base64.
[ "$(tail -c 1 "$repl" | od -An -tx1 | tr -d ' ')" = 0a ] || { echo "$repl does not end with a line feed"; exit 1; }
grep -q $'\r' "$repl" && { echo "$repl holds carriage returns"; exit 1; }
grep -qE '^bonus = "[A-Za-z0-9+/]+={0,2}"$' "$repl" || { echo "$repl has no Base64 bonus line"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
report() { echo "FAIL [$1]: $2"; fail=1; }

first_start=$'Starting DRAV 3\nfile main.DRAV not found!\nrestoring file with built-in REPL.\npress enter to exit. '

# Argument sets, one per line ("-" for none), each tried with an Enter on
# standard input and with standard input already at its end.
arg_sets=(
    "-"
    "a b c"
    "--help"
    "-v main.DRAV"
    "lib autorun.DRAV SLB.BUF"
)

for args in "${arg_sets[@]}"; do
    argv=()
    [ "$args" = "-" ] || read -r -a argv <<< "$args"
    for stdin in enter eof; do
        name="first start, arguments '$args', stdin $stdin"
        dir="$work/first-$stdin-${#argv[@]}-$RANDOM"
        mkdir "$dir"
        if [ "$stdin" = enter ]; then input=$'\n'; else input=""; fi
        (cd "$dir" && printf '%s' "$input" | "$drav" "${argv[@]}" > "$dir.out" 2> "$dir.err")
        status=$?
        [ "$status" = 0 ] || report "$name" "exit status $status"
        cmp -s "$dir.out" <(printf '%s' "$first_start") \
            || report "$name" "output $(cat -A "$dir.out")"
        [ -s "$dir.err" ] && report "$name" "standard error: $(cat "$dir.err")"
        cmp -s "$dir/main.DRAV" "$repl" \
            || report "$name" "main.DRAV is not the finished REPL script"
        listing=$(ls -A "$dir" | tr '\n' ' ')
        [ "$listing" = "lib main.DRAV " ] || report "$name" "folder holds: $listing"
    done
done

# A later start with arguments runs the main.DRAV that is there and ends
# without reading input.
for args in "${arg_sets[@]}"; do
    argv=()
    [ "$args" = "-" ] || read -r -a argv <<< "$args"
    name="later start, arguments '$args'"
    dir="$work/later-${#argv[@]}-$RANDOM"
    mkdir "$dir"
    printf '$print$("program ran")\n' > "$dir/main.DRAV"
    (cd "$dir" && "$drav" "${argv[@]}" < /dev/null > "$dir.out" 2> "$dir.err")
    status=$?
    [ "$status" = 0 ] || report "$name" "exit status $status"
    cmp -s "$dir.out" <(printf 'Starting DRAV 3\nreading file...\nline 0\r\nOK.\nprogram ran\n') \
        || report "$name" "output $(cat -A "$dir.out")"
    [ -s "$dir.err" ] && report "$name" "standard error: $(cat "$dir.err")"
done

# A program that removes main.DRAV gets the REPL restored after it: its
# data (left for the end of the process) goes before the restoring block
# runs, and all its output and the restored file are whole.
dir="$work/removed"
mkdir "$dir"
printf '%s\n' 'list l' 'i = 0' 'until (i < 2000) {' 'add l i' 'i += 1' '}' \
    '$_rm$("main.DRAV")' '$print$($size$(l))' > "$dir/main.DRAV"
(cd "$dir" && "$drav" < /dev/null > "$dir.out" 2> "$dir.err")
status=$?
[ "$status" = 0 ] || report "main.DRAV removed" "exit status $status"
cmp -s "$dir.out" <(printf 'Starting DRAV 3\nreading file...\n%s\nOK.\n2000\n%s' \
    "$(printf 'line %d\r' 0 1 2 3 4 5 6)line 7"$'\r' "${first_start#Starting DRAV 3$'\n'}") \
    || report "main.DRAV removed" "output $(cat -A "$dir.out")"
[ -s "$dir.err" ] && report "main.DRAV removed" "standard error: $(cat "$dir.err")"
cmp -s "$dir/main.DRAV" "$repl" || report "main.DRAV removed" "main.DRAV is not the finished REPL script"

exit "$fail"
