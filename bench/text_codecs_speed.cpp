// List text and byte text throughput through the built-ins, at two sizes
// each, so that a cost growing faster than the input shows as falling MB/s.
// Prints MB/s of text (the encoded form) for both directions.
//
//   text_codecs_speed      (built with -DDRAV_BENCH=ON as build/bench/text_codecs_speed)
#include <random>
#include <string>

#include "bench_timing.h"
#include "host/heap_policy.h"
#include "builtins/builtins.h"
#include "value/value.h"

namespace {

// Binds the argument in a fresh scope for each call, so no binding carries over from one run to
// the next. The result is handed back by value, and a caller that ignores it destroys it within
// its own timed lambda.
drav::Value call(drav::BuiltinFunction builtin, const drav::ValueRef& arg) {
    drav::Scope scope;
    scope.bind("arg0", arg);
    drav::Value result;
    builtin(result, scope);
    return result;
}

// A list of n elements: integers, floats, short strings and small lists.
drav::ValueRef sample_list(size_t n) {
    // The fixed seed makes every run build the same list, and a longer list starts with the same
    // elements as a shorter one.
    std::mt19937 rng(5);
    drav::ValueRef list = drav::make_value();
    list->type = drav::Type::List;
    for (size_t i = 0; i < n; ++i) {
        switch (i % 4) {
            case 0: list->items_mut().push_back(drav::make_value(drav::Value::integer(rng() % 100000))); break;
            // Dividing by 8 gives multiples of 0.125, from 0 to 124.875, which binary floating
            // point holds exactly.
            case 1: list->items_mut().push_back(drav::make_value(drav::Value::floating(rng() % 1000 / 8.0L))); break;
            case 2: list->items_mut().push_back(drav::make_value(drav::Value::string("word " + std::to_string(rng() % 999)))); break;
            // Every fourth element is a nested list; i = 3 gives "x" followed by 3.
            default: {
                drav::ValueRef inner = drav::make_value();
                inner->type = drav::Type::List;
                inner->items_mut().push_back(drav::make_value(drav::Value::string("x")));
                inner->items_mut().push_back(drav::make_value(drav::Value::integer(static_cast<int64_t>(i))));
                list->items_mut().push_back(inner);
            }
        }
    }
    return list;
}

void measure_list(size_t n) {
    const drav::ValueRef list = sample_list(n);
    std::string text;
    const double e = bench::best_seconds(3, [&] { text = call(drav::builtin_encodelist, list).text(); });
    // The text left by the last encoding run becomes the decoder's input, so encoding has to be
    // measured first.
    const drav::ValueRef arg = drav::make_value(drav::Value::string(text));
    const double d = bench::best_seconds(3, [&] { call(drav::builtin_decodelist, arg); });
    std::string label = "encodelist, " + std::to_string(n) + " elements";
    bench::report(label.c_str(), text.size(), e);
    label = "decodelist, " + std::to_string(n) + " elements";
    bench::report(label.c_str(), text.size(), d);
}

// Works like measure_list, with random bytes as input; filling the buffer stays outside the timed
// part.
void measure_bytes(size_t n) {
    std::mt19937 rng(6);
    const drav::ValueRef bytes = drav::make_value();
    bytes->type = drav::Type::Bytes;
    bytes->bytes_mut().resize(n);
    // The cast keeps the low 8 bits of each random number.
    for (auto& b : bytes->bytes_mut()) b = static_cast<uint8_t>(rng());
    std::string text;
    const double e = bench::best_seconds(3, [&] { text = call(drav::builtin_encodebytes, bytes).text(); });
    const drav::ValueRef arg = drav::make_value(drav::Value::string(text));
    const double d = bench::best_seconds(3, [&] { call(drav::builtin_decodebytes, arg); });
    std::string label = "encodebytes, " + std::to_string(n) + " bytes";
    bench::report(label.c_str(), text.size(), e);
    label = "decodebytes, " + std::to_string(n) + " bytes";
    bench::report(label.c_str(), text.size(), d);
}

}  // namespace

int main() {
    drav::set_heap_policy();
    // The second size is four times the first: linear work takes four times as long at equal MB/s,
    // while quadratic work takes sixteen times as long at a quarter of the MB/s.
    measure_list(100000);
    measure_list(400000);
    measure_bytes(4 << 20);
    measure_bytes(16 << 20);
}
