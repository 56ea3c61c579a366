#!/usr/bin/env bash
# _writefile and _writebinfile replace a file whole, and a path holding a
# zero byte names no file:
# - drav killed (SIGKILL) while it writes 256 MiB over a small file leaves
#   the old content or the new one whole, and no temporary file;
# - the target keeps its permission bits, a new file gets 0666 less the
#   umask; a symbolic link is written through and stays a link; /dev/null
#   and a FIFO are written in place;
# - every built-in that takes a path answers a path with a zero byte as a
#   path that cannot be opened and touches nothing (the file the path would
#   be cut to survives, so does a folder that _rm would remove).
#
#   file_writes.sh DRAV
set -u
drav=$(realpath "$1")

# shellcheck source=lib/work_report.sh
. "$(dirname "$0")/lib/work_report.sh"
# shellcheck source=lib/doubled_text.sh
. "$(dirname "$0")/lib/doubled_text.sh"

# What is in the folder, names and sizes, hidden names included.
listing() { (cd "$1" && find . -mindepth 1 -printf '%p %s\n' | sort); }

# --- a kill during a large write ---------------------------------------
kill_dir=$work/kill
for attempt in 1 2 3; do
    rm -rf "$kill_dir"
    mkdir "$kill_dir"
    printf 'old content\n' > "$kill_dir/data.txt"
    { doubled_text x 28; echo '$_writefile$("data.txt" s)'; } > "$kill_dir/main.DRAV"
    (cd "$kill_dir" && exec "$drav" > /dev/null 2>&1) &
    pid=$!
    # The write has begun once drav holds a file open in the folder: the
    # new content's file (unnamed, or named .data.txt.*.tmp), or data.txt
    # itself for a write in place.
    seen=0
    for _ in $(seq 1 20000); do
        if ls -l "/proc/$pid/fd" 2>/dev/null | grep -v main.DRAV | grep -q -- "-> $kill_dir/"; then
            seen=1
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ "$seen" = 1 ] && break
done
[ "$seen" = 1 ] || report kill "the write was never seen under way"
size=$(stat -c %s "$kill_dir/data.txt")
echo "after the kill data.txt holds $size bytes"
if [ "$size" = 268435456 ]; then
    [ -z "$(tr -d x < "$kill_dir/data.txt" | head -c 1)" ] || report kill "new content damaged"
else
    [ "$(cat "$kill_dir/data.txt")" = "old content" ] || report kill "data.txt holds $size bytes, neither old nor new"
fi
left=$(cd "$kill_dir" && ls -A | grep -v -x -e main.DRAV -e data.txt)
[ -z "$left" ] || report kill "left behind: $left"

# run NAME PROGRAM: runs PROGRAM as main.DRAV in $dir; its standard output
# after the loading messages goes to $dir/out, standard error to $dir/err,
# the status to $status.
dir=$work/files
run() {
    printf '%s\n' "$2" > "$dir/main.DRAV"
    (cd "$dir" && timeout 60 "$drav" < /dev/null > "$work/out.all" 2> "$work/err")
    status=$?
    sed -n '/^OK\.$/,$p' "$work/out.all" | tail -n +2 > "$work/out"
}

# --- permission bits, links, devices -------------------------------------
mkdir "$dir" "$dir/sub"
printf 'old\n' > "$dir/private.txt"
chmod 640 "$dir/private.txt"
printf 'old\n' > "$dir/shared.txt"
chmod 666 "$dir/shared.txt"
printf 'old\n' > "$dir/real.txt"
chmod 644 "$dir/real.txt"
ln -s real.txt "$dir/link.txt"
ln -s ../real2.txt "$dir/sub/link2.txt"
ln -s nowhere.txt "$dir/dangling.txt"
mkfifo "$dir/pipe"
(timeout 60 cat "$dir/pipe" > "$work/from_pipe") &
reader=$!
umask 027
run modes '$_writefile$("private.txt" "new")
$_writefile$("shared.txt" "new")
$_writebinfile$("fresh.bin" $_readbinfile$("shared.txt"))
$_writefile$("link.txt" "through")
$_writefile$("sub/link2.txt" "through")
$_writefile$("dangling.txt" "made")
$_writefile$("/dev/null" "nothing")
$_writefile$("pipe" "piped")
$print$("done")'
umask 022
[ "$status" = 0 ] || report modes "status $status"
[ "$(cat "$work/out")" = done ] || report modes "printed $(cat "$work/out")"
[ -s "$work/err" ] && report modes "standard error: $(cat "$work/err")"
wait "$reader"
for want in "private.txt 640 new" "shared.txt 666 new" "fresh.bin 640 new" "real.txt 644 through" \
    "real2.txt 640 through" "nowhere.txt 640 made"; do
    set -- $want
    [ "$(stat -c %a "$dir/$1")" = "$2" ] || report modes "$1 has mode $(stat -c %a "$dir/$1"), expected $2"
    [ "$(cat "$dir/$1")" = "$3" ] || report modes "$1 holds $(cat "$dir/$1")"
