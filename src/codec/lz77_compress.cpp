// The LZ77 compressor: at every step the longest match of at most 18 bytes
// that starts in the 4096 bytes before the current position (it may run
// past it), the farthest back among equally long ones. The triples are
// exactly those of trying every start of the window in ascending order;
// only the way of finding them is quicker.
//
// Large inputs index the window by the first bytes of each position:
// - a match of 4 bytes or more starts at a position sharing the current
//   4-byte key, so the chain of those positions, walked oldest first and
//   replacing the best only on a strictly longer match, gives the answer,
//   and the walk ends once a match of the greatest possible length is seen;
// - otherwise the best is the oldest position holding the same 3 bytes,
//   else the same 2 bytes (both found on the chain of 2-byte keys), else the
//   oldest byte equal to the current one.
// Before either, the oldest start of the window is tried: when it matches
// as far as any match can, it is the answer (runs, periodic data), and the
// index is only brought up to date when it is needed, from no further back
// than the window reaches. Small inputs, where setting up the index costs
// more than it saves, are searched directly.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/lz77.h"
#include "codec/lz77_stream.h"

namespace drav {
namespace {

constexpr size_t kWindow = 4096;
constexpr size_t kMaxMatch = 18;
// Below this size the direct search is the quicker one.
constexpr size_t kIndexedFrom = 2048;

static_assert(std::endian::native == std::endian::little, "matches compare little-endian words");

uint64_t load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Length of the common prefix of a and b, at most `limit` (at most 18).
// `wide` allows reading 24 bytes from both.
// Inlined: it is the inner step of every chain walk.
inline __attribute__((always_inline)) size_t match_length(const unsigned char* a,
                                                         const unsigned char* b, size_t limit,
                                                         bool wide) {
    if (wide) {
        // Without branches on the data: the first differing byte of each
        // 8-byte word (8 when the words are equal), then the first word
        // that differs decides.
        const size_t m0 = static_cast<size_t>(std::countr_zero(load64(a) ^ load64(b))) >> 3;
        const size_t m1 = static_cast<size_t>(std::countr_zero(load64(a + 8) ^ load64(b + 8))) >> 3;
        const size_t m2 = static_cast<size_t>(std::countr_zero((load32(a + 16) ^ load32(b + 16)) | 0x10000u)) >> 3;
        const size_t m = m0 < 8 ? m0 : m1 < 8 ? 8 + m1 : 16 + m2;
        return std::min(m, limit);
    }
    size_t m = 0;
    while (m < limit && a[m] == b[m]) ++m;
    return m;
}

// The window's positions grouped by a hash of their first KeyBytes bytes,
// each group a chain from oldest to newest. Positions enter in ascending
// order and leave in ascending order, so the one leaving is always the
// oldest of its chain. The links live in one array: a head slot per bucket
// holding its oldest position, then one slot per window position holding
// the next newer position of its chain, so that adding and dropping need no
// branches. A position is kept as its place in the window (position modulo
// the window), 16 bits, which keeps the arrays small enough for the
// fastest cache; the reader knows the window and so the whole position.
template <int KeyBytes, int BucketBits>
class WindowChains {
public:
    using Link = uint16_t;
    static constexpr Link kNoLink = UINT16_MAX;

    WindowChains() {
        links_.fill(kNoLink);
        for (uint32_t b = 0; b < kBuckets; ++b) last_[b] = static_cast<Link>(b);
    }

    // The bucket of a key: its first KeyBytes bytes, little-endian.
    static uint32_t bucket_of_key(uint32_t key) {
        if constexpr (KeyBytes < 4) key &= (uint32_t{1} << (8 * KeyBytes)) - 1;
        return (key * 2654435761u) >> (32 - BucketBits);
    }

    static uint32_t bucket(const unsigned char* at) {
        uint32_t key = 0;
        std::memcpy(&key, at, KeyBytes);
        return bucket_of_key(key);
    }

    void clear() {
        std::fill(links_.begin(), links_.begin() + kBuckets, kNoLink);
        for (uint32_t b = 0; b < kBuckets; ++b) last_[b] = static_cast<Link>(b);
    }

