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

namespace {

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
        run_statements(lines, &boot_scope, nullptr);
        flush_output();
        return 0;
    } catch (const ProcessExit& exit) {
        flush_output();
        report_exit(exit.status);
        return exit.status;
    } catch (const DravError& error) {
        flush_output();
        report_uncaught(error);
        return 1;
    } catch (const std::bad_alloc&) {
        flush_output();
        std::fprintf(stderr, "drav: uncaught error: out of memory\n");
        return 1;
    } catch (const std::exception& error) {
        flush_output();
        report_uncaught(error);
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
    return status;
}
