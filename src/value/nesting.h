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
#include <cstdint>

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

// The lowest stack address the interpreter goes below only to fail in
// an orderly way (0: not known). A margin above the stack's real end is
// left for the error's own way out.
void set_stack_floor(uintptr_t floor);

namespace detail {
// Levels of runs, groups and nested list texts open now, and the limit.
inline int g_nesting = 0;
constinit inline int g_max_nesting = default_max_nesting();
inline uintptr_t g_stack_floor = 0;
[[noreturn]] void nesting_too_deep();
}  // namespace detail

// Recursion that no level counts (calls nested in the arguments of calls)
// still stops in an orderly way before the stack runs out.
inline void check_stack_room() {
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < detail::g_stack_floor) [[unlikely]] {
        detail::nesting_too_deep();
    }
}

// Counts one level of nesting (a run, a parenthesised group, a nested list
// text) for as long as it lives; too many levels end the script.
struct NestingGuard {
    NestingGuard() {
        check_stack_room();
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
