" Vim syntax file
" Language: DRAV 3
" Marks the language's traps as errors: an operator without a blank on each
" side inside parentheses, a line that looks like a comment (there are no
" comments), and two blanks in a row.

if exists("b:current_syntax")
  finish
endif

syn case match
syn iskeyword @,48-57,_

" Statement keywords count only as the first word of a line.
syn match dravKeyword "^\s*\zs\(end\|compare\|each\|until\)\ze\(\s\|$\)"
syn match dravListKeyword "^\s*\zs\(list\|add\|index\|where\|remove\)\ze\(\s\|$\)"
syn match dravCodeKeyword "^\s*\zs\(exec\|also\|delete\)\ze\(\s\|$\)"
syn match dravClass "^\s*\zsclass\ze\s" nextgroup=dravClassName skipwhite
syn match dravClassName "[^ \t{}()]\+" contained

syn keyword dravBuiltin print input getchar setcurspos _USEDMEMORY size turn str int float func werhatdasgemacht encodelist decodelist typeof setargmap _getvars chr bytes encodebytes decodebytes _beep _lz77compress _lz77decompress linvert _readfile _writefile _readbinfile _writebinfile _mkdir _rm _listdir _exists _cd _isdir _base64encode _base64decode _whereami eval __initwin __closewin __getkey __setpixel __winupdate
syn keyword dravColour __RED __RESET __BLUE __GREEN __YELLOW
syn keyword dravLogical and or not contained
syn match dravLanguageVariable "\<\(arg\d\+\|self\|element\|origin\)\>"

syn region dravString start=+"+ end=+"+ oneline
syn region dravString start=+'+ end=+'+ oneline
" A number stands after a blank or "(" (looked behind, not matched: the
" "(" of a group belongs to the group's start).
syn match dravFloat "\%(^\|[ \t(]\@1<=\)[-+]\=\(\d\+\.\d*\|\.\d\+\)\([eE][-+]\=\d\+\)\=\ze\($\|[ \t)]\)"
syn match dravInteger "\%(^\|[ \t(]\@1<=\)[-+]\=\d\+\ze\($\|[ \t)]\)"

" Calls: $f, $f$(args), $f$(args)$L(names), $(expression)$(args).
syn match dravDollar "\$"
syn match dravCall "\$\@1<=[^ \t$(){}\"']\+"
syn match dravVariableList "\$\@1<=L\ze("
syn match dravAssign "\(^\|\s\)\zs[-+*/]\==\ze\(\s\|$\)"

" Inside parentheses: operators, and the traps.
syn region dravGroup matchgroup=dravParen start="(" end=")" contains=@dravExpression,dravOperator,dravLogical,dravGlued
syn match dravOperator "\(\s\|(\)\zs\(->\|==\|!=\|<=\|>=\|[-+*/<>]\)\ze\s" contained
syn match dravGlued "[^ \t(!=<>*/+-]\zs\(->\|==\|!=\|<=\|>=\|[-+*/<>]\)" contained
syn match dravGlued "[ \t(]\zs\(->\|==\|!=\|<=\|>=\|[*/<>]\)\ze[^ \t)]" contained
syn match dravGlued "[ \t(]\zs[-+]\ze[^ \t)0-9.>]" contained
syn match dravDoubleBlank "\S\zs[ \t]\{2,}\ze\S"
syn match dravCommentLine "^\s*\(//\|#\).*$"

syn region dravBlock matchgroup=dravBrace start="{" end="}" contains=TOP
syn cluster dravExpression contains=dravString,dravFloat,dravInteger,dravCall,dravVariableList,dravDollar,dravGroup,dravBlock,dravBuiltin,dravColour,dravLanguageVariable,dravDoubleBlank

" compare 0 { ... } never runs: the language's way of writing a note.
syn region dravNote matchgroup=dravKeyword start="^\s*\zscompare 0 {" end="}" contains=dravNoteBraces
syn region dravNoteBraces start="{" end="}" contained transparent contains=dravNoteBraces

hi def link dravKeyword Conditional
hi def link dravListKeyword Statement
hi def link dravCodeKeyword Statement
hi def link dravClass StorageClass
hi def link dravClassName Type
hi def link dravBuiltin Function
hi def link dravColour Constant
hi def link dravLogical Operator
hi def link dravOperator Operator
hi def link dravAssign Operator
hi def link dravLanguageVariable Identifier
hi def link dravString String
hi def link dravFloat Float
hi def link dravInteger Number
hi def link dravCall Function
hi def link dravVariableList Special
hi def link dravDollar Delimiter
hi def link dravParen Delimiter
hi def link dravBrace Delimiter
hi def link dravNote Comment
hi def link dravGlued Error
hi def link dravDoubleBlank Error
hi def link dravCommentLine Error

let b:current_syntax = "drav"
