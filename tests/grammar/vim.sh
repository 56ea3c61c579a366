#!/usr/bin/env bash
# The Vim syntax file (editors/vim) on a few lines: the filetype is detected
# from the name, and each checked place gets the expected syntax group.
# Skipped (77) where vim is not installed.
#
#   vim.sh SOURCE_DIR
set -u
src=$1
command -v vim > /dev/null || { echo "skipped: vim is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/main.DRAV" <<'DRAV'
x = (1+2)
// say hello
x  = 5
$print$(("a  b" + __RED))
list l
$go
compare 0 { a note (1+2) }
    end (a -> "m")
$_lz77compress$(x)$L(x)
class Foo {
x = (5 + (2 * 3.5))
$f$(-7 8)
DRAV
# line, column (from 1), expected syntax group
checks='[1,7,"dravGlued"], [2,1,"dravCommentLine"], [3,2,"dravDoubleBlank"],
[4,11,"dravString"], [4,19,"dravColour"], [5,1,"dravListKeyword"], [6,2,"dravCall"],
[7,20,"dravNote"], [8,5,"dravKeyword"], [8,12,"dravOperator"], [9,2,"dravBuiltin"],
[9,20,"dravVariableList"], [10,1,"dravClass"], [10,7,"dravClassName"], [11,6,"dravInteger"],
[11,11,"dravInteger"], [11,15,"dravFloat"], [11,10,"dravParen"], [12,5,"dravInteger"], [12,8,"dravInteger"]'
cat > "$work/check.vim" <<VIM
set runtimepath^=$src/editors/vim
filetype on
syntax on
edit $work/main.DRAV
let out = [&filetype]
for [l, c, want] in [$(echo $checks)]
  let got = synIDattr(synID(l, c, 1), 'name')
  if got != want
    call add(out, l . ':' . c . ': ' . got . ', expected ' . want)
  endif
endfor
call writefile(out, '$work/result')
qa!
VIM
vim -Nu NONE -i NONE -es -S "$work/check.vim" < /dev/null > /dev/null 2>&1
[ -f "$work/result" ] || { echo "vim did not run the check"; exit 1; }
result=$(cat "$work/result")
[ "$result" = drav ] && exit 0
echo "$result"
exit 1
