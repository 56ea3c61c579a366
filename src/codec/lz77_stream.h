// Writing an LZ77 stream as triples come: each triple's 9 bytes go into a
// chunk that stays in the cache, whole chunks are appended to the stream,
// and the triple count in front is filled in at the end.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/lz77.h"
#include "codec/output_buffer.h"

namespace drav {

class Lz77StreamWriter {
public:
    // `expected` triples are made room for; more are fine.
    explicit Lz77StreamWriter(size_t expected) {
        reserve_output(out_, kCountBytes + kTripleBytes * expected);
        out_.append(kCountBytes, '\0');
    }

    void add(const Lz77Triple& t) {
        if (used_ + kTripleBytes > sizeof chunk_) flush();
        char* at = chunk_ + used_;
        put_le32(at, static_cast<uint32_t>(t.offset));
        put_le32(at + 4, static_cast<uint32_t>(t.length));
        at[8] = static_cast<char>(t.next);
        used_ += kTripleBytes;
        ++count_;
    }

    std::string finish() {
        flush();
        for (size_t k = 0; k < kCountBytes; ++k) out_[k] = static_cast<char>((count_ >> (8 * k)) & 0xFF);
        return std::move(out_);
    }

private:
    static constexpr size_t kCountBytes = 8;
    static constexpr size_t kTripleBytes = 9;

    static void put_le32(char* at, uint32_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &v, 4);
        } else {
            for (int b = 0; b < 4; ++b) at[b] = static_cast<char>((v >> (8 * b)) & 0xFF);
        }
    }

    void flush() {
        out_.append(chunk_, used_);
        used_ = 0;
    }

    std::string out_;
    uint64_t count_ = 0;
    size_t used_ = 0;
    char chunk_[kOutputChunk / kTripleBytes * kTripleBytes];
};

}  // namespace drav
