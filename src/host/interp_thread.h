// The interpreter's thread.
//
// The interpreter runs nested blocks and calls by recursion, so it runs on
// a thread of its own with a large stack. Where the address space is
// limited (containers, shared hosts, `ulimit -v`) the full stack cannot be
// reserved; then a smaller one is taken and the nesting limit is lowered in
// proportion, so the interpreter always starts and deep recursion is still
// an orderly error.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace drav {

// Runs `body(arg)` on a new thread with the largest stack it can get and
// waits for it. Returns false only when no thread could be started at all.
bool run_on_interpreter_thread(void* (*body)(void*), void* arg);

// Starts such a thread without waiting; `stack` receives its size.
bool start_interpreter_thread(void* (*body)(void*), void* arg, pthread_t* thread, size_t* stack);

}  // namespace drav
