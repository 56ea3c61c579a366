#!/usr/bin/env bash
# Runs the grammar fixtures (*.drav beside this script) through
# vscode-tmgrammar-test against editors/vscode. Each fixture line that
# starts with % says which scopes the characters above its carets must (or,
# after "-", must not) have. Skipped (77) where node or the tool is missing
# (scripts/setup.sh installs the tool from the npm registry, and goes on
# without it where that cannot be reached).
#
#   run.sh SOURCE_DIR
set -u
src=$1
command -v node > /dev/null || { echo "skipped: node is not installed"; exit 77; }
tool=$src/.tools/node_modules/.bin/vscode-tmgrammar-test
[ -x "$tool" ] || {
    echo "skipped: vscode-tmgrammar-test is not installed in .tools/ (scripts/setup.sh installs it from the npm registry)"
    exit 77
}
here=$(cd "$(dirname "$0")" && pwd)
cd "$src/editors/vscode" && "$tool" --compact "$here/*.drav"
