# Helpers of the install tests: a work folder removed at exit, and running
# an installed example.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$*"
    exit 1
}

# run_example DRAV FOLDER EXPECTED: runs drav in a copy of the example
# FOLDER, with EXPECTED/expected.in as input when it exists; its output
# after the boot lines must be EXPECTED/expected.out and its standard error
# empty.
run_example() {
    local drav=$1 folder=$2 expected=$3 run=$work/run-$RANDOM input=/dev/null status
    cp -r "$folder" "$run"
    [ -f "$expected/expected.in" ] && input=$expected/expected.in
    (cd "$run" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$drav" < "$input" > stdout 2> stderr)
    status=$?
    [ "$status" = 0 ] || fail "$drav in $folder: exit status $status: $(cat "$run/stderr")"
    sed '1,/^OK\.$/d' "$run/stdout" | cmp -s - "$expected/expected.out" ||
        fail "$drav in $folder: the output differs from $expected/expected.out: $(cat "$run/stdout")"
    [ ! -s "$run/stderr" ] || fail "$drav in $folder: standard error: $(cat "$run/stderr")"
}
