#!/usr/bin/env bash
# The lib snapshot round trip: a start with lib present writes SLB.BUF; with
# lib deleted, the next start answers "y" and rebuilds lib from it. Every
# file comes back as _readfile read it and _writefile wrote it: byte for
# byte, less one trailing newline.
#
# An empty lib gives a snapshot holding two empty lists, "(() ())", which
# restores an empty lib.
#
#   repl_snapshot.sh DRAV
set -u
. "$(dirname "$0")/../scripts/repl/session.bash"
session_init "$1" || exit 1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
work="$tmp/work"
mkdir -p "$work/lib"

# name | content (printf format)
files=(
    "tools.DRAV|double = {\n    end (arg0 * 2)\n}\n\nhalf = {\n    end (arg0 / 2)\n}\n"
    "no_final_newline.txt|last line without newline"
    "two_final_newlines.txt|text\n\n"
    "only_newline.txt|\n"
    "empty.txt|"
    "with blank.txt|name with a blank"
    "crlf.txt|one\r\ntwo\r\n"
    "utf8.txt|gr\xc3\xbc\xc3\x9fe \xe2\x82\xac\n"
    "binary.bin|\x01\x02\xff\x7f = ( ) { } ' \\x5c"
)
for entry in "${files[@]}"; do
    printf -- "${entry#*|}" > "$work/lib/${entry%%|*}"
done
cp -a "$work/lib" "$tmp/original"

fail=0
report() { echo "FAIL: $*"; fail=1; }

banner=$'-----DRAV V3 made by Bexmoor-----\nThis is the built-in REPL.\ninitializing...\n'
prompt='@CWD@ $ '

# First start: the snapshot is written, and the prompt follows.
session_run "$work" /dev/null "$tmp/out1" "$tmp/err1"
status=$?
[ "$status" = 0 ] || report "first start: exit status $status"
[ -s "$tmp/err1" ] && report "first start: standard error: $(cat "$tmp/err1")"
{
    session_preamble
    printf '%s' "$banner" $'saving SLB...\rsaved SLB.     \n' $'OK\n' "$prompt" "$prompt"
} > "$tmp/expected1"
session_compare "$tmp/expected1" "$tmp/out1" || report "first start: output"

# SLB.BUF: two lists of quoted strings, the names and the Base64 contents
# in the same order, in whatever order the folder listed them.
[ -f "$work/SLB.BUF" ] || { report "no SLB.BUF"; exit 1; }
snapshot=$(cat "$work/SLB.BUF")
[[ $snapshot =~ ^\(\((\"[^\"]*\"( \"[^\"]*\")*)\)\ \((\"[^\"]*\"( \"[^\"]*\")*)\)\)$ ]] ||
    report "SLB.BUF is not two lists of strings: $snapshot"
mapfile -t names < <(grep -o '"[^"]*"' <<< "${BASH_REMATCH[1]}" | tr -d '"')
mapfile -t contents < <(grep -o '"[^"]*"' <<< "${BASH_REMATCH[3]}" | tr -d '"')
[ "${#names[@]}" = "${#files[@]}" ] || report "SLB.BUF names ${#names[@]} entries: ${names[*]}"
[ "${#contents[@]}" = "${#names[@]}" ] || report "SLB.BUF holds ${#contents[@]} contents for ${#names[@]} names"
for i in "${!names[@]}"; do
    name=${names[$i]}
    [ -f "$tmp/original/$name" ] || { report "SLB.BUF names an unknown entry: $name"; continue; }
    want=$(head -c "$(( $(stat -c %s "$tmp/original/$name") - 1 ))" "$tmp/original/$name" | base64 -w0)
    [ "$(tail -c 1 "$tmp/original/$name" | od -An -c | tr -d ' ')" = '\n' ] ||
        want=$(base64 -w0 < "$tmp/original/$name")
    [ "${contents[$i]}" = "$want" ] || report "SLB.BUF content of $name: ${contents[$i]}, expected $want"
done
cp "$work/SLB.BUF" "$tmp/snapshot"

# Second start without lib, answering "y": lib is rebuilt, and the prompt
# has no marker because lib exists again.
rm -rf "$work/lib"
printf 'y\n' > "$tmp/in2"
session_run "$work" "$tmp/in2" "$tmp/out2" "$tmp/err2"
status=$?
[ "$status" = 0 ] || report "restoring start: exit status $status"
[ -s "$tmp/err2" ] && report "restoring start: standard error: $(cat "$tmp/err2")"
{
    session_preamble
    printf '%s' "$banner" $'lib folder is missing! Standard library unavailable.\n\a' \
        'Do you want to reconstruct the lib folder from a snapshot? y/n ' $'OK\n' "$prompt" "$prompt"
} > "$tmp/expected2"
session_compare "$tmp/expected2" "$tmp/out2" || report "restoring start: output"

cmp -s "$work/SLB.BUF" "$tmp/snapshot" || report "SLB.BUF changed during the restoring start"
restored=$(ls -A "$work/lib" 2> /dev/null | sort)
original=$(ls -A "$tmp/original" | sort)
[ "$restored" = "$original" ] || report "restored lib holds: $restored"
for entry in "${files[@]}"; do
    name=${entry%%|*}
    # _readfile drops one trailing newline; _writefile adds nothing.
    content=${entry#*|}
    content=${content%\\n}
    cmp -s "$work/lib/$name" <(printf -- "$content") ||
        report "restored $name: $(od -An -c "$work/lib/$name" 2>&1 | head -c 300)"
done

# The empty lib: SLB.BUF is "(() ())"; restoring it makes an empty lib and
# reaches the prompt.
empty="$tmp/empty"
mkdir -p "$empty/lib"
session_run "$empty" /dev/null "$tmp/out3" "$tmp/err3"
status=$?
[ "$status" = 0 ] || report "empty lib: exit status $status"
cmp -s "$empty/SLB.BUF" <(printf '(() ())') || report "empty lib: SLB.BUF holds $(cat "$empty/SLB.BUF")"
rmdir "$empty/lib"
session_run "$empty" "$tmp/in2" "$tmp/out4" "$tmp/err4"
status=$?
[ "$status" = 0 ] || report "restoring the empty snapshot: exit status $status"
[ -s "$tmp/err4" ] && report "restoring the empty snapshot: standard error: $(cat "$tmp/err4")"
{
    session_preamble
    printf '%s' "$banner" $'lib folder is missing! Standard library unavailable.\n\a' \
        'Do you want to reconstruct the lib folder from a snapshot? y/n ' $'OK\n' "$prompt" "$prompt"
} > "$tmp/expected4"
session_compare "$tmp/expected4" "$tmp/out4" || report "restoring the empty snapshot: output"
[ -d "$empty/lib" ] && [ -z "$(ls -A "$empty/lib")" ] || report "restoring the empty snapshot: lib is not an empty folder"

exit "$fail"
