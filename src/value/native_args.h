// The arguments of the built-in running now, by position.
//
// A built-in reads its arguments from its call scope by the names "arg0",
// "arg1", ... A call that binds them under exactly those names also hands
// their Values over by position, with the scope and the id of its newest
// layer at that moment: while the built-in reads that very scope, unchanged,
// the Value bound to "argN" is the N-th one handed over, and no name needs
// to be looked up. A built-in that reads its scope only through its
// arguments does not even need them bound: it gets its caller's scope as it
// is, and its arguments only by position.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

#include "value/value.h"

namespace drav {

struct NativeArguments {
    const Scope* scope = nullptr;
    uint64_t head_id = 0;
    Value* const* values = nullptr;
    size_t count = 0;
    // The arguments are not bound in the scope at all.
    bool unbound = false;

    // The argument at position i when it is known here, else null.
    Value* at(const Scope& s, size_t i) const {
        if (&s != scope || i >= count || (!unbound && s.head_id() != head_id)) return nullptr;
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