    // Position `pos`, added earlier, leaves the window: it is the oldest of
    // its chain, so its bucket's head moves on to the next one.
    void drop(uint32_t pos) {
        const uint32_t slot = slot_of(pos);
        const uint32_t b = bucket_of_[pos % kWindow];
        links_[b] = links_[slot];
        last_[b] = last_[b] == slot ? static_cast<Link>(b) : last_[b];
    }

    void add(const unsigned char* data, uint32_t pos) { add_to(bucket(data + pos), pos); }

    void add_to(uint32_t b, uint32_t pos) {
        const uint32_t slot = slot_of(pos);
        bucket_of_[pos % kWindow] = static_cast<uint16_t>(b);
        links_[slot] = kNoLink;
        links_[last_[b]] = static_cast<Link>(pos % kWindow);
        last_[b] = static_cast<Link>(slot);
    }

    // The oldest position whose key hashes like the bytes at `at`, as its
    // place in the window.
    Link first(const unsigned char* at) const { return links_[bucket(at)]; }
    Link next(Link place) const { return links_[kBuckets + place]; }

private:
    static constexpr uint32_t kBuckets = uint32_t{1} << BucketBits;
    static_assert(BucketBits <= 16 && kBuckets + kWindow < kNoLink, "slots are kept in 16 bits");
    static uint32_t slot_of(uint32_t pos) { return kBuckets + pos % kWindow; }

    std::array<Link, kBuckets + kWindow> links_;  // heads, then the window's next links
    std::array<Link, kBuckets> last_;             // per bucket: the slot of its newest position
    std::array<uint16_t, kWindow> bucket_of_{};   // per window slot: the bucket of its position
};

struct Match {
    size_t length = 0;
    size_t offset = 0;
};

// Every start of the window, ascending: what the indexed search must equal.
// Used for small inputs and the last few positions of large ones.
Match direct_search(const unsigned char* data, size_t n, size_t p) {
    const size_t start = p > kWindow ? p - kWindow : 0;
    const size_t limit = std::min(kMaxMatch, n - p);
    const bool wide = p + 24 <= n;
    Match best;
    // Candidates whose first byte differs match 0 bytes: skip them with memchr.
    size_t i = start;
    while (i < p && best.length < limit) {
        const void* hit = std::memchr(data + i, data[p], p - i);
        if (hit == nullptr) break;
        i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - data);
        const size_t m = match_length(data + i, data + p, limit, wide);
        if (m > best.length) best = {m, p - i};
        ++i;
    }
    return best;
}

class IndexedSearch {
public:
    IndexedSearch(const unsigned char* data, size_t n) : data_(data), n_(n) {}

