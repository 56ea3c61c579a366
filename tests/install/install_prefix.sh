#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the binary runs installed
# examples, the man page renders without warnings, the documentation is
# complete (every relative link of the installed README and docs works in
# the installed tree), and the standard library modules of the source tree
# (when it has any) are installed unchanged.
#
#   install_prefix.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 src=$3
source "$(dirname "$0")/lib.sh"
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

[ -x "$prefix/bin/drav" ] || fail "no bin/drav"
for f in share/doc/drav/README.md share/doc/drav/docs/language.md share/doc/drav/docs/stdlib.md \
    share/doc/drav/copyright share/man/man1/drav.1.gz; do
    [ -f "$prefix/$f" ] || fail "no $f"
done
[ ! -e "$prefix/share/doc/drav/examples/tour/expected.out" ] ||
    fail "the examples' expected output was installed"
run_example "$prefix/bin/drav" "$prefix/share/doc/drav/examples/tour" "$src/examples/tour"
run_example "$prefix/bin/drav" "$prefix/share/doc/drav/examples/wordcount" "$src/examples/wordcount"

check_doc_links "$prefix/share/doc/drav"

zcat "$prefix/share/man/man1/drav.1.gz" | cmp -s - "$src/docs/drav.1" ||
    fail "share/man/man1/drav.1.gz is not docs/drav.1"
warnings=$(groff -ww -z -man "$src/docs/drav.1" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "the man page gives warnings: $warnings"

shopt -s nullglob
for module in "$src"/stdlib/*.DRAV; do
    cmp -s "$module" "$prefix/share/drav/lib/$(basename "$module")" ||
        fail "stdlib/$(basename "$module") is not installed in share/drav/lib"
done
exit 0
