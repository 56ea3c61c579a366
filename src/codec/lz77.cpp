// LZ77 stream writer, stream reader and expander (the compressor is in
// lz77_compress.cpp).
//
// The reader and the expander trust nothing in the stream: every size is
// checked before it is used to read, allocate or copy.
#include "codec/lz77.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "codec/lz77_stream.h"
#include "codec/output_buffer.h"
#include "value/error.h"

namespace drav {
namespace {

constexpr size_t kCountBytes = 8;
constexpr size_t kTripleBytes = 9;
// The largest expansion we allocate; positions are signed 32-bit.
constexpr uint64_t kMaxExpanded = std::numeric_limits<int32_t>::max();

[[noreturn]] void invalid_stream(const std::string& what) {
    throw DravError(kRuntimeError, "invalid LZ77 stream: " + what);
}


// Bytes past the end of the output that copies may scribble on: copies
// move whole 16-byte chunks, and later bytes overwrite the excess.
constexpr size_t kSlack = 32;

// Grows `out` (doubling) so that `needed` bytes plus the slack fit.
void make_room(std::string& out, size_t needed) {
    if (needed + kSlack <= out.size()) return;
    const size_t doubled = std::min<size_t>(2 * out.size(), kMaxExpanded + kSlack);
    out.resize(std::max(needed + kSlack, std::max<size_t>(doubled, 4096)));
}

// Appends `length` bytes at `dst`, each copied from `offset` bytes before
// it, so that a copy longer than its offset repeats what it has just
// written. The caller guarantees kSlack writable bytes after the copy.
void copy_back(char* dst, size_t offset, size_t length) {
    const char* src = dst - offset;
    if (offset >= 16) {
        // Each chunk reads only bytes that are already final.
        for (size_t k = 0; k < length; k += 16) std::memcpy(dst + k, src + k, 16);
    } else if (offset == 1) {
        std::memset(dst, *src, length);
    } else {
        for (size_t k = 0; k < length; ++k) dst[k] = src[k];
    }
}

uint64_t get_le(std::string_view in, size_t at, int bytes) {
    if (bytes == 4) {
        uint32_t v;
        std::memcpy(&v, in.data() + at, 4);
        if constexpr (std::endian::native == std::endian::little) return v;
    }
    uint64_t value = 0;
    for (int k = 0; k < bytes; ++k)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + k])) << (8 * k);
    return value;
}

}  // namespace

std::string lz77_write(const std::vector<Lz77Triple>& triples) {
    Lz77StreamWriter writer(triples.size());
    for (const Lz77Triple& t : triples) writer.add(t);
    return writer.finish();
}

namespace {

// The count of a stream, checked against the bytes that follow it.
size_t checked_count(std::string_view stream) {
    if (stream.size() < kCountBytes) invalid_stream("shorter than its 8-byte triple count");
    const uint64_t count = get_le(stream, 0, 8);
    // Division instead of multiplication, so a huge count cannot overflow.
    if (count > (stream.size() - kCountBytes) / kTripleBytes)
        invalid_stream("count of " + std::to_string(count) + " triples needs more than the " +
                       std::to_string(stream.size()) + " bytes of the stream");
    return static_cast<size_t>(count);
}

// Triple k of a stream whose count has been checked.
Lz77Triple triple_at(std::string_view stream, size_t k) {
    const size_t at = kCountBytes + kTripleBytes * k;
    return {static_cast<int32_t>(static_cast<uint32_t>(get_le(stream, at, 4))),
            static_cast<int32_t>(static_cast<uint32_t>(get_le(stream, at + 4, 4))),
            static_cast<uint8_t>(stream[at + 8])};
}

// Expands the triples into `out`, which has room for all of them (plus the
// slack) unless Grow; returns the expanded size.
template <bool Grow, typename Triple>
size_t expand_into(std::string& out, size_t count, Triple& triple) {
    size_t end = 0;
    for (size_t k = 0; k < count; ++k) {
        const Lz77Triple t = triple(k);
        const size_t length = t.length > 0 ? static_cast<size_t>(t.length) : 0;
        if (length > 0 && (t.offset < 1 || static_cast<size_t>(t.offset) > end))
            invalid_stream("copy offset " + std::to_string(t.offset) + " outside 1.." +
                           std::to_string(end));
        if constexpr (Grow) make_room(out, end + length + 1);
        char* dst = out.data() + end;
        if (length > 0) copy_back(dst, static_cast<size_t>(t.offset), length);
        dst[length] = static_cast<char>(t.next);
        end += length + 1;
    }
    return end;
}

// Expands `count` triples, triple k given by triple(k). The final size is
// checked first, which costs nothing. The output then grows as bytes are
// produced, so a stream that claims a huge expansion but fails later costs
// only what it really produced. A copy happens only for a positive length;
// the next byte is appended always.
template <typename Triple>
std::string expand(size_t count, Triple&& triple) {
    uint64_t total = 0;
    for (size_t k = 0; k < count; ++k) {
        total += static_cast<uint64_t>(std::max(triple(k).length, 0)) + 1;
        if (total > kMaxExpanded)
            invalid_stream("expands to more than " + std::to_string(kMaxExpanded) + " bytes");
    }
    // What the stream can honestly ask for (our compressor's triples make
    // at most 19 bytes each) is made room for at once; more only as it is
    // really produced.
    const size_t first = static_cast<size_t>(std::min<uint64_t>(total, 19 * uint64_t{count})) + kSlack;
    std::string out;
    reserve_output(out, first);
    out.resize(first);
    // When all of it fits (always, for our compressor's streams), the
    // output needs no checks for room.
    const size_t end = total + kSlack <= first ? expand_into<false>(out, count, triple)
                                               : expand_into<true>(out, count, triple);
    out.resize(end);
    return out;
}

}  // namespace

std::vector<Lz77Triple> lz77_read(std::string_view stream) {
    const size_t count = checked_count(stream);
    std::vector<Lz77Triple> triples;
    triples.reserve(count);
    for (size_t k = 0; k < count; ++k) triples.push_back(triple_at(stream, k));
    return triples;
}

std::string lz77_expand(const std::vector<Lz77Triple>& triples) {
    return expand(triples.size(), [&](size_t k) { return triples[k]; });
}

std::string lz77_expand_stream(std::string_view stream) {
    const size_t count = checked_count(stream);
    return expand(count, [&](size_t k) { return triple_at(stream, k); });
}

}  // namespace drav
