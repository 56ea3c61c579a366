// LZ77 throughput on the shapes of input that matter: English-like text (a
// file, for example made by gen_text.py), runs of one byte, a short pattern
// with rare changes, random Base64 text and random binary data. Prints MB/s
// of input for compression and of output for expansion.
//
//   lz77_speed [TEXT_FILE]      (built with -DDRAV_BENCH=ON as build/bench/lz77_speed)
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "host/heap_policy.h"
#include "codec/lz77.h"

namespace {

std::string runs(size_t n) { return std::string(n, 'a'); }

std::string pattern_with_changes(size_t n) {
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < n) s += "abcabcabd";
    s.resize(n);
    for (size_t i = 0; i < n; i += 500 + rng() % 1000) s[i] = static_cast<char>('A' + rng() % 26);
    return s;
}

std::string random_base64_text(size_t n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(2);
    std::string s(n, '\0');
    for (char& c : s) c = alphabet[rng() % 64];
    return s;
}

std::string random_binary(size_t n) {
    std::mt19937 rng(3);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

void measure(const char* name, const std::string& input, int runs_count) {
    std::vector<drav::Lz77Triple> triples;
    std::string stream;
    const double c = bench::best_seconds(runs_count, [&] {
        stream = drav::lz77_write(drav::lz77_compress(input));
    });
    std::string back;
    const double d = bench::best_seconds(runs_count, [&] {
        back = drav::lz77_expand_stream(stream);
    });
    std::string label = std::string("compress ") + name;
    bench::report(label.c_str(), input.size(), c);
    label = std::string("expand ") + name;
    bench::report(label.c_str(), back.size(), d);
}

}  // namespace

int main(int argc, char** argv) {
    drav::set_heap_policy();
    const size_t n = 4 << 20;
    if (argc > 1) measure("text file", bench::read_file(argv[1]), 5);
    measure("runs of one byte", runs(n), 5);
    measure("pattern, rare changes", pattern_with_changes(n), 5);
    measure("random Base64 text", random_base64_text(n), 3);
    measure("random binary", random_binary(n), 3);
}
