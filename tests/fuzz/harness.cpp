/*
 * Runs each fuzz input on one long-lived worker thread and gives the interpreter fresh, restricted
 * state for it. A target passes its body to run_guarded, which shares it through g_job and blocks
 * until the worker sets g_done. Inside that body, sandbox_interpreter must come before any script
 * runs, since it rebuilds the global scope and installs the statement hook that enforces the
 * budgets. The working folder is process-wide: quiet_process creates it once, and
 * check_folder_untouched inspects it after a run.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "host/interp_thread.h"
#include "host/registry.h"
#include "interp/interp.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/nesting.h"
#include "window/pending_pixels.h"

#ifndef __has_feature
// Lets the next condition parse where the compiler has no __has_feature; gcc announces the
// sanitizer through __SANITIZE_ADDRESS__ instead.
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define DRAV_FUZZ_ASAN 1
// From the sanitizer runtime (gcc ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
// Huge single allocations fail (and become the interpreter's orderly "out
// of memory") instead of ending the run; reference cycles of objects are
// deliberate and never freed.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=512:detect_leaks=0";
}
#endif

namespace fuzz {

namespace {

// ---- The worker thread -------------------------------------------------

// Never destroyed: the worker still waits on them when the process exits.
std::mutex& g_mutex = *new std::mutex;
std::condition_variable& g_wake = *new std::condition_variable;
// Borrowed from the caller of run_guarded and guarded by g_mutex. A job with g_done false is
// waiting or running; a job with g_done true is finished but not yet collected; null means idle.
const std::function<void()>* g_job = nullptr;
bool g_done = false;

// An exception leaving the worker's thread function would terminate the process, so the expected
// ones stop here. A finding aborts rather than throws, so these handlers cannot swallow it.
void run_job(const std::function<void()>& body) {
    try {
        body();
    } catch (const drav::ProcessExit&) {
    } catch (const drav::DravError&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::exception&) {
        // length_error and the like: the entry function reports them too.
    }
}

void* worker(void*) {
    std::unique_lock lock(g_mutex);
    for (;;) {
        // Testing g_done as well keeps the worker from running the same job twice, because g_job
        // stays set until run_guarded wakes and clears it.
        g_wake.wait(lock, [] { return g_job != nullptr && !g_done; });
        // The body runs with g_mutex held, so it must not call run_guarded itself: that would lock
        // the same mutex again.
        run_job(*g_job);
        g_done = true;
        g_wake.notify_all();
    }
    return nullptr;
}

void start_worker() {
    // The static initialiser runs once per process, so later calls reuse the same worker. It is
    // detached because its loop never returns and nothing joins it.
    static bool started = [] {
        pthread_t thread;
        size_t stack = 0;
        if (!drav::start_interpreter_thread(worker, nullptr, &thread, &stack)) {
            finding("cannot start the worker thread");
        }
        pthread_detach(thread);
        return true;
    }();
    (void)started;
}

// ---- The budget ----------------------------------------------------------

constexpr long kStatementBudget = 10000;
constexpr size_t kMemoryBudget = size_t{256} << 20;
long g_statements = 0;

size_t allocated_bytes() {
#ifdef DRAV_FUZZ_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Blocks that glibc maps directly are counted in hblkhd, not in uordblks, so large allocations
    // show up only in the sum.
    return info.uordblks + info.hblkhd;
#endif
}

// Statement 10000 still runs and statement 10001 raises the error. The count is not reset here, so
// each further statement fails too, until sandbox_interpreter sets it to zero.
void count_statement() {
    ++g_statements;
    if (g_statements > kStatementBudget) {
        drav::script_error("fuzzing budget: too many statements");
    }
    // Measuring the heap at every 64th statement keeps the hook cheap: at most 156 measurements
    // within the statement budget. A single statement can pass the limit before the next check.
    if (g_statements % 64 == 0 && allocated_bytes() > kMemoryBudget) {
        drav::script_error("fuzzing budget: too much memory");
    }
}

// ---- Stand-ins -----------------------------------------------------------

// Converts arguments as the real built-in would, and does nothing else.
template <int... kIndex>
void convert_texts(drav::Scope& scope, const char* name) {
    (drav::text_form(drav::required_arg(scope, kIndex, name)), ...);
}

void standin_writefile(drav::Value&, drav::Scope& scope) { convert_texts<0, 1>(scope, "_writefile"); }
void standin_writebinfile(drav::Value&, drav::Scope& scope) {
    convert_texts<0>(scope, "_writebinfile");
    drav::convert_value(drav::required_arg(scope, 1, "_writebinfile"), drav::Type::Bytes);
}
void standin_mkdir(drav::Value&, drav::Scope& scope) { convert_texts<0>(scope, "_mkdir"); }
void standin_rm(drav::Value&, drav::Scope& scope) { convert_texts<0>(scope, "_rm"); }
void standin_cd(drav::Value&, drav::Scope& scope) { convert_texts<0>(scope, "_cd"); }
// Converts the arguments from last to first, so with several unusable ones the highest index fails
// first. It then ends in an error in every case.
void standin_initwin(drav::Value&, drav::Scope& scope) {
    convert_texts<2>(scope, "__initwin");
    drav::integer_form(drav::required_arg(scope, 1, "__initwin"));
    drav::integer_form(drav::required_arg(scope, 0, "__initwin"));
    drav::script_error("__initwin: no window while fuzzing");
}

// Readers see only the (empty) working folder: a path that could lead
// outside it reads as a missing file.
bool leaves_folder(const std::string& path) {
    // Works on the text alone: "/x", "~x" and "a/../b" count as leaving, and so does "a..b", while
    // "" and "sub/x" do not.
    return (!path.empty() && (path[0] == '/' || path[0] == '~')) || path.find("..") != std::string::npos;
}

// The real function is a template argument, so each instance is a plain function that bind_native
// can store. Without arg0 nothing is replaced, and the real built-in deals with the missing
// argument.
template <drav::BuiltinFunction kReal>
void confined(drav::Value& result, drav::Scope& scope) {
    if (drav::Value* path = scope.get("arg0"); path && leaves_folder(drav::text_form(*path))) {
        scope.bind("arg0", drav::make_value(drav::Value::string("missing file")));
    }
    kReal(result, scope);
}

void bind_native(const char* name, drav::BuiltinFunction fn) {
    drav::ValueRef v = drav::make_value();
    v->type = drav::Type::CFunc;
    v->set_native_fn(fn);
    // Must happen before the reference is moved into the scope on the next line.
    drav::mark_global(*v);
    drav::global_scope().bind(name, std::move(v));
}

}  // namespace

void finding(const std::string& message) {
    std::fprintf(stderr, "fuzz finding: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

size_t max_bytes() {
    static const size_t limit = [] {
        const char* text = std::getenv("DRAV_FUZZ_MAX_BYTES");
        return text ? std::strtoull(text, nullptr, 10) : size_t{8} << 20;
    }();
    return limit;
}

void run_guarded(const std::function<void()>& body) {
    start_worker();
    std::unique_lock lock(g_mutex);
    // Both fields change under the lock, and the worker can take it only once the wait below
    // releases it.
    g_job = &body;
    g_done = false;
    g_wake.notify_all();
    g_wake.wait(lock, [] { return g_done; });
    // The body belongs to the caller, so the pointer is cleared before the lock is released and
    // the reference can expire.
    g_job = nullptr;
}

void sandbox_interpreter() {
    drav::global_scope() = drav::Scope();
    drav::register_builtins();
    bind_native("_writefile", standin_writefile);
    bind_native("_writebinfile", standin_writebinfile);
    bind_native("_mkdir", standin_mkdir);
    bind_native("_rm", standin_rm);
    bind_native("_cd", standin_cd);
    bind_native("__initwin", standin_initwin);
    bind_native("_readfile", confined<drav::builtin_readfile>);
    bind_native("_readbinfile", confined<drav::builtin_readbinfile>);
    bind_native("_listdir", confined<drav::builtin_listdir>);
    bind_native("_exists", confined<drav::builtin_exists>);
    bind_native("_isdir", confined<drav::builtin_isdir>);
    drav::window::pending_pixels().clear();
    g_statements = 0;
    drav::g_statement_hook = count_statement;
}

void quiet_process() {
    const int null_in = open("/dev/null", O_RDONLY);
    const int null_out = open("/dev/null", O_WRONLY);
    if (null_in < 0 || null_out < 0) finding("cannot open /dev/null");
    dup2(null_in, 0);
    dup2(null_out, 1);
    close(null_in);
    close(null_out);
    // Static because mkdtemp writes the final name into it and the exit handler, which captures
    // nothing, reads it later. rmdir removes only an empty folder.
    static char folder[] = "/tmp/drav-fuzz-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) finding("cannot make a working folder");
    std::atexit([] { rmdir(folder); });
}

void check_folder_untouched() {
    DIR* dir = opendir(".");
    if (!dir) finding("the working folder is gone");
    int entries = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") ++entries;
    }
    closedir(dir);
    if (entries != 0) finding("the script changed the working folder");
}

}  // namespace fuzz

// Every target starts quiet, in its own empty folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_process();
    return 0;
}
