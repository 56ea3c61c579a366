# Helpers for the tests that drive the resident REPL through standard input.
# Sourced by tests/shell/repl_*.sh; not a test of its own.
#
# The REPL is started the way a user starts it: the finished REPL script that
# the build writes next to the interpreter (generated/repl.drav) is placed as
# main.DRAV in a working directory and the interpreter is run there. Its
# prompt begins with the absolute working directory, which is a fresh
# temporary folder, so captured output has that path replaced by @CWD@.

# session_init DRAV: sets session_drav and session_repl, or fails.
session_init() {
    session_drav=$(realpath "$1")
    session_repl=$(dirname "$session_drav")/generated/repl.drav
    if [ ! -f "$session_repl" ]; then
        echo "no finished REPL script at $session_repl"
        return 1
    fi
}

# What the boot text prints before the REPL script's own first line:
# "Starting DRAV 3", then the loading messages of `also "main"` with one
# "line N" + carriage return per line of the script.
session_preamble() {
    printf 'Starting DRAV 3\n'
    loading_messages "$session_repl"
}

# loading_messages FILE: what `also` prints while it reads FILE.
loading_messages() {
    local lines i
    lines=$(awk 'END { print NR }' "$1")
    printf 'reading file...\n'
    for ((i = 0; i < lines; i++)); do printf 'line %d\r' "$i"; done
    printf '\nOK.\n'
}

# session_run DIR INPUT OUT ERR: runs the REPL as main.DRAV in DIR with INPUT
# on standard input; OUT receives standard output with DIR's absolute path
# replaced by @CWD@, ERR standard error. Returns the exit status.
session_run() {
    local dir=$1 input=$2 out=$3 err=$4 cwd status
    cp "$session_repl" "$dir/main.DRAV"
    cwd=$(cd "$dir" && pwd -P)
    (cd "$dir" && "$session_drav" < "$input" > "$out.raw" 2> "$err")
    status=$?
    CWD="$cwd" perl -0777 -pe 's/\Q$ENV{CWD}\E/\@CWD\@/g' "$out.raw" > "$out"
    rm -f "$out.raw"
    return "$status"
}

# Prints what the built-in werhatdasgemacht writes: its art is the
# interpreter's own, so tests that show it take it from the interpreter.
session_logo() {
    local dir
    dir=$(mktemp -d)
    printf '$werhatdasgemacht\n' > "$dir/main.DRAV"
    (cd "$dir" && "$session_drav" < /dev/null) |
        perl -0777 -pe 's/\AStarting DRAV 3\nreading file...\nline 0\r\nOK.\n//'
    rm -rf "$dir"
}

# session_compare EXPECTED ACTUAL: exit 0 when equal, otherwise shows a
# visible-bytes diff.
session_compare() {
    cmp -s "$1" "$2" && return 0
    echo "standard output differs (expected, then actual):"
    diff <(cat -A "$1") <(cat -A "$2") | head -n 40
    return 1
}

# session_same_ways LABEL NATIVE BODY: reports where the three starts of a
# case (first.out, restore.out, typed.out, the snapshot and the restored
# and merged lib, in the folders NATIVE and BODY) differ between a console
# whose savelib and extractlib run natively and an edited copy that runs
# their bodies as written.
session_same_ways() {
    local label=$1 native=$2 body=$3 part folder
    for part in first.out restore.out typed.out snapshot; do
        cmp -s "$native/$part" "$body/$part" || {
            report "$label: $part differs between the native forms and the bodies"
            diff <(cat -A "$native/$part") <(cat -A "$body/$part") | head -n 20
        }
    done
    for folder in restored merged; do
        diff -r "$native/$folder" "$body/$folder" > /dev/null ||
            report "$label: the $folder lib differs between the native forms and the bodies"
    done
}

# session_workspace: a temporary folder $tmp, removed at exit, and the
# failure count of a test: `report MESSAGE` shows a failure and sets
# $fail to 1.
session_workspace() {
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    fail=0
}
report() { echo "FAIL: $*"; fail=1; }
