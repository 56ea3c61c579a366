# Helpers of the set-up scripts, sourced by them after they set `root` (the
# repository) and `me` (the script's name for its messages).
#
# Each step prints one line; the tools' own output goes to a log under
# build/, and the end of that log is shown when a step fails.
#
#   DRAV_JOBS   parallel build and test jobs (default: every core)

jobs=${DRAV_JOBS:-$(nproc)}
mkdir -p "$root/build"

# start_log NAME: the log of this script's steps is build/NAME.log, begun anew.
start_log() {
    log=$root/build/$1.log
    : > "$log"
}

# show_log_tail [LOG [LINES]]: the last lines of the log, indented.
show_log_tail() {
    local file=${1:-$log} lines=${2:-40}
    echo "$me: the last lines of ${file#"$root"/}:"
    tail -n "$lines" "$file" | sed 's/^/    /'
}

# step WHAT COMMAND...: prints "me: WHAT", runs COMMAND with its output
# appended to the log, and on failure shows the log's tail (tail_lines of
# it, 40 unless set) and returns 1.
step() {
    local what=$1
    shift
    echo "$me: $what"
    { echo "== $what: $*"; } >> "$log"
    if ! "$@" >> "$log" 2>&1 < /dev/null; then
        echo "$me: $what failed"
        show_log_tail "$log" "${tail_lines:-40}"
        return 1
    fi
}

# installed PACKAGE: whether dpkg has PACKAGE installed (a package that was
# removed but not purged is not).
installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2> /dev/null)" = "install ok installed" ]
}

# install_packages PACKAGE...: installs those that are missing, with apt-get
# as root or through sudo. Without either it prints the command to run and
# exits.
install_packages() {
    local missing=() p
    for p in "$@"; do
        installed "$p" || missing+=("$p")
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    local command="apt-get install -y --no-install-recommends ${missing[*]}"
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo > /dev/null; then
            echo "$me: missing Debian packages (${#missing[@]}): ${missing[*]}"
            echo "$me: installing them needs root; as root, run these two commands, then run this script again:"
            echo "    apt-get update"
            echo "    $command"
            exit 1
        fi
        as_root=(sudo)
    fi
    echo "$me: installing ${#missing[@]} Debian packages: ${missing[*]}"
    echo "== apt-get update; $command" >> "$log"
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update >> "$log" 2>&1 < /dev/null ||
        ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            "${missing[@]}" >> "$log" 2>&1 < /dev/null; then
        echo "$me: installing the packages failed"
        show_log_tail
        exit 1
    fi
}

# run_ctest BUILD_DIR [CTEST OPTIONS...]: runs ctest there with its output in
# BUILD_DIR/ctest.log, then prints the output of each failed test, ctest's
# summary, and why each skipped test was skipped (the first line of its
# output). Returns ctest's status.
run_ctest() {
    local dir status=0
    dir=$(cd "$1" && pwd -P)
    shift
    local report=$dir/ctest.log
    echo "$me: testing with ctest in ${dir#"$root"/}/ ($jobs jobs; its output in ${report#"$root"/})"
    (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@" < /dev/null > "$report" 2>&1) || status=$?
    # A failed test's output: from its result line to the next one.
    awk '
        / Test +#[0-9]+: / { shown = /\*\*\*/ && !/Skipped|Not Run/ }
        /^ +Start +[0-9]+: / || /tests passed, .* tests failed out of/ { next }
        shown { print "    " $0 }
    ' "$report" | head -n 400
    sed -n '/tests passed, .* tests failed out of/,$p' "$report"
    sed -nE 's/^[[:space:]]+[0-9]+ - (.+) \((Skipped|Not Run|Disabled)\)$/\1/p' "$report" |
        while read -r name; do
            reason=$(awk -v n="$name" '$2 == "Test:" && $3 == n { f = 1 }
                f && /^Output:$/ { getline; getline; sub(/^skipped: /, ""); print; exit }' \
                "$dir/Testing/Temporary/LastTest.log")
            echo "$me: $name was skipped: ${reason:-it gave no reason}"
        done
    grep -q 'tests passed, .* tests failed out of' "$report" || show_log_tail "$report"
    return "$status"
}
