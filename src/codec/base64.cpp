// Table-driven Base64. All tables are built at compile time from the
// alphabet; this file depends on nothing but its header and the error type,
// so the build tool that embeds the REPL script can link it on its own.
#include "codec/base64.h"

#include <array>
#include <cstdint>

#include "value/error.h"

namespace drav {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Any decode-table entry of a character outside the alphabet. Valid entries
// use only the low 24 bits, so OR-ing four entries of a group gives a value
// above kLastValid exactly when at least one of them was invalid.
constexpr uint32_t kInvalid = 0x1FFFFFF;
constexpr uint32_t kLastValid = 0x1FFFFFE;

using CharTable = std::array<char, 256>;
using DecodeTable = std::array<uint32_t, 256>;

// The character of b >> 2 for every byte b: the first character of a group.
constexpr CharTable make_high_six_table() {
    CharTable t{};
    for (int b = 0; b < 256; ++b) t[b] = kAlphabet[b >> 2];
    return t;
}

// The character of the low six bits of any index: the alphabet four times.
constexpr CharTable make_low_six_table() {
    CharTable t{};
    for (int b = 0; b < 256; ++b) t[b] = kAlphabet[b & 63];
    return t;
}

// For position `pos` (0..3) of a group: each alphabet character's six bits
// moved to where they land in the three output bytes, byte 0 lowest.
constexpr DecodeTable make_decode_table(int pos) {
    DecodeTable t{};
    for (auto& e : t) e = kInvalid;
    for (uint32_t x = 0; x < 64; ++x) {
        uint32_t entry = 0;
        switch (pos) {
            case 0: entry = x << 2; break;
            case 1: entry = (x >> 4) | ((x & 15) << 12); break;
            case 2: entry = ((x >> 2) << 8) | ((x & 3) << 22); break;
            default: entry = x << 16; break;
        }
        t[static_cast<unsigned char>(kAlphabet[x])] = entry;
    }
    return t;
}

constexpr CharTable kHighSix = make_high_six_table();
constexpr CharTable kLowSix = make_low_six_table();
constexpr DecodeTable kDecode0 = make_decode_table(0);
constexpr DecodeTable kDecode1 = make_decode_table(1);
constexpr DecodeTable kDecode2 = make_decode_table(2);
constexpr DecodeTable kDecode3 = make_decode_table(3);

[[noreturn]] void fail(const char* what) {
    throw DravError(kRuntimeError, std::string("Invalid base64 encoded data - ") + what);
}

inline unsigned char byte_at(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    const size_t n = bytes.size();
    std::string out(4 * ((n + 2) / 3), '=');
    size_t i = 0;
    size_t o = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const unsigned b0 = byte_at(bytes, i);
        const unsigned b1 = byte_at(bytes, i + 1);
        const unsigned b2 = byte_at(bytes, i + 2);
        out[o] = kHighSix[b0];
        out[o + 1] = kLowSix[((b0 & 3) << 4) | (b1 >> 4)];
        out[o + 2] = kLowSix[((b1 & 15) << 2) | (b2 >> 6)];
        out[o + 3] = kLowSix[b2];
    }
    if (n - i == 1) {
        const unsigned b0 = byte_at(bytes, i);
        out[o] = kHighSix[b0];
        out[o + 1] = kLowSix[(b0 & 3) << 4];
    } else if (n - i == 2) {
        const unsigned b0 = byte_at(bytes, i);
        const unsigned b1 = byte_at(bytes, i + 1);
        out[o] = kHighSix[b0];
        out[o + 1] = kLowSix[((b0 & 3) << 4) | (b1 >> 4)];
        out[o + 2] = kLowSix[(b1 & 15) << 2];
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    const size_t len = text.size();
    if (len == 0) return {};
    if (len % 4 != 0) fail("Size not divisible by 4");

    // Padding is counted wherever it stands in the last group; a "=" that is
    // not trailing is then caught as an invalid character below.
    size_t padding = 0;
    for (size_t i = len - 4; i < len; ++i) padding += text[i] == '=';
    if (padding > 2) fail("Found more than 2 padding signs");

    std::string out(3 * len / 4 - padding, '\0');
    const size_t full_groups = len / 4 - (padding != 0 ? 1 : 0);
    size_t i = 0;
    size_t o = 0;
    for (size_t g = 0; g < full_groups; ++g, i += 4, o += 3) {
        const uint32_t word = kDecode0[byte_at(text, i)] | kDecode1[byte_at(text, i + 1)] |
                              kDecode2[byte_at(text, i + 2)] | kDecode3[byte_at(text, i + 3)];
        if (word > kLastValid) fail("Invalid character");
        out[o] = static_cast<char>(word & 0xFF);
        out[o + 1] = static_cast<char>((word >> 8) & 0xFF);
        out[o + 2] = static_cast<char>((word >> 16) & 0xFF);
    }

    // The padded last group: only the characters that carry output bits are
    // looked at, and bits beyond the output bytes are dropped unchecked.
    if (padding == 1) {
        const uint32_t word = kDecode0[byte_at(text, i)] | kDecode1[byte_at(text, i + 1)] |
                              kDecode2[byte_at(text, i + 2)];
        if (word > kLastValid) fail("Invalid character");
        out[o] = static_cast<char>(word & 0xFF);
        out[o + 1] = static_cast<char>((word >> 8) & 0xFF);
    } else if (padding == 2) {
        const uint32_t word = kDecode0[byte_at(text, i)] | kDecode1[byte_at(text, i + 1)];
        if (word > kLastValid) fail("Invalid character");
        out[o] = static_cast<char>(word & 0xFF);
    }
    return out;
}

}  // namespace drav
