#include "host/interp_thread.h"

#include <sys/resource.h>

#include <algorithm>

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

bool start_with_stack(void* (*body)(void*), void* arg, pthread_t* thread, size_t stack) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool started = pthread_attr_setstacksize(&attributes, stack) == 0 &&
                         pthread_create(thread, &attributes, body, arg) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

bool start_interpreter_thread(void* (*body)(void*), void* arg, pthread_t* thread, size_t* stack) {
    for (size_t size = first_stack_to_try(); size >= kSmallestStack; size /= 2) {
        // The limit must be in place before the thread runs.
        const int levels = static_cast<int>(
            std::max<long long>(1, static_cast<long long>(default_max_nesting()) * (size >> 20) /
                                       static_cast<long long>(kFullStack >> 20)));
        set_max_nesting(levels);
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
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace drav
