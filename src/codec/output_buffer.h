// Building a large result string without touching it first: its final size
// is reserved (not filled), and for large sizes the kernel is asked for huge
// pages, so that writing it faults in 2 MiB at a time instead of 4 KiB.
// Codecs write their output a chunk at a time into a small buffer that stays
// in the cache and append each chunk.
#pragma once

#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace drav {

inline void reserve_output(std::string& out, size_t size) {
    out.reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    if (size >= 4 * kHugePage) {
        const auto begin = reinterpret_cast<uintptr_t>(out.data());
        const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t last = (begin + size) & ~(kHugePage - 1);
        // Only advice: nothing changes if the kernel declines.
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

// Bytes of output a codec produces per chunk before appending it.
inline constexpr size_t kOutputChunk = 16 * 1024;

}  // namespace drav
