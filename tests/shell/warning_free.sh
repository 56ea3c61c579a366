#!/usr/bin/env bash
# Correct programs run without a warning (drav warns on standard error about
# lines that certainly do not do what they look like):
# - every example, examples/NAME.drav or examples/NAME/main.DRAV, with the
#   input and files its expected output is made with when there are some
#   (tests/examples/NAME.in and NAME.files/, or beside it in its folder);
# - every module of the standard library, stdlib/*.DRAV, loaded from lib/;
# - the console's own script, with its functions, the restore dialogue and
#   the bonus script run through it;
# - every script test (tests/scripts) whose expected standard error does
#   not show a warning (its .stderr or .err), run as its runner runs it.
# The examples of the documentation are checked by tests/docs/doc_examples.py.
# A body is checked when it first runs, so each program is run, not only
# loaded.
#
#   warning_free.sh DRAV
set -u
drav=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/scripts/repl/session.bash"
session_init "$drav" || exit 1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=()

# check NAME WORK INPUT: runs main.DRAV in WORK and looks for warnings.
check() {
    local name=$1 work=$2 input=$3
    (cd "$work" && HOME="$work" timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY "$drav" \
        < "$input" > /dev/null 2> "$tmp/err")
    if grep -q '^drav: warning:' "$tmp/err"; then
        echo "=== $name warns:"
        grep '^drav: warning:' "$tmp/err" | head -n 10
        failed+=("$name")
    fi
}

fresh() { mktemp -d "$tmp/work.XXXXXX"; }

shopt -s nullglob
count=0
for program in "$root"/examples/*.drav "$root"/examples/*/main.DRAV; do
    if [ "$(basename "$program")" = main.DRAV ]; then
        name=$(basename "$(dirname "$program")")
        folder=$(dirname "$program")
    else
        name=$(basename "$program" .drav)
        folder=
    fi
    work=$(fresh)
    [ -n "$folder" ] && cp -a "$folder/." "$work/"
    [ -d "$root/tests/examples/$name.files" ] && cp -a "$root/tests/examples/$name.files/." "$work/"
    cp "$program" "$work/main.DRAV"
    input=/dev/null
    for candidate in "$root/tests/examples/$name.in" "$folder/$name.in" "$folder/input"; do
        if [ -f "$candidate" ]; then
            input=$candidate
            break
        fi
    done
    check "example $name" "$work" "$input"
    count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "no examples found"; exit 1; }

for module in "$root"/stdlib/*.DRAV; do
    name=$(basename "$module" .DRAV)
    work=$(fresh)
    mkdir "$work/lib"
    cp "$root"/stdlib/*.DRAV "$work/lib/"
    printf 'also "%s"\n' "$name" > "$work/main.DRAV"
    check "stdlib $name" "$work" /dev/null
done

# The console: its functions, a snapshot restored through the dialogue,
# and the bonus game played to its end.
work=$(fresh)
mkdir "$work/lib"
printf 'double = {\n    end (arg0 * 2)\n}\n' > "$work/lib/tools.DRAV"
cp "$session_repl" "$work/main.DRAV"
printf '%s\n' '$print$($range$(3))' '$print$($varexists$("range"))' 'also "tools"' \
    'snapshot = $savelib' '$extractlib$(snapshot)' 'exec ($_base64decode$(bonus))' 'lets play' \
    h h h h h h h > "$tmp/console.in"
check "console" "$work" "$tmp/console.in"
rm -rf "$work/lib"
printf '%s\n' y '$print$($_exists$("lib"))' > "$tmp/restore.in"
check "console restoring lib" "$work" "$tmp/restore.in"

for test in "$root"/tests/scripts/*/*.drav; do
    base=${test%.drav}
    name=${base#"$root"/tests/scripts/}
    expects=
    for expected in "$base.stderr" "$base.err"; do
        [ -f "$expected" ] && grep -q 'warning' "$expected" && expects=yes
    done
    [ -n "$expects" ] && continue
    [ -e "$base.deep" ] && [ -n "${DRAV_SANITIZED:-}" ] && continue
    work=$(fresh)
    [ -d "$base.files" ] && cp -a "$base.files/." "$work/"
    [ -e "$base.nomain" ] || cp "$test" "$work/main.DRAV"
    input=/dev/null
    [ -f "$base.in" ] && input="$base.in"
    check "script test $name" "$work" "$input"
    rm -rf "$work"
done

if [ "${#failed[@]}" != 0 ]; then
    echo "programs with warnings: ${failed[*]}"
    exit 1
fi
exit 0