done
for link in link.txt sub/link2.txt dangling.txt; do
    [ -L "$dir/$link" ] || report links "$link is no longer a symbolic link"
done
[ -c /dev/null ] || report devices "/dev/null is no longer a device"
[ -p "$dir/pipe" ] || report devices "the FIFO was replaced"
[ "$(cat "$work/from_pipe")" = piped ] || report devices "the FIFO's reader got $(cat "$work/from_pipe")"
[ -z "$(cd "$dir" && ls -A | grep '\.tmp$')" ] || report modes "a temporary file was left"

# A file that may not be written stays refused, though its folder would
# allow the rename (root may write anything: checked only for others).
if [ "$(id -u)" != 0 ]; then
    printf 'old\n' > "$dir/locked.txt"
    chmod 444 "$dir/locked.txt"
    run locked '$_writefile$("locked.txt" "new")'
    [ "$(cat "$dir/locked.txt")" = old ] || report locked "a read-only file was replaced"
    grep -qF '_writefile: cannot write "locked.txt": Permission denied' "$work/err" ||
        report locked "standard error: $(cat "$work/err")"
fi

# --- a zero byte in a path -----------------------------------------------
# Each case: name, status, what it prints after the loading messages, the
# text standard error must hold ("" for none), and the program. The zero
# byte would cut each path to an existing file or folder.
rm -rf "$dir"
mkdir -p "$dir/keepdir"
Z='$chr$(0)'
nul_case() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4 program=$5
    printf 'old\n' > "$dir/main.bak"
    printf 'kept\n' > "$dir/keepdir/old"
    printf '$print$("ran")\n' > "$dir/keepdir/evil"
    local before
    before=$(listing "$dir" | grep -v main.DRAV)
    run "$name" "$program"
    [ "$status" = "$want_status" ] || report "nul $name" "status $status, expected $want_status"
    [ "$(cat "$work/out")" = "$want_out" ] || report "nul $name" "printed \"$(cat "$work/out")\", expected \"$want_out\""
    if [ -n "$want_err" ]; then
        grep -qF -- "$want_err" "$work/err" || report "nul $name" "standard error: $(cat "$work/err")"
    else
        [ -s "$work/err" ] && report "nul $name" "unexpected standard error: $(cat "$work/err")"
    fi
    [ "$(listing "$dir" | grep -v main.DRAV)" = "$before" ] || report "nul $name" "the folder changed: $(listing "$dir")"
    [ "$(cat "$dir/main.bak")" = old ] || report "nul $name" "main.bak changed"
}
nul_case readfile 0 0 "" "\$print\$(\$size\$(\$_readfile\$((\"main.bak\" + $Z + \".new\"))))"
nul_case writefile 0 after '_writefile: cannot write "main.bak\0.new": a path cannot hold a zero byte' \
    "\$_writefile\$((\"main.bak\" + $Z + \".new\") \"x\")
\$print\$(\"after\")"
nul_case writebinfile 0 after '_writebinfile: cannot write "main.bak\0.new": a path cannot hold a zero byte' \
    "\$_writebinfile\$((\"main.bak\" + $Z + \".new\") \$bytes\$(\"x\"))
\$print\$(\"after\")"
nul_case exists 0 0 "" "\$print\$(\$_exists\$((\"main.bak\" + $Z)))"
nul_case isdir 0 0 "" "\$print\$(\$_isdir\$((\"keepdir\" + $Z + \"/x\")))"
nul_case readbinfile 1 "" \
    'file-system error: _readbinfile: cannot get the size of "main.bak\0": a path cannot hold a zero byte' \
    "b = \$_readbinfile\$((\"main.bak\" + $Z))"
nul_case rm 1 "" 'file-system error: _rm: cannot remove "keepdir\0/old": a path cannot hold a zero byte' \
    "\$_rm\$((\"keepdir\" + $Z + \"/old\"))"
nul_case mkdir 1 "" 'file-system error: _mkdir: cannot create directory "made\0/x": a path cannot hold a zero byte' \
    "\$_mkdir\$((\"made\" + $Z + \"/x\"))"
nul_case listdir 1 "" 'file-system error: _listdir: cannot list directory "keepdir\0/x"' \
    "l = \$_listdir\$((\"keepdir\" + $Z + \"/x\"))"
nul_case cd 1 "" 'file-system error: _cd: cannot enter directory "keepdir\0/x"' \
    "\$_cd\$((\"keepdir\" + $Z + \"/x\"))"
nul_case also 0 "reading file...

OK.
after" 'also: cannot read "keepdir/evil\0.DRAV": a path cannot hold a zero byte' \
    "also (\"keepdir/evil\" + $Z)
\$print\$(\"after\")"

exit $fail
