// The arguments of the built-in running now, by position.
//
// A built-in reads its arguments through builtins/args.h by the names
// "arg0", "arg1", ... A built-in that reads its scope only that way, called
// with its default argument names and no variable list, gets its caller's
// scope as it is and its arguments handed over here instead: while it
// reads that very scope, the N-th Value handed over is "argN", and a name
// past the arguments is looked up in the scope, where the bound form would
// have found it too. Every other built-in call hands over nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "value/value.h"

namespace drav {

struct NativeArguments {
    const Scope* scope = nullptr;
    Value* const* values = nullptr;
    size_t count = 0;

    // The argument at position i when it is known here, else null.
    Value* at(const Scope& s, size_t i) const {
        if (&s != scope || i >= count) return nullptr;
        return values[i];
    }
};

// The built-ins that look at their scope beyond their arguments (listing
// it, evaluating in it); set once at start-up.
inline std::vector<BuiltinFunction> g_scope_reading_builtins;
inline bool reads_scope(BuiltinFunction f) {
    for (BuiltinFunction r : g_scope_reading_builtins) {
        if (r == f) return true;
    }
    return false;
}

// The built-ins that only read their arguments: they never change one,
// bind no name in their scope, run no script code and keep no reference to
// one past the call. Such a built-in may be handed a bound Value or a
// literal's kept Value itself instead of a copy, and its caller's scope
// instead of a copy of it; set once at start-up.
inline std::vector<BuiltinFunction> g_argument_keeping_builtins;
inline bool keeps_arguments(BuiltinFunction f) {
    for (BuiltinFunction k : g_argument_keeping_builtins) {
        if (k == f) return true;
    }
    return false;
}

inline NativeArguments g_native_arguments;

// Hands the arguments over for the length of one built-in call.
class NativeArgumentsScope {
public:
    explicit NativeArgumentsScope(const NativeArguments& now) : saved_(g_native_arguments) {
        g_native_arguments = now;
    }
    ~NativeArgumentsScope() { g_native_arguments = saved_; }
    NativeArgumentsScope(const NativeArgumentsScope&) = delete;
    NativeArgumentsScope& operator=(const NativeArgumentsScope&) = delete;

private:
    NativeArguments saved_;
};

}  // namespace drav
