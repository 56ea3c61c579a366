#!/usr/bin/env bash
# Fuzzes each target (all, or the ones named) for SECONDS in build-fuzz/
# (made by `scripts/setup.sh fuzz`). Each starts from its seed corpus and
# the corpus grown by earlier sessions (build-fuzz/corpus/<target>). A
# finding ends with the reproducer printed and status 1; the reproducer is
# kept in build-fuzz/findings/<target>/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
# The targets move into a folder of their own: every path given is absolute.
root=$PWD
seconds=${1:-60}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(split list_text byte_text base64 lz77_read lz77_roundtrip numbers script snapshot_text)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
    bin=build-fuzz/tests/fuzz/fuzz_$t
    [ -x "$bin" ] || { echo "no $bin: run scripts/setup.sh fuzz"; exit 1; }
    corpus=$root/build-fuzz/corpus/$t
    findings=$root/build-fuzz/findings/$t
    mkdir -p "$corpus" "$findings"
    echo "== fuzzing $t for ${seconds}s"
    "$bin" "$corpus" "$root/tests/fuzz/corpus/$t" "$root/tests/fuzz/regress/$t" \
        -dict="$root/tests/fuzz/drav.dict" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
        -max_len=4096 -artifact_prefix="$findings/" -print_final_stats=1 \
        > "build-fuzz/fuzz_$t.log" 2>&1
    result=$?
    grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "build-fuzz/fuzz_$t.log" | tr '\n' ' '
    echo
    if [ "$result" -ne 0 ]; then
        status=1
        echo "FINDING in $t (status $result):"
        grep -E "ERROR|SUMMARY|fuzz finding|runtime error|Test unit written" "build-fuzz/fuzz_$t.log" | head -20
        for f in $(grep -o "Test unit written to [^ ]*" "build-fuzz/fuzz_$t.log" | awk '{print $5}'); do
            echo "--- reproducer $f (base64):"
            base64 "$f"
            echo "--- as text:"
            head -c 2000 "$f" | cat -v
            echo
        done
    fi
done
exit $status
