// Ctrl-C at a terminal, once a line has been read there (or a key with
// getchar): it always answers.
//
// - While the console's prompt is being edited, it discards the line typed.
// - While a line typed at the console runs (or waits in input or getchar),
//   it stops that line ("interrupted") and the console goes on.
// - Anywhere else (a script, or the console's own script between typed
//   lines, say one that can no longer read because `input` was replaced) it
//   ends the process: standard output flushed, `drav: interrupted` on
//   standard error, status 130.
// - A second Ctrl-C before the prompt is back, while the first is still
//   unanswered or within two seconds of it, ends the process too. When the interpreter does not get
//   to it (a long native call), a watcher thread ends the process a moment
//   later all the same.
//
// The signal handler only sets a flag (and wakes the watcher); the
// statement loop looks at it when a run starts, the reads at a terminal
// when they are interrupted, and both call take_interrupt().
#pragma once

#include <csignal>

#include "value/error.h"

namespace drav {

// Unwinds a typed line to the console, which reports "interrupted". When
// it reaches the entry function it ends the process with status 130.
struct Interrupted : ProcessExit {
    Interrupted() : ProcessExit{130} {}
};

// 0: nothing; 1: Ctrl-C to answer; 2: Ctrl-C that ends the process.
extern volatile std::sig_atomic_t g_interrupt_requested;

// Installs the handler (once).
void catch_interrupts();
bool interrupts_caught();

// Blocks Ctrl-C in the calling thread, so that it reaches the thread the
// interpreter runs on (whose reads it must interrupt).
void ignore_interrupts_in_this_thread();

// Called when g_interrupt_requested is set: forgets the request and throws
// Interrupted, or ProcessExit{130} when the process is to end whatever runs.
[[noreturn]] void take_interrupt();

// Marks the console's prompt (and its continuation lines) being edited, for
// as long as it lives: Ctrl-C there only discards the line.
class EditingPrompt {
public:
    EditingPrompt();
    ~EditingPrompt();
    EditingPrompt(const EditingPrompt&) = delete;
    EditingPrompt& operator=(const EditingPrompt&) = delete;
};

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
