// Reading a built-in's arguments from its copy of the call scope.
//
// Arguments are found by name: "arg0", "arg1", ... An optional argument is
// recognised by the presence of its name. A required argument that is not
// there ends the script with an orderly error naming the built-in.
#pragma once

#include <string>

#include "value/error.h"
#include "value/native_args.h"
#include "value/value.h"

namespace drav {

inline const char* arg_name(int i) {
    static const char* const names[] = {"arg0", "arg1", "arg2", "arg3", "arg4"};
    return names[i];
}

inline bool has_arg(const Scope& scope, int i) {
    return g_native_arguments.at(scope, static_cast<size_t>(i)) || scope.contains(arg_name(i));
}

// An argument bound by name in the call scope.
[[gnu::noinline]] inline Value& bound_arg(const Scope& scope, int i, const char* builtin) {
    Value* v = scope.get(arg_name(i));
    if (!v) script_error(std::string(builtin) + ": missing argument " + arg_name(i));
    return *v;
}

// The argument Value itself (not a copy).
inline Value& required_arg(const Scope& scope, int i, const char* builtin) {
    if (Value* v = g_native_arguments.at(scope, static_cast<size_t>(i))) [[likely]] return *v;
    return bound_arg(scope, i, builtin);
}

// Gives a built-in's result, fresh as every call hands it over
// ("unspecified", no payload), an integer: the same Value as assigning
// Value::integer(v) to it, written in place.
inline void give_integer(Value& result, int64_t v) {
    result.type = Type::Integer;
    result.set_int(v);
}

}  // namespace drav
