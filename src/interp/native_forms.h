// Native forms of shipped script functions.
//
// A function the system ships as DRAV text (the console's savelib and
// extractlib, later the standard library's functions) may have a native
// implementation registered here under its exact body text. A call of a
// "func" whose body is that text byte for byte runs the native form
// instead of interpreting the body, as long as every built-in the body
// calls is still the registered one: its global Value is the "cfunc" with
// the native code it had at start-up, no parameter names and no method
// owner. A copy whose text differs by one byte, or a call made after a
// script assigned something to one of those built-ins, runs as written.
//
// A native form gives the same standard output, status and effect on
// variables as its body wherever the body runs to its end; where the body
// would stop the process with an error it may do better.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/value.h"

namespace drav {

struct CompiledBody;

struct NativeForm {
    // The body's text between its braces.
    std::string body;
    // Runs in the call's scope (the caller's variables, the arguments and
    // the built-ins, as the body would see them); returns the call's value.
    Value (*run)(Scope& call_scope);
    // Filled in by register_native_form: the built-ins the body calls,
    // their global Values and the native code each held then.
    std::vector<std::pair<const Value*, BuiltinFunction>> builtins;
};

// Registers a form, after the built-ins are registered and before any
// script runs: the built-ins the body calls are taken from the global
// scope as they stand now.
void register_native_form(NativeForm form);

// The call path's hook: when the function being called (its whole text
// `source`, braces included, compiled as `body`) has a native form that
// applies now, runs it, stores its value in `result` and returns true.
// Whether the text has a form is worked out once per compiled body.
bool run_native_form(const CompiledBody& body, std::string_view source, Scope& call_scope, Value& result);

}  // namespace drav
