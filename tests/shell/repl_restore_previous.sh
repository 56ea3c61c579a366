#!/usr/bin/env bash
# A console folder made by the previous release keeps the main.DRAV that
# release wrote (fixtures/previous_console.drav, as its start wrote it),
# and its savelib and extractlib bodies run natively with this drav. A copy
# of it whose two bodies each have one blank added runs them as written.
#
# - On a flat lib both ways print the same, write the same snapshot and
#   restore the same lib (at a start, and from the prompt, with a caller's
#   `temp` and with extractlib working on the caller's `target`).
# - Subfolders: the native form saves their files by relative path and
#   restores them; the body as written saves a folder as an empty file.
# - A file named lib: the console reaches the restore dialogue and its
#   prompt, SLB.BUF stays byte for byte as it was (the body as written ends
#   the console at _listdir); with no SLB.BUF it goes on as well (the
#   script's own write then leaves an empty one).
# - A file in lib that cannot be read: SLB.BUF is kept, with a warning.
#
#   repl_restore_previous.sh DRAV
set -u
. "$(dirname "$0")/../scripts/repl/session.bash"
session_init "$1" || exit 1
session_workspace
previous="$(realpath "$(dirname "$0")/fixtures/previous_console.drav")"
session_repl=$previous

edited="$tmp/edited.drav"
perl -pe 's/^(    list names)$/$1 /; s/^(    target = \$decodelist\$\(target\))$/$1 /' "$previous" > "$edited"
[ "$(diff "$previous" "$edited" | grep -c '^>')" = 2 ] || { echo "the edited copy is not edited in two lines"; exit 1; }

typed="$(realpath "$(dirname "$0")/fixtures/restore_typed.in")"
printf 'y\n' > "$tmp/yes"

# run_case TREE SCRIPT OUT: a start that snapshots TREE's lib, one that
# restores it, and one with the typed lines, with SCRIPT as main.DRAV.
run_case() {
    local work="$tmp/work" out=$3
    rm -rf "$work"
    mkdir -p "$work/lib" "$out"
    case $1 in
        flat)
            printf 'double = {\n    end (arg0 * 2)\n}\n' > "$work/lib/tools.DRAV"
            printf 'two\nlines\n\n' > "$work/lib/notes.txt"
            : > "$work/lib/empty.txt"
            printf '\x01\x02\xff = ( ) { }' > "$work/lib/binary.bin"
            ;;
        nested)
            mkdir -p "$work/lib/mymods/deep"
            printf 'top' > "$work/lib/top.DRAV"
            printf 'a' > "$work/lib/mymods/a.DRAV"
            printf 'd' > "$work/lib/mymods/deep/d.txt"
            ;;
    esac
    cp -a "$work/lib" "$out/original"
    session_repl=$2 session_run "$work" /dev/null "$out/first.out" "$out/first.err"
    echo "status $?" >> "$out/first.out"
    cp "$work/SLB.BUF" "$out/snapshot"
    rm -rf "${work:?}/lib"
    session_repl=$2 session_run "$work" "$tmp/yes" "$out/restore.out" "$out/restore.err"
    echo "status $?" >> "$out/restore.out"
    cp -a "$work/lib" "$out/restored"
    session_repl=$2 session_run "$work" "$typed" "$out/typed.out" "$out/typed.err"
    echo "status $?" >> "$out/typed.out"
    cp -a "$work/lib" "$out/merged"
}

