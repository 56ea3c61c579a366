// Base64 throughput through the built-ins, as a script sees it: the
// argument is a 64 MiB string Value bound as "arg0" in a call scope, and
// each call's result is dropped before the next call, as a script that
// reassigns a variable does. Prints MB/s of input for both directions.
//
//   base64_speed [MIB]      (built with -DDRAV_BENCH=ON as build/bench/base64_speed)
#include <cstdlib>
#include <random>
#include <string>

#include "bench_timing.h"
#include "host/heap_policy.h"
#include "builtins/builtins.h"
#include "value/value.h"

namespace {

// Calls `builtin` with `input` as its argument; the best of `runs` calls.
double time_builtin(drav::BuiltinFunction builtin, const std::string& input, int runs,
                    std::string* output) {
    drav::Scope scope;
    scope.bind("arg0", drav::make_value(drav::Value::string(input)));
    return bench::best_seconds(runs, [&] {
        drav::Value result;
        builtin(result, scope);
        if (output != nullptr && output->empty()) *output = result.text();
    });
}

}  // namespace

int main(int argc, char** argv) {
    drav::set_heap_policy();
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    std::string data(mib << 20, '\0');
    std::mt19937_64 rng(9);
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
        const uint64_t r = rng();
        data.replace(i, 8, reinterpret_cast<const char*>(&r), 8);
    }
    std::string encoded;
    const double e = time_builtin(drav::builtin_base64encode, data, 7, &encoded);
    bench::report("_base64encode (input bytes)", data.size(), e);
    const double d = time_builtin(drav::builtin_base64decode, encoded, 7, nullptr);
    bench::report("_base64decode (input characters)", encoded.size(), d);
}
