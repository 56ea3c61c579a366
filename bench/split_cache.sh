#!/usr/bin/env bash
# Memory and time of many large one-off texts run through exec: N and 2N
# different texts of 512 KiB (line breaks after an `end`). The split cache
# must not keep them, so the peak memory of both runs is about the same and
# the time about doubles.
#
#   bench/split_cache.sh [DRAV] [N]
#
# DRAV defaults to build/drav in the repository, N to 63. Uses GNU time.
set -u
here=$(cd "$(dirname "$0")" && pwd)
drav=$(realpath "${1:-$here/../build/drav}")
n=${2:-63}
[ -x "$drav" ] || { echo "no interpreter at $drav"; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)"; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

run() {
    local texts=$1
    mkdir -p "$tmp/$texts"
    cat > "$tmp/$texts/main.DRAV" <<DRAV
n = \$chr\$(10)
s = n
k = 0
until (k < 19) {
    s = (s + s)
    k += 1
}
i = 0
until (i < $texts) {
    i += 1
    exec (("end " + \$str\$(i)) + s)
}
\$print\$("done")
DRAV
    (cd "$tmp/$texts" && /usr/bin/time -f "%e %M" "$drav" < /dev/null > out 2> time) || { cat "$tmp/$texts/time"; exit 1; }
    grep -q '^done$' "$tmp/$texts/out" || { echo "run of $texts texts failed"; exit 1; }
    read -r seconds kib < <(tail -n 1 "$tmp/$texts/time")
    printf '%6d texts: %7.2f s  %8d KiB peak\n' "$texts" "$seconds" "$kib"
}
run "$n"
run $((2 * n))
