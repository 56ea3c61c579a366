// The LZ77 search written the slow, obvious way, for the tests to hold the
// compressor against: every candidate of the window, ascending, each
// compared byte by byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/lz77.h"

namespace {

inline std::vector<drav::Lz77Triple> reference_compress(const std::string& in) {
    const int n = static_cast<int>(in.size());
    std::vector<drav::Lz77Triple> ts;
    int p = 0;
    while (p < n) {
        int best_length = 0, best_offset = 0;
        for (int i = std::max(0, p - 4096); i < p; ++i) {
            int m = 0;
            while (p + m < n && m < 18 && in[i + m] == in[p + m]) ++m;
            if (m > best_length) best_length = m, best_offset = p - i;
        }
        if (best_length > 0) {
            const uint8_t next = p + best_length < n ? in[p + best_length] : 0;
            ts.push_back({best_offset, best_length, next});
            p += best_length + 1;
        } else {
            ts.push_back({0, 0, static_cast<uint8_t>(in[p])});
            ++p;
        }
    }
    return ts;
}

}  // namespace
