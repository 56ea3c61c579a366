#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` builds it; its control fields name the
# package, its run-time dependencies and, apart from them, the libraries
# drav opens on demand; the binary extracted with `dpkg-deb -x` runs an
# installed example, and the links of its documentation work; dpkg installs it into an empty root and removes it
# without leaving a file behind. Skipped (77) where dpkg-deb is missing.
#
#   deb_package.sh CPACK BUILD_DIR SOURCE_DIR
set -u
cpack=$1 build=$2 src=$3
command -v dpkg-deb > /dev/null || { echo "skipped: no dpkg-deb"; exit 77; }
source "$(dirname "$0")/lib.sh"

make_package "$cpack" "$build"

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
[ -f "$work/root/usr/share/man/man1/drav.1.gz" ] || fail "no man page in the package"
check_doc_links "$work/root/usr/share/doc/drav"
run_example "$work/root/usr/bin/drav" "$work/root/usr/share/doc/drav/examples/tour" "$src/examples/tour"

# Install and remove with dpkg in a root of its own (its database knows no
# other package, so the C library dependency is waived there).
command -v dpkg > /dev/null || exit 0
admin=$work/dpkg-root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg_root() { dpkg --root="$work/dpkg-root" --force-not-root --log=/dev/null "$@" > "$work/dpkg.log" 2>&1; }
dpkg_root --force-depends -i "$deb" || fail "dpkg -i failed: $(cat "$work/dpkg.log")"
[ -x "$work/dpkg-root/usr/bin/drav" ] || fail "dpkg -i did not install usr/bin/drav"
dpkg_root -r drav || fail "dpkg -r failed: $(cat "$work/dpkg.log")"
left=$(cd "$work/dpkg-root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "dpkg -r left files behind: $left"
[ ! -e "$work/dpkg-root/usr" ] || fail "dpkg -r left folders behind: $(find "$work/dpkg-root/usr")"
exit 0
