#!/usr/bin/env bash
# The console's savelib and extractlib run natively when they are the
# shipped functions, and as written when they are edited. Both ways must
# give the same standard output and the same files on valid snapshots,
# flat and nested: each tree below is snapshotted at a start, restored at
# the next start, then saved and restored again from the prompt into an
# existing lib (with a caller variable `temp`, which savelib's body writes
# into, and once with no argument, so that extractlib's body works on the
# caller's `target`), once by the shipped console and once by a copy whose two bodies
# each have one blank added at the end of a line.
#
# Subfolders round-trip: the restored lib equals the original tree.
#
#   repl_restore_native.sh DRAV
set -u
. "$(dirname "$0")/../scripts/repl/session.bash"
session_init "$1" || exit 1
session_workspace

# The edited copy: one blank after the first line of each body.
edited="$tmp/edited.drav"
perl -pe 's/^(    list names)$/$1 /; s/^(    target = \$decodelist\$\(target\))$/$1 /' "$session_repl" > "$edited"
[ "$(cmp -l "$session_repl" "$edited" 2> /dev/null | wc -l)" -gt 0 ] || { echo "the edited copy is not edited"; exit 1; }
[ "$(diff "$session_repl" "$edited" | grep -c '^>')" = 2 ] || { echo "the edited copy differs in more than two lines"; exit 1; }

# make_tree NAME DIR: the lib of one case.
make_tree() {
    local lib=$2/lib
    mkdir -p "$lib"
    case $1 in
        flat)
            printf 'double = {\n    end (arg0 * 2)\n}\n' > "$lib/tools.DRAV"
            printf 'two\nlines\n\n' > "$lib/notes.txt"
            : > "$lib/empty.txt"
            printf '\x01\x02\xff = ( ) { }' > "$lib/binary.bin"
            printf 'blank' > "$lib/with blank.txt"
            ;;
        nested)
            mkdir -p "$lib/mymods/deep/deeper" "$lib/other" "$lib/empty_folder"
            printf 'top' > "$lib/top.DRAV"
            printf '$print$("a")\n' > "$lib/mymods/a.DRAV"
            printf 'b' > "$lib/mymods/b.DRAV"
            printf 'd\n' > "$lib/mymods/deep/d.txt"
            printf 'e' > "$lib/mymods/deep/deeper/e.txt"
            printf 'o' > "$lib/other/o.txt"
            ;;
        unsnapshottable)
            # Names a snapshot cannot hold are left out both ways.
            printf 'kept' > "$lib/kept.txt"
            printf 'q' > "$lib/say \"hi\".txt"
            printf 'n' > "$lib/two
lines.txt"
            ;;
    esac
}

# Lines typed at the prompt of the last start of a case: save and restore
# into the existing lib, showing the results and savelib's effect on temp.
typed="$(realpath "$(dirname "$0")/fixtures/restore_typed.in")"

# run_case TREE SCRIPT OUT: the three starts of one case with SCRIPT as
# main.DRAV; OUT receives the outputs, the snapshot and the restored lib.
run_case() {
    local tree=$1 script=$2 out=$3 work
    # Both ways run in the same folder, which the prompt shows.
    work="$tmp/work"
    rm -rf "$work"
    mkdir -p "$work" "$out"
    make_tree "$tree" "$work"
    cp -a "$work/lib" "$out/original"
    cp "$script" "$work/main.DRAV"
    run_start() {
        (cd "$work" && "$session_drav" < "$1" > "$out/$2.out" 2> "$out/$2.err")
        printf "\nstatus %s\n" "$?" >> "$out/$2.out"
    }
    run_start /dev/null first
    cp "$work/SLB.BUF" "$out/snapshot"
    rm -rf "$work/lib"
    printf 'y\n' > "$out/yes"
    run_start "$out/yes" restore
    cp -a "$work/lib" "$out/restored"
    run_start "$typed" typed
    cp -a "$work/lib" "$out/merged"
    rm -f "$work/main.DRAV"
}

for tree in flat nested unsnapshottable; do
    run_case "$tree" "$session_repl" "$tmp/$tree.native"
    run_case "$tree" "$edited" "$tmp/$tree.body"
    session_same_ways "$tree" "$tmp/$tree.native" "$tmp/$tree.body"
    grep -q 'status 0$' "$tmp/$tree.native/typed.out" || report "$tree: the typed session did not end with status 0"
    grep -q ' \$ 1$' "$tmp/$tree.native/typed.out" || report "$tree: extractlib into the existing lib did not print 1"
    [ -s "$tmp/$tree.body/first.err" ] && report "$tree: the bodies wrote to standard error: $(cat "$tmp/$tree.body/first.err")"
done

