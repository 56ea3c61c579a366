#!/usr/bin/env bash
# A write that runs out of room on a small file system (a 1 MiB tmpfs)
# leaves the old file whole and no temporary file: for a user's file
# (_writefile, _writebinfile) and for the console's snapshot SLB.BUF, which
# is also flushed. The script goes on, and standard error names the file
# and the reason. Skipped (77) where a file system cannot be mounted.
#
#   full_disk.sh DRAV
set -u
if [ "$1" != --inside ]; then
    # Mount a private tmpfs in a mount namespace of our own and run the
    # checks there.
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "skipped: no mount namespace here"
        exit 77
    fi
    exec unshare -m --propagation private bash "$0" --inside "$(realpath "$1")"
fi
drav=$2

# shellcheck source=lib/work_report.sh
. "$(dirname "$0")/lib/work_report.sh"
# shellcheck source=lib/doubled_text.sh
. "$(dirname "$0")/lib/doubled_text.sh"
disk=$work/disk
mkdir "$disk"
if ! mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; then
    echo "skipped: a tmpfs cannot be mounted here"
    exit 77
fi

old=$(head -c 300000 /dev/zero | tr '\0' o)
printf '%s' "$old" > "$disk/data.txt"
printf '%s' "$old" > "$disk/data.bin"
printf '%s' "$old" > "$disk/SLB.BUF"
head -c 2000000 /dev/zero > "$work/big.bin"
{ doubled_text n 21; cat <<'DRAV'; } > "$disk/main.DRAV"
$_writefile$("data.txt" s)
$_writebinfile$("data.bin" $_readbinfile$("../big.bin"))
$_writefile$("SLB.BUF" s)
$print$("goes on")
DRAV
(cd "$disk" && timeout 60 "$drav" < /dev/null > "$work/out" 2> "$work/err")
status=$?
[ "$status" = 0 ] || report full "status $status"
[ "$(tail -n 1 "$work/out")" = "goes on" ] || report full "printed $(cat "$work/out")"
for file in data.txt SLB.BUF data.bin; do
    builtin=_writefile
    [ "$file" = data.bin ] && builtin=_writebinfile
    grep -qF "$builtin: cannot write \"$file\": No space left on device" "$work/err" ||
        report "full $file" "standard error: $(cat "$work/err")"
done
for file in data.txt data.bin SLB.BUF; do
    [ "$(cat "$disk/$file")" = "$old" ] || report "full $file" "the old content is gone ($(stat -c %s "$disk/$file") bytes)"
done
left=$(cd "$disk" && ls -A | grep -v -x -e main.DRAV -e data.txt -e data.bin -e SLB.BUF)
[ -z "$left" ] || report full "left behind: $left"
umount "$disk"
exit $fail
