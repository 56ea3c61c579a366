// Ctrl-C for the console: once the resident REPL runs typed lines at a
// terminal, an interrupt key stops the running line at the next statement
// boundary (or discards the line being typed) instead of ending the process.
//
// The signal handler only sets a flag; the statement loop looks at it
// before each statement and calls take_interrupt(), which throws
// Interrupted while a typed line runs and forgets the request otherwise.
#pragma once

#include <csignal>

#include "value/error.h"

namespace drav {

// Unwinds a typed line to the console, which reports "interrupted". Should
// it ever reach the entry function, it ends the process like a shell would.
struct Interrupted : ProcessExit {
    Interrupted() : ProcessExit{130} {}
};

extern volatile std::sig_atomic_t g_interrupt_requested;

// Installs the handler (once).
void catch_interrupts();
bool interrupts_caught();

// Blocks Ctrl-C in the calling thread, so that it reaches the thread the
// interpreter runs on (whose reads it must interrupt).
void ignore_interrupts_in_this_thread();

// Called when g_interrupt_requested is set.
void take_interrupt();

// Counts the typed lines running (nested REPL steps included) for as long
// as it lives.
class TypedLineRunning {
public:
    TypedLineRunning();
    ~TypedLineRunning();
    TypedLineRunning(const TypedLineRunning&) = delete;
    TypedLineRunning& operator=(const TypedLineRunning&) = delete;
};
bool typed_line_running();

}  // namespace drav
