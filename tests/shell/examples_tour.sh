#!/usr/bin/env bash
# The tour program of the README runs and prints what the README says.
set -u
drav=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/tour.drav" "$work/main.DRAV"
(cd "$work" && "$drav" </dev/null > out.txt) || { echo "drav failed"; exit 1; }
expected=$(awk '/^It prints:/{p=1; next} p && /^```/{n++; next} p && n==1' "$root/README.md")
actual=$(sed '1,/^OK\.$/d' "$work/out.txt")
if [ "$expected" != "$actual" ]; then
    echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"
    exit 1
fi
