#!/usr/bin/env bash
# Faults injected into a real restore of the lib folder:
#
# - SIGKILL of the console in the middle of restoring a snapshot of 300
#   files: afterwards lib is absent or complete, SLB.BUF is byte for byte
#   what it was, and the next start restores lib whole (removing what the
#   killed restore left) and then snapshots it again with every file;
# - a restore beside one running in another console leaves that one's
#   folder alone;
# - a full disk during the restore (a small tmpfs, in a namespace of its
#   own; skipped with status 77 where mounting is not allowed): the console
#   says the backup could not be restored instead of "OK"-ing a partial
#   lib, leaves no lib and no partial folder, and keeps SLB.BUF.
#
# Both run with the shipped console and with the main.DRAV the previous
# release wrote, whose own savelib and extractlib bodies run natively too;
# that console prints "OK" after any restore, and standard error says
# what became of it.
#
#   repl_restore_faults.sh DRAV
set -u
if [ -z "${DRAV_RESTORE_FAULTS_NS:-}" ]; then
    # The tmpfs needs a mount namespace; everything else runs there too.
    # As root a mount namespace alone; otherwise a user namespace gives the
    # right to mount (a chrooted process may not make one).
    ns=(-rm)
    [ "$(id -u)" = 0 ] && ns=(-m --propagation private)
    unshare "${ns[@]}" true 2> /dev/null || { echo "skipped: cannot make a mount namespace"; exit 77; }
    DRAV_RESTORE_FAULTS_NS=1 exec unshare "${ns[@]}" bash "$0" "$@"
fi
. "$(dirname "$0")/../scripts/repl/session.bash"
session_init "$1" || exit 1
tmp=$(mktemp -d)
trap 'kill -9 "${pid:-}" 2> /dev/null; umount "$tmp/small" 2> /dev/null; rm -rf "$tmp"' EXIT
fail=0

# snapshot_entries FILE: the snapshot's name/content pairs, sorted.
snapshot_entries() {
    python3 -c '
import re, sys
t = open(sys.argv[1]).read()
m = re.fullmatch(r"\(\((.*)\) \((.*)\)\)", t, re.S)
names = re.findall(r"\"([^\"]*)\"", m.group(1))
contents = re.findall(r"\"([^\"]*)\"", m.group(2))
assert len(names) == len(contents)
for n, c in sorted(zip(names, contents)):
    print(n, c)
' "$1"
}

shipped_repl=$session_repl
previous_repl="$(realpath "$(dirname "$0")/fixtures/previous_console.drav")"
# use_console shipped|previous: the main.DRAV the next starts run.
use_console() {
    session_repl=$shipped_repl
    [ "$1" = previous ] && session_repl=$previous_repl
    console=$1
}
report() { echo "FAIL ($console console): $*"; fail=1; }

# ---- SIGKILL during the restore -------------------------------------------
mkdir -p "$tmp/original/sub"
for i in $(seq 1 300); do
    folder=$tmp/original
    [ $((i % 3)) = 0 ] && folder=$tmp/original/sub
    { head -c 150000 /dev/urandom; printf 'end'; } > "$folder/file$i.bin"
done
work="$tmp/work"
for console in shipped previous; do
use_console "$console"
rm -rf "$work" "$tmp/in"
mkdir -p "$work"
cp -a "$tmp/original" "$work/lib"
session_run "$work" /dev/null "$tmp/out0" "$tmp/err0" || report "snapshot start: status $?"
cp "$work/SLB.BUF" "$tmp/snapshot"
[ "$(snapshot_entries "$tmp/snapshot" | wc -l)" = 300 ] || report "the snapshot does not hold 300 files"

rm -rf "$work/lib"
cp "$session_repl" "$work/main.DRAV"
mkfifo "$tmp/in"
(cd "$work" && exec "$session_drav" < "$tmp/in" > "$tmp/out1" 2> "$tmp/err1") &
pid=$!
exec 3> "$tmp/in"
printf 'y\n' >&3
# Kill it once the restore has written part of the files.
caught=0
for _ in $(seq 1 2000); do
    written=$(find "$work" -path "$work/.lib.restore.*" -type f 2> /dev/null | wc -l)
    if [ "$written" -ge 30 ]; then
        kill -9 "$pid"
        caught=1
        break
    fi
    [ -d "$work/lib" ] && break
    sleep 0.005
done
kill -9 "$pid" 2> /dev/null
wait "$pid" 2> /dev/null
exec 3>&-
[ "$caught" = 1 ] || echo "note: the restore ended before it could be killed"
cmp -s "$work/SLB.BUF" "$tmp/snapshot" || report "killed restore: SLB.BUF changed"
if [ -e "$work/lib" ]; then
    diff -r "$tmp/original" "$work/lib" > /dev/null || report "killed restore: lib is there but not complete"
