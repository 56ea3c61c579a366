# Helpers of the install tests: a work folder removed at exit, making the
# Debian package, running an installed example, and checking the links of
# installed documentation.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$*"
    exit 1
}

# make_package CPACK BUILD_DIR: `cpack -G DEB` of BUILD_DIR into the work
# folder; sets `deb` to the package made.
make_package() {
    (cd "$2" && "$1" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    local debs=("$work"/package/drav_*.deb)
    [ -f "${debs[0]}" ] || fail "no drav_*.deb: $(cat "$work/cpack.log")"
    deb=${debs[0]}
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

# check_doc_links DOC_DIR: every relative link of the Markdown files in the
# installed DOC_DIR works there (doc_links.py).
check_doc_links() {
    local problems
    problems=$(python3 "$(dirname "${BASH_SOURCE[0]}")/doc_links.py" "$1" 2>&1) ||
        fail "broken links in the documentation installed in $1: $problems"
}
