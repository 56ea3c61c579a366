// What every fuzz target shares.
//
// Inputs run one at a time on one long-lived worker thread with the
// interpreter's large stack (and its nesting limit). Orderly ends of the
// interpreter (its errors, the splitter's status 51, the end of standard
// input, running out of memory) are expected outcomes, not findings; a
// failed oracle check is a finding and aborts with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fuzz {

// Runs `body` on the worker thread and waits for it. Orderly ends thrown by
// the interpreter are caught there.
void run_guarded(const std::function<void()>& body);

// Reports a broken invariant: prints the message and aborts.
[[noreturn]] void finding(const std::string& message);

// An upper bound on what one input may make a decoder allocate, from the
// environment variable DRAV_FUZZ_MAX_BYTES (default 8 MiB). Inputs that
// ask for more are skipped: a single lying size field would otherwise turn
// every run into a multi-gigabyte timeout.
size_t max_bytes();

// Prepares the interpreter for the input: a fresh global scope in which the
// built-ins that write, delete, change directory or open a window are
// harmless stand-ins, the readers treat paths leading outside the working
// folder as missing, and a budget of statements and memory after which the
// script ends in an orderly way. Done once per input by every target that
// evaluates text.
void sandbox_interpreter();

// Called once at start: sends standard output to /dev/null, reads standard
// input from /dev/null and moves into a fresh, empty working folder.
void quiet_process();

// Aborts when the working folder is no longer empty.
void check_folder_untouched();

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
