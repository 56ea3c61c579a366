// The interpreter's public operations.
//
// `run_statements` is the one loop that executes statements: the boot
// text, every block body, every function call, every brace block used as an
// operand and every text given to exec, also and class run through it,
// nested by recursion. `evaluate_expression` folds one expression token
// strictly left to right with `apply_operator`; tokens that begin with "$"
// go to `call_value`.
#pragma once

#include <string_view>

#include "value/value.h"

namespace drav {

// What a run hands back: its block result and whether it ended through
// `end` (or through a body that ended).
struct RunResult {
    Value block_result;
    bool ended = false;
};

// Runs `lines` with the caller's optional outer and local scopes. At the
// end the caller's scopes are refilled from the run's working scopes; when
// no local scope is given, the Values the run bound locally are destroyed.
RunResult run_statements(const StatementList& lines, Scope* outer, Scope* local);

// From now on, the Values made by a block of the outermost run (the boot
// text's, which hold a whole program's data) are not destroyed when it
// ends but before the run's next compare runs script code (its body, or
// its condition once a global was replaced), or never when the process
// ends first: the entry function then ends it without releasing them.
// Only for a run whose statements after its first block are compares.
void leave_outermost_blocks_to_exit();
// Destroys them now, as the blocks' ends would have.
void release_blocks_left_for_exit();
namespace detail {
inline bool g_blocks_left_for_exit = false;
}

Value evaluate_expression(std::string_view text, const Scope& scope, bool run_blocks);
Value evaluate_operand(std::string_view token, const Scope& scope, bool run_blocks);

Value apply_operator(const Value& left, const Value& right, std::string_view op);

Value call_value(std::string_view call_text, const Scope& scope);

// The process-wide scope of built-ins and colour constants, written over
// the outer scope of every run.
Scope& global_scope();

}  // namespace drav
