/*
 * Owns the global scope and fills it with native functions and colour strings, each wrapped in a
 * heap Value, marked global and bound under its script name. It also names the built-ins that need
 * special calling, which the call code looks up by function pointer. Registration has to come
 * before any script runs.
 */
#include "host/registry.h"

#include "builtins/builtins.h"
#include "interp/interp.h"
#include "value/native_args.h"

namespace drav {

// Built on first use, so it does not depend on the order of static initialization; `$L()` calls
// use it as their base.
Scope& global_scope() {
    static Scope scope;
    return scope;
}

namespace {

struct NativeEntry {
    const char* name;
    BuiltinFunction fn;
};

// A row alone gives the default treatment: plain arguments go by position, with a copy of the
// caller's scope.
const NativeEntry kNatives[] = {
    {"print", builtin_print},
    {"input", builtin_input},
    {"getchar", builtin_getchar},
    {"setcurspos", builtin_setcurspos},
    {"_USEDMEMORY", builtin_usedmemory},
    {"size", builtin_size},
    {"turn", builtin_turn},
    {"str", builtin_str},
    {"int", builtin_int},
    {"float", builtin_float},
    {"func", builtin_func},
    {"list", builtin_list},
    {"werhatdasgemacht", builtin_werhatdasgemacht},
    {"encodelist", builtin_encodelist},
    {"decodelist", builtin_decodelist},
    {"typeof", builtin_typeof},
    {"setargmap", builtin_setargmap},
    {"_getvars", builtin_getvars},
    {"chr", builtin_chr},
    {"bytes", builtin_bytes},
    {"encodebytes", builtin_encodebytes},
    {"decodebytes", builtin_decodebytes},
    {"_beep", builtin_beep},
    {"_lz77compress", builtin_lz77compress},
    {"_lz77decompress", builtin_lz77decompress},
    {"linvert", builtin_linvert},
    {"_readfile", builtin_readfile},
    {"_writefile", builtin_writefile},
    {"_readbinfile", builtin_readbinfile},
    {"_writebinfile", builtin_writebinfile},
    {"_mkdir", builtin_mkdir},
    {"_rm", builtin_rm},
    {"_listdir", builtin_listdir},
    {"_exists", builtin_exists},
    {"_cd", builtin_cd},
    {"_isdir", builtin_isdir},
    {"_base64encode", builtin_base64encode},
    {"_base64decode", builtin_base64decode},
    {"_whereami", builtin_whereami},
    {"eval", builtin_eval},
    {"__initwin", builtin_initwin},
    {"__closewin", builtin_closewin},
    {"__getkey", builtin_getkey},
    {"__setpixel", builtin_setpixel},
    {"__winupdate", builtin_winupdate},
};

// ANSI colour sequences: the escape byte, then the code.
const std::pair<const char*, const char*> kColours[] = {
    {"__RED", "\x1b[31m"},  {"__RESET", "\x1b[0m"},   {"__BLUE", "\x1b[34m"},
    {"__GREEN", "\x1b[32m"}, {"__YELLOW", "\x1b[33m"},
};

}  // namespace

void register_builtins() {
    Scope& global = global_scope();
    // These look variables up by name, so their arguments are bound in a real call scope instead
    // of being passed by position only.
    g_scope_reading_builtins = {builtin_getvars, builtin_eval};
    // These may be lent the caller's own Values and run on its scope uncopied, so a function
    // listed here must neither bind names nor change its arguments.
    g_argument_keeping_builtins = {builtin_print, builtin_size, builtin_turn,     builtin_str,
                                   builtin_int,   builtin_float, builtin_typeof,  builtin_chr,
                                   builtin_usedmemory};
    for (const NativeEntry& entry : kNatives) {
        ValueRef v = make_value();
        v->type = Type::CFunc;
        v->set_native_fn(entry.fn);
        // Marking comes before bind, which moves the reference out of v.
        mark_global(*v);
        global.bind(entry.name, std::move(v));
    }
    for (const auto& [name, sequence] : kColours) {
        ValueRef v = make_value(Value::string(sequence));
        mark_global(*v);
        global.bind(name, std::move(v));
    }
}

}  // namespace drav
