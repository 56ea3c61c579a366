// The entry function of drav.
//
// It takes no options (arguments are ignored), fills the global scope with
// the built-ins and runs the boot text on the interpreter's stack (see
// host/interp_thread.h).
//
// Every uncaught error of a script unwinds to here: standard output is
// flushed, the error's kind and message go to standard error, followed by
// where it struck, and the process ends with status 1. The splitter's error
// and the end of input end it with their own status. Standard output that
// could not be written is named on standard error at the very end and ends
// the process with status 1 (or the failure status it had already).
//
// Once standard output is finished, the process ends at once: the Values
// a program leaves behind (its top-level blocks', left for the end, and
// the global scope) are given back with the whole address space instead of
// one by one. Files are written and closed by their own statements, so
// nothing is lost. Builds with AddressSanitizer release everything, so
// that it can tell a leak from data left for the end, and end through
// exit; a build that records a profile writes it before it ends.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "builtins/console_io.h"
#include "host/boot.h"
#include "host/console_snapshot.h"
#include "host/first_start.h"
#include "host/heap_policy.h"
#include "host/interp_thread.h"
#include "host/registry.h"
#include "interp/error_context.h"
#include "interp/interp.h"
#include "interp/library_forms.h"
#include "split/splitter.h"
#include "value/error.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif

// Writes the counters of a build that records a profile (it is there only
// when the profiling runtime is linked in); the process then ends without
// the exit that would otherwise write them. Every build runs the same code
// here, so the build that uses the profile matches the one that wrote it.
extern "C" void __gcov_dump(void) __attribute__((weak));

namespace {

#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool kReleaseAtExit = true;
#else
constexpr bool kReleaseAtExit = false;
#endif

// Under the sanitizer, the Values left for the end go before the checks
// of the heap at exit.
void release_left_values() {
    if (kReleaseAtExit) drav::release_blocks_left_for_exit();
}

int run_interpreter() {
    using namespace drav;
    try {
        register_builtins();
        register_console_native_forms();
#ifndef DRAV_LIBRARY_AS_WRITTEN
        register_library_forms();
#endif
        write_library_on_first_start();
        std::string boot = boot_text();
        StatementList lines = split_statements(boot, 0);
        Scope boot_scope;
        // The split lines hold their own text; the boot text itself goes to
        // __REPL__ without a copy.
        boot_scope.bind("__REPL__", make_value(Value::string(std::move(boot))));
        leave_outermost_blocks_to_exit();
        run_statements(lines, &boot_scope, nullptr);
        flush_output();
        release_left_values();
        return 0;
    } catch (const ProcessExit& exit) {
        flush_output();
        report_exit(exit.status);
        release_left_values();
        return exit.status;
    } catch (const DravError& error) {
        flush_output();
        report_uncaught(error);
        release_left_values();
        return 1;
    } catch (const std::bad_alloc&) {
        flush_output();
        std::fprintf(stderr, "drav: uncaught error: out of memory\n");
        release_left_values();
        return 1;
    } catch (const std::exception& error) {
        flush_output();
        report_uncaught(error);
        release_left_values();
        return 1;
    }
}

// A standard stream that was closed when drav started gets /dev/null opened
// the wrong way round in its place: reading or writing it still fails as on
// a closed descriptor, but no file drav opens can take its number (output
// meant for the terminal would otherwise be written into a user's file).
void hold_closed_standard_streams() {
    static const int kFlags[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = open("/dev/null", kFlags[fd]);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

void* interpreter_body(void* status) {
    *static_cast<int*>(status) = run_interpreter();
    return nullptr;
}

}  // namespace

int main() {
    hold_closed_standard_streams();
    drav::set_heap_policy();
    int status = 1;
    if (!drav::run_on_interpreter_stack(interpreter_body, &status)) {
        std::fprintf(stderr, "drav: cannot start the interpreter\n");
        status = 1;
    }
    if (!drav::finish_output() && status == 0) status = 1;
    if (kReleaseAtExit) return status;
    std::fflush(nullptr);
    if (__gcov_dump) __gcov_dump();
    _exit(status);
}
