#!/usr/bin/env bash
# Reading files whose size the file system does not tell in advance, and
# files larger than memory:
# - a pipe (size 0 to stat) reads to its end through _readfile;
# - a sparse file of 1 TiB ends the script with an orderly error, the output
#   before it flushed: "out of memory" for _readfile, the file-system error
#   for _readbinfile.
#
#   read_special_files.sh DRAV
set -u
drav=$(realpath "$1")

# shellcheck source=lib/work_report.sh
. "$(dirname "$0")/lib/work_report.sh"

# run NAME STATUS STDOUT STDERR-TEXT: runs the program on standard input as
# main.DRAV; STDOUT is what it prints after the loading messages.
run() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4
    cat > "$work/main.DRAV"
    (cd "$work" && timeout 60 "$drav" < /dev/null > "$work/out" 2> "$work/err")
    local status=$?
    [ "$status" = "$want_status" ] || report "$name" "status $status, expected $want_status"
    local got
    got=$(sed -n '/^OK\.$/,$p' "$work/out" | tail -n +2)
    [ "$got" = "$want_out" ] || report "$name" "printed \"$got\", expected \"$want_out\""
    if [ -n "$want_err" ]; then
        grep -qF -- "$want_err" "$work/err" || report "$name" "standard error lacks \"$want_err\""
    else
        [ -s "$work/err" ] && report "$name" "unexpected standard error: $(cat "$work/err")"
    fi
}

# 200,000 bytes through a pipe: many reads, no size known beforehand.
mkfifo "$work/pipe"
(timeout 60 sh -c 'head -c 200000 /dev/zero | tr "\0" x > "$0"' "$work/pipe" &)
run pipe 0 "200000" "" <<'DRAV'
t = $_readfile$("pipe")
$print$($size$(t))
DRAV

if [ -n "${DRAV_SANITIZED:-}" ]; then
    # The sanitizer's allocator reports a terabyte request instead of
    # failing it.
    echo "skipped: files larger than memory (sanitizer build)"
else
    truncate -s 1T "$work/huge.bin"
    run huge_text 1 "before" "drav: uncaught error: out of memory" <<'DRAV'
$print$("before")
t = $_readfile$("huge.bin")
$print$("after")
DRAV
    run huge_bytes 1 "before" "_readbinfile: file \"huge.bin\" is too large to hold in memory" <<'DRAV'
$print$("before")
b = $_readbinfile$("huge.bin")
$print$("after")
DRAV
fi

exit $fail
