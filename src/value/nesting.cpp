#include "value/nesting.h"

#include <string>

#include "value/error.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace drav {

int default_max_nesting() {
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    // Instrumented frames are several times larger, and AddressSanitizer
    // cannot unwind an exception through more than 64 MiB of stack.
    return 10000;
#else
    return 100000;
#endif
}

namespace {
int g_max_nesting = default_max_nesting();
// Levels of runs, groups and nested list texts open now.
int g_nesting = 0;
}  // namespace

NestingGuard::NestingGuard() {
    if (++g_nesting > g_max_nesting) {
        --g_nesting;
        script_error("nesting too deep: more than " + std::to_string(g_max_nesting) +
                     " blocks, calls and groups are running at once (endless recursion?)");
    }
}

NestingGuard::~NestingGuard() { --g_nesting; }

int max_nesting() { return g_max_nesting; }

void set_max_nesting(int levels) { g_max_nesting = levels < 1 ? 1 : levels; }

StatementHook g_statement_hook = nullptr;

}  // namespace drav
