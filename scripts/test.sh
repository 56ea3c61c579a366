#!/usr/bin/env bash
# Installs what is missing, builds drav and runs the whole test suite
# through ctest: unit tests, script tests, shell and terminal tests, the
# documentation, the editors, the installation and the Debian package.
# ctest's output is in build/ctest.log; its summary is printed, with the
# output of each failed test and the reason of each skipped one.
#
#   scripts/test.sh [CTEST OPTIONS...]      e.g. -R script/ to run only some
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
me=test.sh
source "$root/scripts/lib.bash"
"$root/scripts/setup.sh"

cd "$root/build"
report=$root/build/ctest.log
echo "$me: testing with ctest ($jobs jobs; its output in build/ctest.log)"
status=0
ctest --output-on-failure -j"$jobs" "$@" < /dev/null > "$report" 2>&1 || status=$?

# The output of each failed test: from its result line to the next one.
awk '
    / Test +#[0-9]+: / { shown = /\*\*\*/ && !/Skipped|Not Run/ }
    /^ +Start +[0-9]+: / || /tests passed, .* tests failed out of/ { next }
    shown { print "    " $0 }
' "$report" | head -n 400
sed -n '/tests passed, .* tests failed out of/,$p' "$report"
# Why each skipped test was skipped: the first line of its output.
sed -nE 's/^[[:space:]]+[0-9]+ - (.+) \((Skipped|Not Run|Disabled)\)$/\1/p' "$report" |
    while read -r name; do
        reason=$(awk -v n="$name" '$2 == "Test:" && $3 == n { f = 1 }
            f && /^Output:$/ { getline; getline; sub(/^skipped: /, ""); print; exit }' Testing/Temporary/LastTest.log)
        echo "$me: $name was skipped: ${reason:-it gave no reason}"
    done
grep -q 'tests passed, .* tests failed out of' "$report" || show_log_tail "$report"
exit "$status"