# What the snapshot holds and restores.
for tree in flat nested; do
    # _readfile drops one final newline, so compare contents less that.
    while IFS= read -r -d '' f; do
        rel=${f#"$tmp/$tree.native/original/"}
        want=$(cat "$f"; printf x)
        got=$(cat "$tmp/$tree.native/restored/$rel" 2> /dev/null; printf x)
        [ "${want%$'\n'x}" = "${got%x}" ] || [ "${want%x}" = "${got%x}" ] || report "$tree: restored $rel differs"
    done < <(find "$tmp/$tree.native/original" -type f -print0)
    [ "$(cd "$tmp/$tree.native/original" && find . -type f | sort)" = "$(cd "$tmp/$tree.native/restored" && find . -type f | sort)" ] ||
        report "$tree: the restored lib holds other files than the original"
done
grep -q '"mymods/deep/deeper/e.txt"' "$tmp/nested.native/snapshot" || report "nested: the snapshot does not name mymods/deep/deeper/e.txt"
grep -q '"mymods"' "$tmp/nested.native/snapshot" && report "nested: the snapshot names the folder mymods as a file"

# The native form ran for the shipped console (it alone can say why it
# leaves a name out), and not for the edited copy.
grep -q 'cannot hold a name with a quote or a line break' "$tmp/unsnapshottable.native/first.err" ||
    report "unsnapshottable: the shipped console gave no warning: $(cat "$tmp/unsnapshottable.native/first.err")"
[ -s "$tmp/unsnapshottable.body/first.err" ] && report "unsnapshottable: the edited copy wrote to standard error"
[ "$(cat "$tmp/unsnapshottable.native/snapshot")" = '(("kept.txt") ("a2VwdA=="))' ] ||
    report "unsnapshottable: snapshot $(cat "$tmp/unsnapshottable.native/snapshot")"

# Refused names: the bodies refuse the same entries as the native forms
# (which alone say so) and restore the others.
printf 'y\n' > "$tmp/yes"
for way in native body; do
    script=$session_repl
    [ "$way" = body ] && script=$edited
    work="$tmp/work"
    rm -rf "$work"
    mkdir -p "$work"
    printf '(("ok.txt" "../escaped.txt" "a//b" "./c" "" "n\000ul" "sub/d.txt") ("b2s=" "YQ==" "YQ==" "YQ==" "YQ==" "YQ==" "ZA=="))' > "$work/SLB.BUF"
    session_repl=$script session_run "$work" "$tmp/yes" "$tmp/refused.$way.out" "$tmp/refused.$way.err"
    echo "status $?" >> "$tmp/refused.$way.out"
    (cd "$tmp" && find work -print | sort) > "$tmp/refused.$way.files"
    [ -e "$tmp/escaped.txt" ] && report "refused names ($way): ../escaped.txt was written"
    rm -rf "$work" "$tmp/escaped.txt"
done
cmp -s "$tmp/refused.native.out" "$tmp/refused.body.out" || report "refused names: the outputs differ"
cmp -s "$tmp/refused.native.files" "$tmp/refused.body.files" || report "refused names: the files differ"
grep -q 'is not restored' "$tmp/refused.native.err" || report "refused names: no warning"
[ "$(grep -c '^work/lib' "$tmp/refused.native.files")" = 4 ] || report "refused names: lib holds $(cat "$tmp/refused.native.files")"

# A lib that is a link to a folder elsewhere: both ways restore into the
# folder it points to and come back to the folder they started in.
for way in native body; do
    script=$session_repl
    [ "$way" = body ] && script=$edited
    rm -rf "$tmp/work" "$tmp/real"
    mkdir -p "$tmp/work" "$tmp/real"
    ln -s ../real "$tmp/work/lib"
    printf 'old' > "$tmp/real/old.txt"
    printf '(("a.txt" "sub/b.txt") ("YQ==" "Yg=="))' > "$tmp/work/s.txt"
    printf '$print$($extractlib$($_readfile$("s.txt")))\n$print$($_whereami)\n' > "$tmp/linked.in"
    session_repl=$script session_run "$tmp/work" "$tmp/linked.in" "$tmp/linked.$way.out" "$tmp/linked.$way.err"
    (cd "$tmp" && find real -type f | sort && cat real/a.txt real/sub/b.txt) > "$tmp/linked.$way.files" 2>&1
done
cmp -s "$tmp/linked.native.out" "$tmp/linked.body.out" || report "linked lib: the outputs differ"
cmp -s "$tmp/linked.native.files" "$tmp/linked.body.files" || report "linked lib: the files differ"
[ "$(head -n 3 "$tmp/linked.native.files" | tr '\n' ' ')" = "real/a.txt real/old.txt real/sub/b.txt " ] ||
    report "linked lib: the linked folder holds $(cat "$tmp/linked.native.files")"

# A built-in the body calls, replaced by a script, voids the native form:
# the body then runs as written and calls the replacement.
work="$tmp/work"
rm -rf "$work"
mkdir -p "$work/lib"
printf 'real' > "$work/lib/a.txt"
printf '_readfile = {end "X"}\n$print$($savelib)\n' > "$tmp/replaced"
session_run "$work" "$tmp/replaced" "$tmp/replaced.out" "$tmp/replaced.err"
grep -qF '(("a.txt") ("WA=="))' "$tmp/replaced.out" ||
    report "a replaced _readfile: savelib gave $(tail -c 200 "$tmp/replaced.out")"

exit "$fail"