fi
[ "$caught" = 1 ] && [ -e "$work/lib" ] && report "killed restore: lib appeared before the restore ended"

# The next start restores lib whole and removes the killed restore's folder.
printf 'y\n' > "$tmp/yes"
session_run "$work" "$tmp/yes" "$tmp/out2" "$tmp/err2" || report "restoring start: status $?"
[ -s "$tmp/err2" ] && report "restoring start: standard error: $(head -c 300 "$tmp/err2")"
grep -q 'y/n OK$' "$tmp/out2" || report "restoring start: output $(tail -c 300 "$tmp/out2")"
diff -r "$tmp/original" "$work/lib" > /dev/null || report "restoring start: lib differs from the original"
[ -z "$(cd "$work" && ls -A | grep '^\.lib\.restore\.')" ] || report "restoring start: the killed restore's folder is left"
cmp -s "$work/SLB.BUF" "$tmp/snapshot" || report "restoring start: SLB.BUF changed"
# And the start after that snapshots every file again.
session_run "$work" /dev/null "$tmp/out3" "$tmp/err3" || report "snapshot after restore: status $?"
[ "$(snapshot_entries "$work/SLB.BUF")" = "$(snapshot_entries "$tmp/snapshot")" ] ||
    report "snapshot after restore: SLB.BUF does not hold the same files"

# A restore's folder that another console still holds (locked) is not
# taken for a leftover; an unlocked one is.
rm -rf "$work/lib"
mkdir -p "$work/.lib.restore.live" "$work/.lib.restore.dead"
# This shell holds the lock, as the other console's restore would.
exec 4< "$work/.lib.restore.live"
flock 4
session_run "$work" "$tmp/yes" "$tmp/out5" "$tmp/err5" || report "restore beside a live one: status $?"
[ -d "$work/.lib.restore.live" ] || report "restore beside a live one: the live restore's folder was removed"
[ -e "$work/.lib.restore.dead" ] && report "restore beside a live one: the leftover was not removed"
diff -r "$tmp/original" "$work/lib" > /dev/null || report "restore beside a live one: lib differs from the original"
exec 4<&-
done

# ---- a full disk during the restore -----------------------------------------
small="$tmp/small"
mkdir -p "$small"
if ! mount -t tmpfs -o size=1m tmpfs "$small" 2> /dev/null; then
    echo "skipped: cannot mount a tmpfs"
    [ "$fail" = 0 ] && exit 77
    exit "$fail"
fi
for console in shipped previous; do
use_console "$console"
failed=$'passed failed\n\alib folder backup file corrupted, incapable of restoring.\nStandard library unavailable.\n'
[ "$console" = previous ] && failed=
rm -rf "${small:?}"/* "$small"/.lib.restore.*
# 600 KB of content in an 800 KB snapshot: the snapshot fits, the restore
# beside it does not.
python3 -c '
import base64, os
names = ["part%d.bin" % i for i in range(6)]
contents = [base64.b64encode(os.urandom(100000)).decode() for _ in names]
open("'"$small"'/SLB.BUF", "w").write("((" + " ".join("\"%s\"" % n for n in names) + ") (" +
    " ".join("\"%s\"" % c for c in contents) + "))")
'
cp "$small/SLB.BUF" "$tmp/small_snapshot"
session_run "$small" "$tmp/yes" "$tmp/out4" "$tmp/err4"
status=$?
[ "$status" = 0 ] || report "full disk: status $status"
{
    session_preamble
    printf '%s' $'-----DRAV V3 made by Bexmoor-----\nThis is the built-in REPL.\ninitializing...\n' \
        $'lib folder is missing! Standard library unavailable.\n\a' \
        'Do you want to reconstruct the lib folder from a snapshot? y/n ' \
        "$failed" $'OK\n' \
        $'@CWD@\e[31m !stdlib\e[0m $ ' $'@CWD@\e[31m !stdlib\e[0m $ '
} > "$tmp/expected4"
session_compare "$tmp/expected4" "$tmp/out4" || report "full disk: output"
grep -q 'No space left on device' "$tmp/err4" || report "full disk: standard error: $(head -c 300 "$tmp/err4")"
[ -e "$small/lib" ] && report "full disk: a partial lib was left"
[ -z "$(cd "$small" && ls -A | grep '^\.lib\.restore\.')" ] || report "full disk: the restore's folder is left"
cmp -s "$small/SLB.BUF" "$tmp/small_snapshot" || report "full disk: SLB.BUF changed"
done

exit "$fail"
