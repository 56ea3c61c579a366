// How deep the interpreter may recurse.
//
// Runs, parenthesised groups, nested list texts and the text forms of
// nested lists recurse on the one interpreter thread. Each counts against
// one limit, sized for that thread's stack; going deeper (runaway recursion
// in a script, a list that contains itself) is an orderly error instead of
// a crash. The entry function lowers the limit when it could only get a
// smaller stack.
#pragma once

#include <cstddef>

namespace drav {

// The limit for the full-size interpreter stack (`kFullStack` bytes).
int default_max_nesting();
inline constexpr size_t kFullStack = size_t{4} << 30;

int max_nesting();
void set_max_nesting(int levels);

// Counts one level of nesting (a run, a parenthesised group, a nested list
// text) for as long as it lives; too many levels end the script.
struct NestingGuard {
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// A hook run before every statement (none by default). Test drivers use it
// to stop runaway scripts; it may throw to end the script.
using StatementHook = void (*)();
extern StatementHook g_statement_hook;

}  // namespace drav
