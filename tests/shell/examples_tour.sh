#!/usr/bin/env bash
# The README shows the tour program and what it prints: both must be those
# of examples/tour (whose run is checked by the example/tour test).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
tour=$root/examples/tour
program=$(awk '/^This program is `examples\/tour\/main.DRAV`/{p=1; next} p && /^```/{n++; next} p && n==1' "$root/README.md")
printed=$(awk '/^It prints:/{p=1; next} p && /^```/{n++; next} p && n==1' "$root/README.md")
status=0
if [ "$program" != "$(cat "$tour/main.DRAV")" ]; then
    echo "the README's tour program is not examples/tour/main.DRAV"; status=1
fi
if [ "$printed" != "$(cat "$tour/expected.out")" ]; then
    echo "the README's tour output is not examples/tour/expected.out"; status=1
fi
exit $status
