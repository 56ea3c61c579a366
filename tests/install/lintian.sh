#!/usr/bin/env bash
# The Debian package as Debian's own checker sees it: `cpack -G DEB` builds
# it and lintian reports no error and no warning on it (notes of the
# informational kind are allowed). Skipped (77) where lintian is not
# installed.
#
#   lintian.sh CPACK BUILD_DIR
set -u
cpack=$1 build=$2
command -v lintian > /dev/null || { echo "skipped: lintian is not installed (scripts/setup.sh installs it)"; exit 77; }
source "$(dirname "$0")/lib.sh"

make_package "$cpack" "$build"

# lintian warns on stderr when it runs as root; its findings go to stdout.
report=$(lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2> "$work/lintian.err")
status=$?
grep -v 'running with root privileges' "$work/lintian.err" >&2
[ "$status" = 0 ] || fail "lintian (status $status): $report"
if grep -E '^[EW]: ' <<< "$report"; then
    fail "lintian reports errors or warnings"
fi
exit 0
