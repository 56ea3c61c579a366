" DRAV 3 scripts: main.DRAV, autorun.DRAV, library modules, and .drav files.
autocmd BufNewFile,BufRead *.DRAV,*.drav setfiletype drav
