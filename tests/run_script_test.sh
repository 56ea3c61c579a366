#!/usr/bin/env bash
# Runs one script test through the real interpreter.
#
#   run_script_test.sh DRAV TEST.drav
#
# The program TEST.drav is copied to main.DRAV in a fresh temporary working
# directory and the interpreter is started there. Files beside it:
#   TEST.out     expected standard output of the program (required). Unless
#                TEST.raw exists, the boot preamble ("Starting DRAV 3" and
#                the loading messages of main.DRAV) is prepended by this
#                runner, so the file holds only what the program prints.
#   TEST.status  expected exit status (default 0)
#   TEST.in      standard input (default: none)
#   TEST.err     text that standard error must contain (default: stderr empty
#                when the status is 0)
#   TEST.stderr  the whole expected standard error, byte for byte
#   TEST.files/  copied into the working directory first
#   TEST.nomain  marker: do not create main.DRAV (boot restore tests)
#   TEST.check   bash script run in the working directory afterwards; it
#                must exit 0
#   TEST.deep    marker: the test nests runs deeper than a sanitizer build
#                allows; skipped (status 77) when DRAV_SANITIZED is set
#   TEST.loads   marker: the program loads scripts with `also`; every block
#                of loading messages ("reading file...", the line counter,
#                "OK.") is left out of the comparison, and TEST.out holds
#                only what the program prints
set -u
drav=$1
test=$2
base=${test%.drav}
if [ -e "$base.deep" ] && [ -n "${DRAV_SANITIZED:-}" ]; then
    echo "skipped: nests too deep for the sanitizer build"
    exit 77
fi

work=$(mktemp -d)
cap=$(mktemp -d)
trap 'rm -rf "$work" "$cap"' EXIT

[ -d "$base.files" ] && cp -a "$base.files/." "$work/"
[ -e "$base.nomain" ] || cp "$test" "$work/main.DRAV"

expected_status=0
[ -f "$base.status" ] && expected_status=$(tr -d ' \n' < "$base.status")

input=/dev/null
[ -f "$base.in" ] && input="$base.in"

(cd "$work" && "$drav" < "$input" > "$cap/stdout" 2> "$cap/stderr")
status=$?
out="$cap/stdout"; err="$cap/stderr"

expected="$cap/expected"
if [ -e "$base.loads" ]; then
    perl -0777 -pe 's/reading file\.\.\.\n(?:line \d+\r)*\nOK\.\n//g' "$out" > "$cap/stdout.unloaded"
    out="$cap/stdout.unloaded"
    { printf 'Starting DRAV 3\n'; cat "$base.out"; } > "$expected"
elif [ -e "$base.raw" ] || [ -e "$base.nomain" ]; then
    cp "$base.out" "$expected"
else
    lines=$(awk 'END { print NR }' "$test")
    {
        printf 'Starting DRAV 3\nreading file...\n'
        for ((i = 0; i < lines; i++)); do printf 'line %d\r' "$i"; done
        printf '\nOK.\n'
        cat "$base.out"
    } > "$expected"
fi

fail=0
if [ "$status" != "$expected_status" ]; then
    echo "exit status $status, expected $expected_status"
    fail=1
fi
if ! cmp -s "$expected" "$out"; then
    echo "standard output differs (expected, then actual):"
    diff <(cat -A "$expected") <(cat -A "$out") | head -n 40
    fail=1
fi
if [ -f "$base.stderr" ]; then
    if ! cmp -s "$base.stderr" "$err"; then
        echo "standard error differs (expected, then actual):"
        diff <(cat -A "$base.stderr") <(cat -A "$err") | head -n 40
        fail=1
    fi
elif [ -f "$base.err" ]; then
    want=$(cat "$base.err")
    if ! grep -qF -- "$want" "$err"; then
        echo "standard error does not contain: $want"
        fail=1
    fi
elif [ "$expected_status" = 0 ] && [ -s "$err" ]; then
    echo "unexpected standard error output"
    fail=1
fi
if [ "$fail" = 0 ] && [ -f "$base.check" ]; then
    if ! (cd "$work" && bash "$base.check"); then
        echo "check script failed"
        fail=1
    fi
fi
if [ "$fail" != 0 ]; then
    echo "--- stderr:"; head -c 2000 "$err"
    exit 1
fi
exit 0