run_case flat "$previous" "$tmp/flat.native"
run_case flat "$edited" "$tmp/flat.body"
session_same_ways "flat" "$tmp/flat.native" "$tmp/flat.body"
grep -q 'status 0$' "$tmp/flat.native/typed.out" || report "flat: the typed session did not end with status 0"
cat "$tmp/flat.native"/*.err "$tmp/flat.body"/*.err | grep . && report "flat: warnings on standard error"

run_case nested "$previous" "$tmp/nested.native"
run_case nested "$edited" "$tmp/nested.body"
diff -r "$tmp/nested.native/original" "$tmp/nested.native/restored" > /dev/null ||
    report "nested: the native forms did not restore the subfolders: $(cd "$tmp/nested.native/restored" && find .)"
grep -q '"mymods/deep/d.txt"' "$tmp/nested.native/snapshot" || report "nested: the snapshot $(cat "$tmp/nested.native/snapshot")"
# As written, the previous body saves the folder as an empty file.
grep -q '"mymods"' "$tmp/nested.body/snapshot" || report "nested: the edited copy did not run as written: $(cat "$tmp/nested.body/snapshot")"
[ -f "$tmp/nested.body/restored/mymods" ] || report "nested: the edited copy did not restore mymods as a file"

# ---- a file named lib ---------------------------------------------------------
banner=$'-----DRAV V3 made by Bexmoor-----\nThis is the built-in REPL.\ninitializing...\nsaving SLB...\rsaved SLB.     \nlib folder is missing! Standard library unavailable.\n\aDo you want to reconstruct the lib folder from a snapshot? y/n OK\n'
printf 'y\n$print$("still here")\n' > "$tmp/in"
for slb in kept missing; do
    work="$tmp/work"
    rm -rf "$work"
    mkdir -p "$work"
    printf 'not a folder' > "$work/lib"
    [ "$slb" = kept ] && printf '(("a.txt") ("YQ=="))\n' > "$work/SLB.BUF"
    session_run "$work" "$tmp/in" "$tmp/out" "$tmp/err"
    status=$?
    [ "$status" = 0 ] || report "lib is a file ($slb SLB.BUF): status $status: $(head -c 300 "$tmp/err")"
    # With no SLB.BUF the write makes an empty one, which the dialogue
    # calls corrupted.
    restored=$'OK\n'
    [ "$slb" = missing ] && restored=$'passed failed\n\alib folder backup file corrupted, incapable of restoring.\nStandard library unavailable.\nOK\n'
    { session_preamble; printf '%s' "${banner%OK$'\n'}" "$restored" '@CWD@ $ ' $'still here\n' '@CWD@ $ ' '@CWD@ $ '; } > "$tmp/expected"
    session_compare "$tmp/expected" "$tmp/out" || report "lib is a file ($slb SLB.BUF): output"
    grep -q 'savelib: "lib" is a file, not a folder; the snapshot in SLB.BUF is kept' "$tmp/err" ||
        report "lib is a file ($slb SLB.BUF): standard error $(cat "$tmp/err")"
    [ "$slb" = missing ] || grep -q 'extractlib: "lib" is a file' "$tmp/err" || report "lib is a file ($slb SLB.BUF): no word from extractlib"
    [ "$(cat "$work/lib")" = 'not a folder' ] || report "lib is a file ($slb SLB.BUF): the file lib changed"
    if [ "$slb" = kept ]; then
        cmp -s "$work/SLB.BUF" <(printf '(("a.txt") ("YQ=="))\n') || report "lib is a file: SLB.BUF changed: $(cat "$work/SLB.BUF")"
    else
        if [ ! -f "$work/SLB.BUF" ] || [ -s "$work/SLB.BUF" ]; then report "lib is a file, no SLB.BUF: SLB.BUF is not empty"; fi
    fi
done
# As written, the previous body ends the console at the listing.
printf 'not a folder' > "$work/lib"
session_repl=$edited session_run "$work" "$tmp/in" "$tmp/out" "$tmp/err"
status=$?
[ "$status" = 0 ] && report "lib is a file: the edited copy went on"
grep -q 'Not a directory' "$tmp/err" || report "lib is a file: the edited copy: $(head -c 300 "$tmp/err")"

# ---- a file in lib that cannot be read ----------------------------------------
work="$tmp/work"
rm -rf "$work"
mkdir -p "$work/lib"
printf 'a' > "$work/lib/a.txt"
printf '(("a.txt" "b.txt") ("YQ==" "Yg=="))' > "$work/SLB.BUF"
cp "$work/SLB.BUF" "$tmp/good"
# A socket cannot be opened for reading, even by root.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/lib/socket"
session_run "$work" /dev/null "$tmp/out" "$tmp/err"
status=$?
[ "$status" = 0 ] || report "unreadable file: status $status"
cmp -s "$work/SLB.BUF" "$tmp/good" || report "unreadable file: SLB.BUF changed: $(cat "$work/SLB.BUF")"
grep -q 'cannot read "lib/socket".*SLB.BUF is kept' "$tmp/err" || report "unreadable file: standard error $(cat "$tmp/err")"
# A link to nothing is left out, and the rest is saved.
rm "$work/lib/socket"
ln -s nowhere "$work/lib/dangling"
session_run "$work" /dev/null "$tmp/out" "$tmp/err"
[ "$(cat "$work/SLB.BUF")" = '(("a.txt") ("YQ=="))' ] || report "dangling link: SLB.BUF holds $(cat "$work/SLB.BUF")"
grep -q '"lib/dangling" is not saved' "$tmp/err" || report "dangling link: standard error $(cat "$tmp/err")"

exit "$fail"
