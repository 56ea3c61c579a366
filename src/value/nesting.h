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

#ifndef __has_feature
#define __has_feature(x) 0
#endif

// The limit for the full-size interpreter stack (`kFullStack` bytes).
constexpr int default_max_nesting() {
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    // Instrumented frames are several times larger, and AddressSanitizer
    // cannot unwind an exception through more than 64 MiB of stack.
    return 10000;
#else
    return 100000;
#endif
}
inline constexpr size_t kFullStack = size_t{4} << 30;

int max_nesting();
void set_max_nesting(int levels);

namespace detail {
// Levels of runs, groups and nested list texts open now, and the limit.
inline int g_nesting = 0;
constinit inline int g_max_nesting = default_max_nesting();
[[noreturn]] void nesting_too_deep();
}  // namespace detail

// Counts one level of nesting (a run, a parenthesised group, a nested list
// text) for as long as it lives; too many levels end the script.
struct NestingGuard {
    NestingGuard() {
        if (++detail::g_nesting > detail::g_max_nesting) [[unlikely]] {
            --detail::g_nesting;
            detail::nesting_too_deep();
        }
    }
    ~NestingGuard() { --detail::g_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// A hook run before every statement (none by default). Test drivers use it
// to stop runaway scripts; it may throw to end the script.
using StatementHook = void (*)();
extern StatementHook g_statement_hook;

}  // namespace drav
