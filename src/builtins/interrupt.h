// Ctrl-C at a terminal, once a line has been read there: it stops a line
// typed at the console when its next body or call starts (or discards the
// line being typed) instead of ending the process; in a script it ends the
// process in an orderly way.
//
// The signal handler only sets a flag; the statement loop looks at it when
// a run starts and calls take_interrupt(), which throws Interrupted while a
// typed line runs or when no console runs, and forgets the request between
// typed lines.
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

// Writes the message on standard error on a line of its own.
void report_interrupt(const char* message);

}  // namespace drav
