#!/usr/bin/env bash
# Installs what is missing, builds drav and runs the whole test suite
# through ctest: unit tests, script tests, shell and terminal tests, the
# documentation, the editors, the installation and the Debian package.
# ctest's output is in build/ctest.log; its summary is printed, with the
# output of each failed test and the reason of each skipped one
# (run_ctest in scripts/lib.bash).
#
#   scripts/test.sh [CTEST OPTIONS...]      e.g. -R script/ to run only some
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
me=test.sh
source "$root/scripts/lib.bash"
"$root/scripts/setup.sh"

run_ctest "$root/build" "$@"
