// Building a large result string without paying for its pages one at a
// time: its final size is reserved (not filled), and for large sizes the
// pages are made present in one call before anything is written, as huge
// pages where a whole 2 MiB stretch lies inside the buffer. On this kind of
// machine a fresh page costs microseconds when it is first touched, which is
// more than writing it. Codecs write their output a chunk at a time into a
// small buffer that stays in the cache and append each chunk.
#pragma once

#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace drav {

// Makes the pages of [data, data + size) present and writable, the whole
// 2 MiB stretches inside it as huge pages. Only advice: contents never
// change, and nothing happens where the kernel declines (or is too old to
// know the request). Small buffers are left alone: they mostly reuse pages
// the heap already has.
inline void prefault_buffer(void* data, size_t size) {
#if defined(__linux__)
    constexpr size_t kPrefaultFrom = size_t{256} << 10;
    if (size < kPrefaultFrom) return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    // Linux 5.14 and later; older kernels answer EINVAL.
#if defined(MADV_POPULATE_WRITE)
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23;
#endif
    constexpr uintptr_t kPage = 4096;
    const uintptr_t from = begin & ~(kPage - 1);
    const uintptr_t to = (begin + size + kPage - 1) & ~(kPage - 1);
    madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
#else
    (void)data;
    (void)size;
#endif
}

inline void reserve_output(std::string& out, size_t size) {
    out.reserve(size);
    prefault_buffer(out.data(), size);
}

// Bytes of output a codec produces per chunk before appending it.
inline constexpr size_t kOutputChunk = 16 * 1024;

}  // namespace drav
