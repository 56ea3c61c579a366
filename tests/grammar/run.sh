#!/usr/bin/env bash
# Runs the grammar fixtures (*.drav beside this script) through
# vscode-tmgrammar-test against editors/vscode. Each fixture line that
# starts with % says which scopes the characters above its carets must (or,
# after "-", must not) have. Skipped (77) only where node is not installed.
#
#   run.sh SOURCE_DIR
set -u
src=$1
command -v node > /dev/null || { echo "skipped: node is not installed"; exit 77; }
tool=$src/.tools/node_modules/.bin/vscode-tmgrammar-test
[ -x "$tool" ] || { echo "no $tool: run scripts/setup.sh"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
cd "$src/editors/vscode" && "$tool" --compact "$here/*.drav"
