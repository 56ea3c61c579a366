// Timing helpers of the codec benchmark drivers: best-of-N wall time of a
// piece of work and its throughput in MB/s (10^6 bytes per second).
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

// Best time in seconds of `runs` calls of `work`.
template <typename Work>
double best_seconds(int runs, Work&& work) {
    double best = 1e100;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

inline void report(const char* what, size_t bytes, double seconds) {
    std::printf("%-40s %10zu bytes %9.3f ms %9.1f MB/s\n", what, bytes, seconds * 1e3,
                static_cast<double>(bytes) / seconds / 1e6);
}

inline std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace bench
