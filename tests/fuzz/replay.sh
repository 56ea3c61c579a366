#!/usr/bin/env bash
# Runs every file of the given folders once through a fuzz target.
#
#   replay.sh TARGET FOLDER...
set -euo pipefail
target=$1
shift
files=()
for dir in "$@"; do
    [ -d "$dir" ] || continue
    while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -type f ! -name '.*' -print0 | sort -z)
done
[ "${#files[@]}" -gt 0 ] || { echo "no inputs in $*"; exit 1; }
exec "$target" "${files[@]}"
