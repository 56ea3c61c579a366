#!/usr/bin/env bash
# Installs what is missing, builds drav and runs the whole test suite:
# unit tests and script tests, through ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" </dev/null
