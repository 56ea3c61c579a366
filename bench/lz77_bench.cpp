// LZ77 speed on 64 KiB of mixed data: text-like phrases, random bytes and
// long runs, in blocks, so the window holds a bit of everything.
//
// Build against the codec sources, for example:
//   g++ -std=c++20 -O2 -Isrc bench/lz77_bench.cpp src/codec/lz77.cpp
//       -lbenchmark -lbenchmark_main -pthread -o /tmp/lz77_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "codec/lz77.h"

namespace {

std::string mixed_data(size_t size) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 2);
    const char* words[] = {"print ", "value ", "(x + 1) ", "list ", "return ", "\n"};
    std::string s;
    while (s.size() < size) {
        switch (kind(rng)) {
            case 0:
                for (int k = 0; k < 200; ++k) s += words[byte(rng) % 6];
                break;
            case 1:
                for (int k = 0; k < 512; ++k) s.push_back(static_cast<char>(byte(rng)));
                break;
            default:
                s.append(static_cast<size_t>(64 + byte(rng)), static_cast<char>(byte(rng)));
                break;
        }
    }
    s.resize(size);
    return s;
}

const std::string& input() {
    static const std::string data = mixed_data(64 * 1024);
    return data;
}

void BM_Lz77Compress(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(drav::lz77_write(drav::lz77_compress(input())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().size()));
}
BENCHMARK(BM_Lz77Compress)->Unit(benchmark::kMillisecond);

void BM_Lz77Decompress(benchmark::State& state) {
    const std::string stream = drav::lz77_write(drav::lz77_compress(input()));
    for (auto _ : state) benchmark::DoNotOptimize(drav::lz77_expand(drav::lz77_read(stream)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().size()));
}
BENCHMARK(BM_Lz77Decompress)->Unit(benchmark::kMicrosecond);

}  // namespace
