#!/usr/bin/env bash
# Memory of many calls: runs the same loop of function calls 100,000 and
# 1,000,000 times and compares the peak resident set size of the two runs.
# Each call creates its argument and the body's own variables; once a call
# has returned nothing refers to them any more, so ten times the calls must
# not need noticeably more memory. Fails (exit 1) when the larger run's peak
# exceeds the smaller one's by more than the allowance.
#
#   bench/memory_calls.sh [DRAV] [ALLOWANCE_KIB]
#
# DRAV defaults to build/drav in the repository; ALLOWANCE_KIB to 2048.
set -u
here=$(cd "$(dirname "$0")" && pwd)
drav=$(realpath "${1:-$here/../build/drav}")
allowance=${2:-2048}
[ -x "$drav" ] || { echo "no interpreter at $drav"; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# peak_kib CALLS: runs the loop in a fresh folder and prints the peak RSS in
# KiB, from GNU time when it is installed, otherwise from the kernel's
# high-water mark in /proc, read while the program waits at its final input.
peak_kib() {
    local calls=$1 dir="$tmp/run$1" out pid
    mkdir "$dir"
    sed "s/@CALLS@/$calls/" "$here/memory_calls.drav" > "$dir/main.DRAV"
    if [ -x /usr/bin/time ]; then
        (cd "$dir" && /usr/bin/time -v "$drav" < /dev/null > "$dir/stdout" 2> "$dir/time") || return 1
        out=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$dir/time")
    else
        mkfifo "$dir/stdin"
        (cd "$dir" && exec "$drav" < "$dir/stdin" > "$dir/stdout") &
        pid=$!
        exec 3> "$dir/stdin"
        while kill -0 "$pid" 2> /dev/null && [ "$(tail -n 1 "$dir/stdout")" != "$calls" ]; do
            sleep 0.2
        done
        out=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2> /dev/null)
        echo >&3
        exec 3>&-
        wait "$pid" || return 1
    fi
    # The program prints its final count; anything else means it did not run.
    if [ "$(tail -n 1 "$dir/stdout")" != "$calls" ] || [ -z "$out" ]; then
        echo "run of $calls calls failed: $(tail -c 300 "$dir/stdout")" >&2
        return 1
    fi
    echo "$out"
}

small=$(peak_kib 100000) || exit 1
large=$(peak_kib 1000000) || exit 1
growth=$((large - small))
echo "peak RSS, 100000 calls:  $small KiB"
echo "peak RSS, 1000000 calls: $large KiB"
echo "growth: $growth KiB (allowed: $allowance KiB)"
if [ "$growth" -gt "$allowance" ]; then
    echo "FAIL: memory grows with the number of calls"
    exit 1
fi
echo "OK"
