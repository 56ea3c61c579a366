#!/usr/bin/env bash
# Standard output that cannot be written: a full device (/dev/full) and a
# closed descriptor (>&-) end drav with status 1 and one line on standard
# error, whichever path wrote last (print, the loading messages of also,
# the flush at the end, the flush before an error report); the script runs
# to its end all the same, and a program that ends holding much data has
# all its output written. A closed descriptor is not taken by a file drav
# opens. A reader that leaves (head -c1) still ends drav by SIGPIPE.
#
#   stdout_failures.sh DRAV
set -u
drav=$(realpath "$1")

# shellcheck source=lib/work_report.sh
. "$(dirname "$0")/lib/work_report.sh"

cat > "$work/lib.DRAV" <<'DRAV'
x = 1
DRAV

# Each program: its name, then the text. Each writes a marker file at its
# end, so that running to the end can be seen.
declare -A programs
programs[print]='$print$("hello")
$_writefile$("done.txt" "done")'
programs[many_lines]='i = 0
until (i < 5000) {
$print$("a line of output to fill the buffer")
i = (i + 1)
}
$_writefile$("done.txt" "done")'
programs[loading]='also "lib"
$_writefile$("done.txt" "done")'
programs[unflushed]='$_writefile$("done.txt" "done")
$print$("no line end" "nah")'
# A program whose top-level blocks hold much data when it ends (left for
# the end of the process, not destroyed Value by Value).
programs[kept_data]='also "maps"
m = $mapnew
i = 0
until (i < 3000) {
$mapset$(m i ("value " + $str$(i)))
i = (i + 1)
}
$_writefile$("done.txt" "done")
$print$($mapget$(m 2999) "nah")'
programs[error]='$_writefile$("done.txt" "done")
$print$("before the error" "nah")
x = $int$("no number")'

# check NAME HOW STATUS REASON: runs the program with standard output
# redirected as HOW says (full, closed).
check() {
    local name=$1 how=$2 want_status=$3 reason=$4
    rm -f "$work/done.txt"
    printf '%s\n' "${programs[$name]}" > "$work/main.DRAV"
    case $how in
        full) (cd "$work" && timeout 60 "$drav" < /dev/null > /dev/full 2> "$work/err") ;;
        closed) (cd "$work" && timeout 60 "$drav" < /dev/null >&- 2> "$work/err") ;;
    esac
    local status=$?
    [ "$status" = "$want_status" ] || report "$name $how" "status $status, expected $want_status"
    [ "$(cat "$work/done.txt" 2>/dev/null)" = done ] || report "$name $how" "the script did not run to its end"
    local lines
    lines=$(grep -c -x -F "drav: cannot write standard output: $reason" "$work/err")
    [ "$lines" = 1 ] || report "$name $how" "standard error: $(cat "$work/err")"
}
for name in print many_lines loading unflushed kept_data; do
    check "$name" full 1 "No space left on device"
    check "$name" closed 1 "Bad file descriptor"
done
# After an error the status is 1 as well, and the error report is whole.
check error full 1 "No space left on device"
grep -qF 'drav: uncaught error: invalid argument: stoi' "$work/err" || report "error full" "no error report: $(cat "$work/err")"
check error closed 1 "Bad file descriptor"

# With its standard output closed, a file drav writes holds only its own
# content.
printf '%s\n' '$print$("for the terminal")
$_writefile$("own.txt" "own")
$print$("more for the terminal")' > "$work/main.DRAV"
(cd "$work" && "$drav" < /dev/null >&- 2>/dev/null)
[ "$(cat "$work/own.txt")" = own ] || report closed_reuse "own.txt holds $(cat "$work/own.txt")"

# Written in full: status 0, nothing on standard error.
printf '%s\n' "${programs[many_lines]}" > "$work/main.DRAV"
(cd "$work" && "$drav" < /dev/null > "$work/out" 2> "$work/err")
status=$?
[ "$status" = 0 ] || report file "status $status"
[ -s "$work/err" ] && report file "standard error: $(cat "$work/err")"

printf '%s\n' "${programs[kept_data]}" > "$work/main.DRAV"
(cd "$work" && "$drav" < /dev/null > "$work/out" 2> "$work/err")
status=$?
[ "$status" = 0 ] || report kept_data_file "status $status"
[ "$(tail -c 10 "$work/out")" = "value 2999" ] || report kept_data_file "output ends $(tail -c 20 "$work/out")"
[ -s "$work/err" ] && report kept_data_file "standard error: $(cat "$work/err")"

# A reader that leaves: SIGPIPE as before, nothing said.
(cd "$work" && "$drav" < /dev/null 2> "$work/err" | head -c 1 > /dev/null; echo "${PIPESTATUS[0]}" > "$work/status")
[ "$(cat "$work/status")" = 141 ] || report pipe "status $(cat "$work/status"), expected 141 (SIGPIPE)"
[ -s "$work/err" ] && report pipe "standard error: $(cat "$work/err")"

# The same with SIGPIPE ignored by the starter: the failed write is said.
(cd "$work" && trap '' PIPE && "$drav" < /dev/null 2> "$work/err" | head -c 1 > /dev/null; echo "${PIPESTATUS[0]}" > "$work/status")
[ "$(cat "$work/status")" = 1 ] || report pipe_ignored "status $(cat "$work/status"), expected 1"
grep -qx 'drav: cannot write standard output: Broken pipe' "$work/err" ||
    report pipe_ignored "standard error: $(cat "$work/err")"

exit $fail
