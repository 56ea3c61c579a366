// The entry function of drav.
//
// It takes no options (arguments are ignored), fills the global scope with
// the built-ins and runs the boot text. The interpreter runs nested blocks
// and calls by recursion, so it runs on a thread of its own with a large
// stack; the nesting limit of the executor keeps it inside that stack.
//
// Every uncaught error of a script unwinds to here: standard output is
// flushed, the error's kind and message go to standard error, followed by
// where it struck, and the process ends with status 1. The splitter's error
// and the end of input end it with their own status.

#include <pthread.h>

#include <cstdio>
#include <new>

#include "builtins/interrupt.h"
#include "host/boot.h"
#include "host/heap_policy.h"
#include "host/registry.h"
#include "interp/error_context.h"
#include "interp/interp.h"
#include "split/splitter.h"
#include "value/error.h"

namespace {

constexpr size_t kInterpreterStack = size_t{4} << 30;

int run_interpreter() {
    using namespace drav;
    try {
        register_builtins();
        const std::string boot = boot_text();
        StatementList lines = split_statements(boot, 0);
        Scope boot_scope;
        boot_scope.bind("__REPL__", make_value(Value::string(boot)));
        run_statements(lines, &boot_scope, nullptr);
        std::fflush(stdout);
        return 0;
    } catch (const ProcessExit& exit) {
        std::fflush(stdout);
        report_exit(exit.status);
        return exit.status;
    } catch (const DravError& error) {
        std::fflush(stdout);
        report_uncaught(error);
        return 1;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "drav: uncaught error: out of memory\n");
        return 1;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        report_uncaught(error);
        return 1;
    }
}

void* interpreter_thread(void* status) {
    *static_cast<int*>(status) = run_interpreter();
    return nullptr;
}

}  // namespace

int main() {
    drav::set_heap_policy();
    int status = 1;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kInterpreterStack);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, interpreter_thread, &status) != 0) {
        std::fprintf(stderr, "drav: cannot start the interpreter thread\n");
        status = 1;
    } else {
        drav::ignore_interrupts_in_this_thread();
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
    std::fflush(stdout);
    return status;
}
