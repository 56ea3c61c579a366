#!/usr/bin/env bash
# The set-up scripts' package check (scripts/lib.bash): a package counts as
# present only when dpkg has it "install ok installed" (removed but not
# purged, or unknown, is missing), and without root and without sudo the
# script prints the apt-get command for exactly the missing packages and
# stops with status 1, before running anything. dpkg-query and id are
# stand-ins here; PATH holds no sudo.
#
#   setup_packages.sh SOURCE_DIR
set -u
src=$1
source "$(dirname "$0")/lib.sh"

bin=$work/bin
mkdir -p "$bin" "$work/repo/build"
for tool in bash cat sed tail mkdir nproc env; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat > "$bin/dpkg-query" <<'SH'
#!/bin/bash
case ${!#} in
    present) printf 'install ok installed' ;;
    removed) printf 'deinstall ok config-files' ;;
    half) printf 'install ok half-configured' ;;
    *) echo "dpkg-query: no packages found matching ${!#}" >&2; exit 1 ;;
esac
SH
printf '#!/bin/bash\necho 1000\n' > "$bin/id"
printf '#!/bin/bash\necho "apt-get ran: $*"\n' > "$bin/apt-get"
chmod +x "$bin/dpkg-query" "$bin/id" "$bin/apt-get"

run() {
    PATH=$bin "$bin/bash" -c 'root=$1; me=setup.sh; shift; source "$root/../lib.bash"; start_log t
        install_packages "$@"; echo "went on"' _ "$work/repo" "$@" 2>&1
}
ln -s "$src/scripts/lib.bash" "$work/lib.bash"

out=$(run present removed half unknown)
status=$?
[ "$status" = 1 ] || fail "status $status without root and sudo: $out"
grep -qx '    apt-get install -y --no-install-recommends removed half unknown' <<< "$out" ||
    fail "the printed command does not name exactly the missing packages: $out"
! grep -q 'went on\|apt-get ran\|command not found' <<< "$out" || fail "it did not stop: $out"

out=$(run present)
[ "$out" = "went on" ] || fail "with every package present: $out"
exit 0
