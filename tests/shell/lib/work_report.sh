# The shared start of the shell tests that check a few runs of the
# interpreter: a fresh working folder, removed at exit, and `report`, which
# prints a failure and marks the test failed (`fail=1`).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
report() { echo "FAIL [$1]: $2"; fail=1; }
