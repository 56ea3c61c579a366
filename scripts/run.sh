#!/usr/bin/env bash
# Installs what is missing, builds drav and starts it in the folder this
# script was called from (drav runs main.DRAV of its working directory).
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cd "$here"
exec "$root/build/drav"
