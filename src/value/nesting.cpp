#include "value/nesting.h"

#include <string>

#include "value/error.h"

namespace drav {

namespace detail {

// NestingGuard takes its level back before calling this, since its destructor won't run.
void nesting_too_deep() {
    script_error("nesting too deep: more than " + std::to_string(g_max_nesting) +
                 " blocks, calls and groups are running at once (endless recursion?)");
}

}  // namespace detail

int max_nesting() { return detail::g_max_nesting; }

// Zero or less becomes 1, so one level can still open.
void set_max_nesting(int levels) { detail::g_max_nesting = levels < 1 ? 1 : levels; }

void set_stack_floor(uintptr_t floor) { detail::g_stack_floor = floor; }

StatementHook g_statement_hook = nullptr;

}  // namespace drav
