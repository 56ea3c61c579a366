// The native built-in functions, grouped by family. Each is a
// BuiltinFunction: it reads its arguments by name from its copy of the call
// scope and leaves its result in `result`. The registry binds them in the
// global scope under their script names.
#pragma once

#include "value/value.h"

namespace drav {

// Console: builtins/console.cpp
void builtin_print(Value& result, Scope& scope);
void builtin_input(Value& result, Scope& scope);
void builtin_getchar(Value& result, Scope& scope);
void builtin_setcurspos(Value& result, Scope& scope);
void builtin_chr(Value& result, Scope& scope);
void builtin_usedmemory(Value& result, Scope& scope);
void builtin_werhatdasgemacht(Value& result, Scope& scope);
void builtin_beep(Value& result, Scope& scope);
void builtin_whereami(Value& result, Scope& scope);

// Types and introspection: builtins/types.cpp
void builtin_str(Value& result, Scope& scope);
void builtin_int(Value& result, Scope& scope);
void builtin_float(Value& result, Scope& scope);
void builtin_func(Value& result, Scope& scope);
void builtin_list(Value& result, Scope& scope);
void builtin_bytes(Value& result, Scope& scope);
void builtin_turn(Value& result, Scope& scope);
void builtin_typeof(Value& result, Scope& scope);
void builtin_size(Value& result, Scope& scope);
void builtin_linvert(Value& result, Scope& scope);
void builtin_setargmap(Value& result, Scope& scope);
void builtin_getvars(Value& result, Scope& scope);

// File system: builtins/filesystem.cpp
void builtin_readfile(Value& result, Scope& scope);
void builtin_writefile(Value& result, Scope& scope);
void builtin_readbinfile(Value& result, Scope& scope);
void builtin_writebinfile(Value& result, Scope& scope);
void builtin_mkdir(Value& result, Scope& scope);
void builtin_rm(Value& result, Scope& scope);
void builtin_listdir(Value& result, Scope& scope);
void builtin_exists(Value& result, Scope& scope);
void builtin_cd(Value& result, Scope& scope);
void builtin_isdir(Value& result, Scope& scope);

// Encodings: builtins/encodings.cpp
void builtin_encodelist(Value& result, Scope& scope);
void builtin_decodelist(Value& result, Scope& scope);
void builtin_encodebytes(Value& result, Scope& scope);
void builtin_decodebytes(Value& result, Scope& scope);
void builtin_base64encode(Value& result, Scope& scope);
void builtin_base64decode(Value& result, Scope& scope);
void builtin_lz77compress(Value& result, Scope& scope);
void builtin_lz77decompress(Value& result, Scope& scope);

// Evaluation: interp/eval_builtin.cpp
void builtin_eval(Value& result, Scope& scope);

// Pixel window: window/window_builtins.cpp
void builtin_initwin(Value& result, Scope& scope);
void builtin_closewin(Value& result, Scope& scope);
void builtin_getkey(Value& result, Scope& scope);
void builtin_setpixel(Value& result, Scope& scope);
void builtin_winupdate(Value& result, Scope& scope);

}  // namespace drav
