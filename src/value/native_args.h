// The arguments of the built-in running now, by position.
//
// A built-in reads its arguments from its call scope by the names "arg0",
// "arg1", ... A call that binds them under exactly those names also hands
// their Values over by position, with the scope and the id of its newest
// layer at that moment: while the built-in reads that very scope, unchanged,
// the Value bound to "argN" is the N-th one handed over, and no name needs
// to be looked up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "value/scope.h"

namespace drav {

class Value;

struct NativeArguments {
    const Scope* scope = nullptr;
    uint64_t head_id = 0;
    Value* const* values = nullptr;
    size_t count = 0;

    // The argument at position i when it is known here, else null.
    Value* at(const Scope& s, size_t i) const {
        if (&s != scope || i >= count || s.head_id() != head_id) return nullptr;
        return values[i];
    }
};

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