    Match find(size_t p) {
        const size_t limit = std::min(kMaxMatch, n_ - p);
        if (limit < 4) return direct_search(data_, n_, p);
        const unsigned char* here = data_ + p;
        const bool wide = p + 24 <= n_;

        // The oldest start of the window, when it matches as far as any can,
        // is the answer: runs and periodic data end here, and the index does
        // not need to be brought up to date.
        const size_t start = p > kWindow ? p - kWindow : 0;
        if (start < p && match_length(data_ + start, here, limit, wide) == limit)
            return {limit, p - start};
        index_up_to(p);

        // The indexed positions are those of the window, [p - kWindow, p):
        // one at window place c lies this far back.
        const auto distance = [p](uint32_t c) -> size_t {
            return ((static_cast<uint32_t>(p) - c - 1) & (kWindow - 1)) + 1;
        };

        // Matches of 4 bytes or more.
        size_t best_length = 3;
        size_t best = 0;
        for (auto c = quads_.first(here); c != decltype(quads_)::kNoLink; c = quads_.next(c)) {
            const size_t back = distance(c);
            const size_t m = match_length(here - back, here, limit, wide);
            const bool longer = m > best_length;
            best_length = longer ? m : best_length;
            best = longer ? back : best;
            if (best_length == limit) break;
        }
        if (best != 0) return {best_length, best};

        // None: the oldest position with the same 3 bytes, else 2 bytes.
        const uint32_t two = load32(here) & 0xFFFF;
        size_t oldest_two = 0;
        for (auto c = pairs_.first(here); c != decltype(pairs_)::kNoLink; c = pairs_.next(c)) {
            const size_t back = distance(c);
            if ((load32(here - back) & 0xFFFF) != two) continue;
            if ((here - back)[2] == here[2]) return {3, back};
            if (oldest_two == 0) oldest_two = back;
        }
        if (oldest_two != 0) return {2, oldest_two};

        const void* hit = std::memchr(data_ + start, *here, p - start);
        if (hit == nullptr) return {};
        return {1, static_cast<size_t>(here - static_cast<const unsigned char*>(hit))};
    }

private:
    // Brings every position before p into the index and every position
    // more than kWindow before p out of it.
    void index_up_to(size_t p) {
        if (added_ + kWindow <= p) {
            // Everything indexed has left the window: start afresh.
            quads_.clear();
            pairs_.clear();
            added_ = p - kWindow;
            fresh_from_ = added_;
        }
        // The usual case, without tests: a position leaves the window for
        // each one that enters, and 4 bytes give both keys.
        if (added_ >= fresh_from_ + kWindow && added_ < p && added_ + 4 <= n_) {
            const size_t stop = std::min(p, n_ - 3);
            for (; added_ < stop; ++added_) {
                const auto pos = static_cast<uint32_t>(added_);
                quads_.drop(pos - static_cast<uint32_t>(kWindow));
                pairs_.drop(pos - static_cast<uint32_t>(kWindow));
                uint32_t key;
                std::memcpy(&key, data_ + pos, 4);
                quads_.add_to(decltype(quads_)::bucket_of_key(key), pos);
                pairs_.add_to(decltype(pairs_)::bucket_of_key(key), pos);
            }
        }
        for (; added_ < p; ++added_) {
            const auto pos = static_cast<uint32_t>(added_);
            if (added_ >= kWindow && added_ - kWindow >= fresh_from_) {
                quads_.drop(pos - static_cast<uint32_t>(kWindow));
                pairs_.drop(pos - static_cast<uint32_t>(kWindow));
            }
            // Positions too near the end to hold a key are never candidates
            // for a match that long; they are never added (nor dropped: they
            // are the last ones).
            if (added_ + 4 <= n_) quads_.add(data_, pos);
            if (added_ + 2 <= n_) pairs_.add(data_, pos);
        }
    }

    const unsigned char* data_;
    size_t n_;
    size_t added_ = 0;       // positions below this are indexed
    size_t fresh_from_ = 0;  // the first position added since the index was cleared
    WindowChains<4, 12> quads_;
    WindowChains<2, 10> pairs_;
};

// Runs the search from the start of the input and hands every triple to
// `emit`, in order.
template <typename Search, typename Emit>
void compress_with(const unsigned char* data, size_t n, Search&& search, Emit&& emit) {
    size_t p = 0;
    while (p < n) {
        const Match best = search(p);
        if (best.length > 0) {
            const size_t after = p + best.length;
            // A match that reaches the end still carries a next byte: zero.
            const uint8_t next = after < n ? data[after] : 0;
            emit(Lz77Triple{static_cast<int32_t>(best.offset), static_cast<int32_t>(best.length), next});
            p = after + 1;
        } else {
            emit(Lz77Triple{0, 0, data[p]});
            ++p;
        }
    }
}

template <typename Emit>
void compress_input(std::string_view input, Emit&& emit) {
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    const size_t n = input.size();
    if (n < kIndexedFrom) {
        compress_with(data, n, [&](size_t p) { return direct_search(data, n, p); }, emit);
        return;
    }
    auto index = std::make_unique<IndexedSearch>(data, n);
    compress_with(data, n, [&](size_t p) { return index->find(p); }, emit);
}

}  // namespace

std::vector<Lz77Triple> lz77_compress(std::string_view input) {
    std::vector<Lz77Triple> triples;
    triples.reserve(input.size() / 6 + 1);
    compress_input(input, [&](const Lz77Triple& t) { triples.push_back(t); });
    return triples;
}

std::string lz77_compress_stream(std::string_view input) {
    // Room for one triple per 6 bytes, about what text needs; more grows.
    Lz77StreamWriter writer(input.size() / 6 + 1);
    compress_input(input, [&](const Lz77Triple& t) { writer.add(t); });
    return writer.finish();
}

}  // namespace drav
