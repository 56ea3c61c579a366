// File reading through the built-ins, as a script sees it: `_readfile` and
// `_readbinfile` of one file, the path bound as "arg0" in a call scope.
// "fresh" is the call a script makes first, into memory the process has
// never touched: each one runs in a child process of its own (fork), and
// the best of the runs is shown. "reused" is the best of repeated calls in
// one process, each result dropped before the next, so that the heap's
// pages are warm. Prints MB/s of file bytes.
//
//   read_speed FILE [RUNS]   (built with -DDRAV_BENCH=ON as build/bench/read_speed)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_timing.h"
#include "builtins/builtins.h"
#include "host/heap_policy.h"
#include "value/value.h"

namespace {

double time_call(drav::BuiltinFunction builtin, drav::Scope& scope) {
    const auto start = std::chrono::steady_clock::now();
    drav::Value result;
    builtin(result, scope);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// The best of `runs` first calls, each in a child process.
double best_fresh(drav::BuiltinFunction builtin, drav::Scope& scope, int runs) {
    double best = 1e100;
    for (int r = 0; r < runs; ++r) {
        int fds[2];
        if (pipe(fds) != 0) std::exit(1);
        const pid_t child = fork();
        if (child == 0) {
            const double seconds = time_call(builtin, scope);
            if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        double seconds = 1e100;
        if (read(fds[0], &seconds, sizeof seconds) == sizeof seconds && seconds < best) best = seconds;
        close(fds[0]);
        waitpid(child, nullptr, 0);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    drav::set_heap_policy();
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_speed FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
    const size_t bytes = std::filesystem::file_size(argv[1]);
    drav::Scope scope;
    scope.bind("arg0", drav::make_value(drav::Value::string(argv[1])));
    const struct {
        const char* name;
        drav::BuiltinFunction builtin;
    } cases[] = {{"_readfile", drav::builtin_readfile}, {"_readbinfile", drav::builtin_readbinfile}};
    // The fresh calls first: a child writing to pages its parent has
    // touched would copy them.
    for (const auto& c : cases) {
        const std::string fresh = std::string(c.name) + ", fresh";
        bench::report(fresh.c_str(), bytes, best_fresh(c.builtin, scope, runs));
    }
    for (const auto& c : cases) {
        const std::string reused = std::string(c.name) + ", reused";
        bench::report(reused.c_str(), bytes, bench::best_seconds(runs, [&] { time_call(c.builtin, scope); }));
    }
}
