#!/usr/bin/env bash
# Malformed input to the library's readers ends the program in order: exit
# status 1, standard output as far as the program got, and a script error
# on standard error that names the fault and its position. One case a line:
# the module, the DRAV expression of the text, the message expected.
#
#   stdlib_malformed.sh DRAV
set -u
drav=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

while IFS='|' read -r module expr want; do
    [ -z "$module" ] && continue
    dir="$work/case"
    rm -rf "$dir"; mkdir "$dir"
    printf 'also "%s"\nq = $chr$(34)\n$print$("before")\nv = $%sparse$(%s)\n$print$("after")\n' \
        "$module" "$module" "$expr" > "$dir/main.DRAV"
    (cd "$dir" && "$drav" < /dev/null > out 2> err)
    status=$?
    line=$(grep -m1 '^drav: uncaught error' "$dir/err")
    expected="drav: uncaught error: script error: \"->\": no member named \"$want\""
    if [ "$status" != 1 ] || [ "$line" != "$expected" ] || grep -q '^drav: warning' "$dir/err" ||
        [ "$(grep -v -e 'reading file' -e '^line' -e '^OK' -e Starting "$dir/out")" != before ]; then
        echo "FAIL [$module $expr]: status $status, $line"
        fail=1
    fi
done <<'CASES'
csv|(q + "abc")|csvparse: the quoted field that opens at position 0 is not closed
csv|("a," + q + "b" + $chr$(10) + "c")|csvparse: the quoted field that opens at position 2 is not closed
csv|(q + "ab" + q + "c,d")|csvparse: a comma or a line end must follow the closing quote at position 3
csv|("x" + $chr$(10) + q + q + "y")|csvparse: a comma or a line end must follow the closing quote at position 3
json|""|jsonparse: expected a value at position 0
json|"   "|jsonparse: expected a value at position 3
json|"[1,]"|jsonparse: expected a value at position 3
json|"[1 2]"|jsonparse: expected a comma or ] at position 3
json|"[1"|jsonparse: expected a comma or ] at position 2
json|'{"a" 1}'|jsonparse: expected : at position 5
json|'{"a": 1,}'|jsonparse: expected a key in double quotes at position 8
json|'{1: 2}'|jsonparse: expected a key in double quotes at position 1
json|'{"a": 1 "b": 2}'|jsonparse: expected a comma or } at position 8
json|(q + "abc")|jsonparse: the string that opens at position 0 is not closed
json|(q + "a" + $chr$(10) + q)|jsonparse: a control character in a string at position 2
json|'"\x"'|jsonparse: unknown escape at position 1
json|'"\u12g4"'|jsonparse: expected four hexadecimal digits at position 5
json|"01"|jsonparse: a number starts with 0 at position 0
json|"-"|jsonparse: expected a digit at position 1
json|"-x"|jsonparse: expected a digit at position 1
json|"1."|jsonparse: expected a digit at position 2
json|"1e+"|jsonparse: expected a digit at position 3
json|"nul"|jsonparse: unknown word nul at position 0
json|"[True]"|jsonparse: unknown word True at position 1
json|"1 2"|jsonparse: unexpected text after the value at position 2
json|"{} x"|jsonparse: unexpected text after the value at position 3
json|"@"|jsonparse: expected a value at position 0
CASES
exit $fail
