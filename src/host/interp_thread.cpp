#include "host/interp_thread.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>

#include "builtins/interrupt.h"
#include "value/nesting.h"

namespace drav {

namespace {

constexpr size_t kSmallestStack = size_t{8} << 20;

// The largest stack worth trying: the full one, or a quarter of a limited
// address space so that the heap keeps the rest.
size_t first_stack_to_try() {
    size_t size = kFullStack;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        while (size > kSmallestStack && size > limit.rlim_cur / 4) size /= 2;
    }
    return size;
}

// The nesting limit in proportion to the stack. It must be in place before
// the interpreter runs.
void limit_nesting_for(size_t stack) {
    const int levels = static_cast<int>(
        std::max<long long>(1, static_cast<long long>(default_max_nesting()) * (stack >> 20) /
                                   static_cast<long long>(kFullStack >> 20)));
    set_max_nesting(levels);
}

// What the interpreter's stack keeps free for an orderly end: deeper
// recursion fails as nesting too deep (value/nesting.h).
size_t stack_margin(size_t stack) { return stack / 8; }

// The body of the interpreter's thread, entered through start_thread so
// that the floor of its stack is known: one such thread at a time.
struct ThreadStart {
    void* (*body)(void*);
    void* arg;
    size_t stack;
};
ThreadStart g_thread_start;

void* start_thread(void*) {
    const ThreadStart start = g_thread_start;
    const auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    set_stack_floor(top - start.stack + stack_margin(start.stack));
    void* result = start.body(start.arg);
    set_stack_floor(0);
    return result;
}

bool start_with_stack(void* (*body)(void*), void* arg, pthread_t* thread, size_t stack) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    g_thread_start = ThreadStart{body, arg, stack};
    const bool started = pthread_attr_setstacksize(&attributes, stack) == 0 &&
                         pthread_create(thread, &attributes, start_thread, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

#if !defined(__SANITIZE_ADDRESS__)
// Reserves address space for a stack; its pages are only taken when used.
// The lowest page stays inaccessible, so overrunning the stack faults
// instead of writing over whatever lies below it.
void* map_stack(size_t size) {
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) mprotect(base, static_cast<size_t>(page), PROT_NONE);
    return base;
}

struct StackRun {
    void* (*body)(void*);
    void* arg;
    ucontext_t caller;
    ucontext_t callee;
};
StackRun g_stack_run;

// Entered on the new stack; returning resumes the caller (uc_link).
void enter_stack_run() { g_stack_run.body(g_stack_run.arg); }

bool run_switched(void* (*body)(void*), void* arg, void* stack, size_t size) {
    StackRun& run = g_stack_run;
    run.body = body;
    run.arg = arg;
    if (getcontext(&run.callee) != 0) return false;
    run.callee.uc_stack.ss_sp = stack;
    run.callee.uc_stack.ss_size = size;
    set_stack_floor(reinterpret_cast<uintptr_t>(stack) + stack_margin(size));
    run.callee.uc_link = &run.caller;
    makecontext(&run.callee, enter_stack_run, 0);
    const bool ran = swapcontext(&run.caller, &run.callee) == 0;
    set_stack_floor(0);
    return ran;
}
#endif

}  // namespace

bool start_interpreter_thread(void* (*body)(void*), void* arg, pthread_t* thread, size_t* stack) {
    for (size_t size = first_stack_to_try(); size >= kSmallestStack; size /= 2) {
        limit_nesting_for(size);
        pthread_t t;
        if (start_with_stack(body, arg, &t, size)) {
            *thread = t;
            *stack = size;
            return true;
        }
    }
    set_max_nesting(default_max_nesting());
    return false;
}

bool run_on_interpreter_thread(void* (*body)(void*), void* arg) {
    pthread_t thread;
    size_t stack = 0;
    if (!start_interpreter_thread(body, arg, &thread, &stack)) return false;
    // Ctrl-C is taken by the interpreter's thread.
    ignore_interrupts_in_this_thread();
    pthread_join(thread, nullptr);
    return true;
}

bool run_on_interpreter_stack(void* (*body)(void*), void* arg) {
#if defined(__SANITIZE_ADDRESS__)
    return run_on_interpreter_thread(body, arg);
#else
    for (size_t size = first_stack_to_try(); size >= kSmallestStack; size /= 2) {
        void* stack = map_stack(size);
        if (!stack) continue;
        limit_nesting_for(size);
        // The stack stays mapped: the process ends soon after the body.
        if (run_switched(body, arg, stack, size)) return true;
        munmap(stack, size);
    }
    set_max_nesting(default_max_nesting());
    return false;
#endif
}

}  // namespace drav
