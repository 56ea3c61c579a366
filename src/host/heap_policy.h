// How the interpreter asks the C library to manage its heap. Set once at
// start, before anything is allocated; benchmark drivers set it as well, so
// that they measure what the interpreter does.
#pragma once

#include <malloc.h>

namespace drav {

inline void set_heap_policy() {
    // One malloc arena for the one interpreter thread, grown in large steps:
    // deep recursion allocates scopes quickly.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 64 << 20);
    // Large strings (codec results of many megabytes) are made and dropped
    // again and again. Kept in the heap rather than in mappings of their
    // own, the next one reuses warm pages instead of faulting in fresh ones;
    // up to 512 MiB of free memory at the top of the heap is kept for that.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

}  // namespace drav
