// The interpreter's stack.
//
// The interpreter runs nested blocks and calls by recursion, so it runs on
// a large stack of its own. Where the address space is limited (containers,
// shared hosts, `ulimit -v`) the full stack cannot be reserved; then a
// smaller one is taken and the nesting limit is lowered in proportion, so
// the interpreter always starts and deep recursion is still an orderly
// error.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace drav {

// Runs `body(arg)` on the largest stack it can get and returns when it
// returns. The calling thread switches to that stack itself: starting a
// thread costs more than a short script. (Builds with AddressSanitizer,
// which must know every stack a thread runs on, start a thread instead and
// leave Ctrl-C to it.) `body` must not let an exception escape. Returns
// false only when no stack could be had at all.
bool run_on_interpreter_stack(void* (*body)(void*), void* arg);

// Runs `body(arg)` on a new thread with the largest stack it can get and
// waits for it. Returns false only when no thread could be started at all.
bool run_on_interpreter_thread(void* (*body)(void*), void* arg);

// Starts such a thread without waiting; `stack` receives its size.
bool start_interpreter_thread(void* (*body)(void*), void* arg, pthread_t* thread, size_t* stack);

}  // namespace drav
