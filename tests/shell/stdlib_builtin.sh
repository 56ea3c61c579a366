#!/usr/bin/env bash
# The standard library without effort: a program in a folder without lib
# loads every module of stdlib/ through the copy built into drav (with the
# loading messages a file gets), a file of that name still wins, and the
# first two starts in an empty folder reach the console's prompt without
# the question about restoring lib.
#
#   stdlib_builtin.sh DRAV
set -u
drav=$(realpath "$1")
stdlib=$(cd "$(dirname "$0")/../../stdlib" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
report() { echo "FAIL [$1]: $2"; fail=1; }

. "$(dirname "$0")/../scripts/repl/session.bash"

# run DIR: runs drav in DIR with no input; DIR.out and DIR.err get its output.
run() { (cd "$1" && "$drav" < /dev/null > "$1.out" 2> "$1.err"); }

modules=()
for file in "$stdlib"/*.DRAV; do modules+=("$(basename "$file" .DRAV)"); done
[ "${#modules[@]}" -ge 6 ] || report modules "only ${#modules[@]} modules in $stdlib"

for name in "${modules[@]}"; do
    dir="$work/load-$name"
    mkdir "$dir"
    printf 'also "%s"\n$print$("loaded")\n' "$name" > "$dir/main.DRAV"
    run "$dir" || report "$name" "exit status $?"
    # A module that loads another (json loads maps) shows that one's messages after its own.
    deps=$(sed -n 's/^also "\(.*\)"$/\1/p' "$stdlib/$name.DRAV")
    {
        printf 'Starting DRAV 3\n'; loading_messages "$dir/main.DRAV"; loading_messages "$stdlib/$name.DRAV"
        for dep in $deps; do loading_messages "$stdlib/$dep.DRAV"; done
        printf 'loaded\n'
    } > "$dir.want"
    cmp -s "$dir.want" "$dir.out" || report "$name" "output $(diff <(cat -A "$dir.want") <(cat -A "$dir.out") | head -5)"
    [ -s "$dir.err" ] && report "$name" "standard error: $(cat "$dir.err")"
    [ "$(ls -A "$dir")" = main.DRAV ] || report "$name" "the folder holds $(ls -A "$dir")"
done

# A file of the module's name wins: first lib/, then the folder.
for place in lib/strings.DRAV strings.DRAV; do
    dir="$work/wins-${place%%/*}"
    mkdir -p "$dir/lib"
    printf 'upper = {\n    end "mine"\n}\n' > "$dir/$place"
    printf 'also "strings"\n$print$($upper$("x"))\n' > "$dir/main.DRAV"
    run "$dir"
    { printf 'Starting DRAV 3\n'; loading_messages "$dir/main.DRAV"; loading_messages "$dir/$place"; printf 'mine\n'; } > "$dir.want"
    cmp -s "$dir.want" "$dir.out" || report "$place wins" "output $(cat -A "$dir.out" | tail -2)"
done

# The first start writes main.DRAV and lib/; the second snapshots lib and
# goes straight to the prompt.
dir="$work/empty"
mkdir "$dir"
(cd "$dir" && printf '\n' | "$drav" > "$dir.out1" 2> "$dir.err1") || report "first start" "exit status $?"
cmp -s "$dir.out1" <(printf 'Starting DRAV 3\nfile main.DRAV not found!\nrestoring file with built-in REPL.\npress enter to exit. ') ||
    report "first start" "output $(cat -A "$dir.out1")"
[ -s "$dir.err1" ] && report "first start" "standard error: $(cat "$dir.err1")"
for name in "${modules[@]}"; do
    cmp -s "$stdlib/$name.DRAV" "$dir/lib/$name.DRAV" || report "first start" "lib/$name.DRAV differs from stdlib"
done
[ "$(ls -A "$dir/lib" | wc -l)" = "${#modules[@]}" ] || report "first start" "lib holds $(ls -A "$dir/lib")"
(cd "$dir" && printf '$print$("at the prompt")\n' | "$drav" > "$dir.out2" 2> "$dir.err2") || report "second start" "exit status $?"
grep -q 'Do you want' "$dir.out2" && report "second start" "asked to restore lib"
real=$(cd "$dir" && pwd -P)
tail=$(perl -0777 -pe 's/^.*initializing\.\.\.\n//s' "$dir.out2")
want=$(printf 'saving SLB...\rsaved SLB.     \nOK\n%s $ at the prompt\n%s $ %s $ ' "$real" "$real" "$real")
[ "$tail" = "$want" ] || report "second start" "output after the banner: $(printf '%s' "$tail" | cat -A)"
[ -s "$dir/SLB.BUF" ] || report "second start" "no snapshot SLB.BUF"
[ -s "$dir.err2" ] && report "second start" "standard error: $(cat "$dir.err2")"

# A lib folder that is there is left as it is.
dir="$work/ownlib"
mkdir -p "$dir/lib"
printf 'x = 1\n' > "$dir/lib/mine.DRAV"
(cd "$dir" && printf '\n' | "$drav" > /dev/null 2>&1)
[ "$(ls -A "$dir/lib")" = mine.DRAV ] || report "own lib" "lib holds $(ls -A "$dir/lib")"

exit "$fail"
