#!/usr/bin/env bash
# Installs what is missing, builds drav alone (not the tests) and starts it.
# drav runs main.DRAV of its working folder, and writes its console script
# there when that file is missing. Started from the root of the repository,
# it runs in playground/ (ignored by git), so the checkout stays clean;
# started from any other folder, it runs there.
set -euo pipefail
here=$(pwd -P)
root=$(cd "$(dirname "$0")/.." && pwd -P)
"$root/scripts/setup.sh" run
if [ "$here" = "$root" ]; then
    mkdir -p "$root/playground"
    here=$root/playground
    echo "run.sh: starting drav in playground/ (its own folder, ignored by git)" >&2
fi
cd "$here"
exec "$root/build/drav"
