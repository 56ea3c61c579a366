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

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/value.h"

namespace drav {

struct CompiledBody;

// The arguments of a call by position, for a form that reads its scope
// only through them and through names it looks up (a module's tables):
// the N-th Value is "argN", and a name past them is found in the caller's
// scope, exactly where the body would find it.
struct NativeCall {
    const Scope& scope;
    Value* const* values = nullptr;
    size_t count = 0;
    // The function called (for a form that reads its parameter names).
    const Value* callee = nullptr;

    // Argument i, or null when it was not passed and no "argI" is visible.
    const Value* arg(size_t i) const;
};

struct NativeForm {
    // The body's text between its braces.
    std::string body;
    // Runs in the call's scope (the caller's variables, the arguments and
    // the built-ins, as the body would see them); returns the call's value.
    Value (*run)(Scope& call_scope) = nullptr;
    // Filled in by register_native_form: the built-ins the body calls,
    // their global Values and the native code each held then.
    std::vector<std::pair<const Value*, BuiltinFunction>> builtins;
    // Runs by position instead, without the call scope: used when the call
    // binds the default argument names ("arg0", "arg1", ...). It gives no
    // value when it declines the call (the body then runs as written).
    std::optional<Value> (*by_position)(const NativeCall& call) = nullptr;
    // Whether that entry also takes a call of a function with parameter
    // names: it checks the names itself (`NativeCall::callee`) and finds
    // its arguments by position, or in the call scope by those names.
    bool by_name = false;
    // Whether `by_position` only reads its arguments: it never changes one
    // and runs no script code, so a call may lend it a bound Value or a
    // literal's kept Value itself (see call_builtin in calls.cpp).
    bool keeps_arguments = false;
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

// Whether every built-in the form's body calls is still the registered one.
bool native_form_applies(const NativeForm& form);

// The form that applies now to a function of that whole text, braces
// included; `body` is its compiled body when the caller has it at hand
// (the answer is then kept with it), else the text is looked up.
const NativeForm* native_form_for(std::string_view source, const CompiledBody* body);

}  // namespace drav
