#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` builds it; its control fields name the
# package, its run-time dependencies and, apart from them, the libraries
# drav opens on demand; the binary extracted with `dpkg-deb -x` runs an
# installed example. Skipped (77) where dpkg-deb is missing.
#
#   deb_package.sh CPACK BUILD_DIR SOURCE_DIR
set -u
cpack=$1 build=$2 src=$3
command -v dpkg-deb > /dev/null || { echo "skipped: no dpkg-deb"; exit 77; }
source "$(dirname "$0")/lib.sh"

(cd "$build" && "$cpack" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/package/drav_*.deb)
[ -f "${debs[0]}" ] || fail "no drav_*.deb: $(cat "$work/cpack.log")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = drav ] || fail "Package: $(field Package)"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends does not name libc6: $(field Depends)"
[[ "$(field Depends)" != *libglfw* && "$(field Depends)" != *libedit* ]] ||
    fail "Depends names a library that is only opened on demand: $(field Depends)"
[[ "$(field Recommends) $(field Suggests)" == *libedit2*libglfw3* ]] ||
    fail "libedit2 and libglfw3 are neither recommended nor suggested"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
[ -f "$work/root/usr/share/man/man1/drav.1" ] || fail "no man page in the package"
run_example "$work/root/usr/bin/drav" "$work/root/usr/share/doc/drav/examples/tour" "$src/examples/tour"
exit 0
