// LZ77 compressor, stream writer, stream reader and expander.
//
// The compressor's triples are those of a plain exhaustive search over the
// window. Two shortcuts keep it fast without changing a single triple:
// candidates whose first byte differs from the current byte are skipped with
// memchr (their match length is 0 and can never win), and the search stops
// once a match of the greatest possible length is found (a later candidate
// wins only with a strictly longer match, which cannot exist).
//
// The reader and the expander trust nothing in the stream: every size is
// checked before it is used to read, allocate or copy.
#include "codec/lz77.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "value/error.h"

namespace drav {
namespace {

constexpr size_t kWindow = 4096;
constexpr size_t kMaxMatch = 18;
constexpr size_t kCountBytes = 8;
constexpr size_t kTripleBytes = 9;
// The largest expansion we allocate; positions are signed 32-bit.
constexpr uint64_t kMaxExpanded = std::numeric_limits<int32_t>::max();

[[noreturn]] void invalid_stream(const std::string& what) {
    throw DravError(kRuntimeError, "invalid LZ77 stream: " + what);
}

// Length of the common prefix of the input at i and at p, at most `limit`.
// The copy may overlap p; both positions stay inside the input since
// i < p and p + limit <= n.
size_t match_length(const unsigned char* data, size_t i, size_t p, size_t limit) {
    size_t m = 0;
    while (m < limit && data[i + m] == data[p + m]) ++m;
    return m;
}

void put_le(std::string& out, uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

uint64_t get_le(std::string_view in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int k = 0; k < bytes; ++k)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + k])) << (8 * k);
    return value;
}

}  // namespace

std::vector<Lz77Triple> lz77_compress(std::string_view input) {
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    const size_t n = input.size();
    std::vector<Lz77Triple> triples;
    size_t p = 0;
    while (p < n) {
        const size_t start = p > kWindow ? p - kWindow : 0;
        const size_t limit = std::min(kMaxMatch, n - p);
        size_t best_length = 0;
        size_t best_offset = 0;
        // Ascending candidates, so among equal lengths the farthest back stays.
        size_t i = start;
        while (i < p && best_length < limit) {
            const void* hit = std::memchr(data + i, data[p], p - i);
            if (hit == nullptr) break;
            i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - data);
            const size_t m = match_length(data, i, p, limit);
            if (m > best_length) {
                best_length = m;
                best_offset = p - i;
            }
            ++i;
        }
        if (best_length > 0) {
            const size_t after = p + best_length;
            // A match that reaches the end still carries a next byte: zero.
            const uint8_t next = after < n ? data[after] : 0;
            triples.push_back({static_cast<int32_t>(best_offset),
                               static_cast<int32_t>(best_length), next});
            p = after + 1;
        } else {
            triples.push_back({0, 0, data[p]});
            ++p;
        }
    }
    return triples;
}

std::string lz77_write(const std::vector<Lz77Triple>& triples) {
    std::string out;
    out.reserve(kCountBytes + kTripleBytes * triples.size());
    put_le(out, triples.size(), 8);
    for (const Lz77Triple& t : triples) {
        put_le(out, static_cast<uint32_t>(t.offset), 4);
        put_le(out, static_cast<uint32_t>(t.length), 4);
        out.push_back(static_cast<char>(t.next));
    }
    return out;
}

std::vector<Lz77Triple> lz77_read(std::string_view stream) {
    if (stream.size() < kCountBytes) invalid_stream("shorter than its 8-byte triple count");
    const uint64_t count = get_le(stream, 0, 8);
    // Division instead of multiplication, so a huge count cannot overflow.
    if (count > (stream.size() - kCountBytes) / kTripleBytes)
        invalid_stream("count of " + std::to_string(count) + " triples needs more than the " +
                       std::to_string(stream.size()) + " bytes of the stream");
    std::vector<Lz77Triple> triples;
    triples.reserve(static_cast<size_t>(count));
    for (size_t k = 0, at = kCountBytes; k < count; ++k, at += kTripleBytes) {
        triples.push_back({static_cast<int32_t>(static_cast<uint32_t>(get_le(stream, at, 4))),
                           static_cast<int32_t>(static_cast<uint32_t>(get_le(stream, at + 4, 4))),
                           static_cast<uint8_t>(stream[at + 8])});
    }
    return triples;
}

std::string lz77_expand(const std::vector<Lz77Triple>& triples) {
    // First the final size, checked before anything is allocated.
    uint64_t total = 0;
    for (const Lz77Triple& t : triples) {
        if (t.length < 0) invalid_stream("negative copy length " + std::to_string(t.length));
        total += static_cast<uint64_t>(t.length) + 1;
        if (total > kMaxExpanded)
            invalid_stream("expands to more than " + std::to_string(kMaxExpanded) + " bytes");
    }

    std::string out(static_cast<size_t>(total), '\0');
    size_t end = 0;
    for (const Lz77Triple& t : triples) {
        if (t.length > 0) {
            if (t.offset < 1 || static_cast<size_t>(t.offset) > end)
                invalid_stream("copy offset " + std::to_string(t.offset) + " outside 1.." +
                               std::to_string(end));
            // Byte by byte, so a copy longer than its offset repeats itself.
            const size_t offset = static_cast<size_t>(t.offset);
            for (int32_t k = 0; k < t.length; ++k, ++end) out[end] = out[end - offset];
        }
        out[end++] = static_cast<char>(t.next);
    }
    return out;
}

}  // namespace drav
