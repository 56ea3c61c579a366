// Table-driven Base64. All tables are built at compile time from the
// alphabet; this file depends on nothing but its header and the error type,
// so the build tool that embeds the REPL script can link it on its own.
#include "codec/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "codec/output_buffer.h"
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

// The two characters of every 12-bit value: half a group, first character
// in the low byte.
constexpr std::array<uint16_t, 4096> make_pair_table() {
    std::array<uint16_t, 4096> t{};
    for (int v = 0; v < 4096; ++v)
        t[v] = static_cast<uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                                     (static_cast<unsigned char>(kAlphabet[v & 63]) << 8));
    return t;
}
constexpr std::array<uint16_t, 4096> kPairs = make_pair_table();

[[noreturn]] void fail(const char* what) {
    throw DravError(kRuntimeError, std::string("Invalid base64 encoded data - ") + what);
}

// Encodes `groups` full groups of 3 bytes from `in` into 4 characters each
// at `out`. `readable` bytes may be read from `in` (at least 3 * groups).
void encode_groups(const unsigned char* in, size_t groups, size_t readable, char* out) {
    size_t g = 0;
    // Two groups at a time from one 8-byte load: four 12-bit halves.
    for (; g + 2 <= groups && 3 * g + 8 <= readable; g += 2) {
        uint64_t w;
        std::memcpy(&w, in + 3 * g, 8);
        w = __builtin_bswap64(w);
        const uint64_t chars = uint64_t{kPairs[(w >> 52) & 0xFFF]} |
                               uint64_t{kPairs[(w >> 40) & 0xFFF]} << 16 |
                               uint64_t{kPairs[(w >> 28) & 0xFFF]} << 32 |
                               uint64_t{kPairs[(w >> 16) & 0xFFF]} << 48;
        std::memcpy(out + 4 * g, &chars, 8);
    }
    for (; g < groups; ++g) {
        const uint32_t w = uint32_t{in[3 * g]} << 16 | uint32_t{in[3 * g + 1]} << 8 | in[3 * g + 2];
        const uint32_t chars = uint32_t{kPairs[w >> 12]} | uint32_t{kPairs[w & 0xFFF]} << 16;
        std::memcpy(out + 4 * g, &chars, 4);
    }
}

// Decodes `groups` groups of 4 characters into 3 bytes each; false when a
// character outside the alphabet is among them. `out` has 2 bytes of room
// past the 3 * groups bytes.
bool decode_groups(const unsigned char* in, size_t groups, char* out) {
    uint32_t bad = 0;
    size_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        uint64_t c;
        std::memcpy(&c, in + 4 * g, 8);
        const uint32_t w0 = kDecode0[c & 0xFF] | kDecode1[(c >> 8) & 0xFF] |
                            kDecode2[(c >> 16) & 0xFF] | kDecode3[(c >> 24) & 0xFF];
        const uint32_t w1 = kDecode0[(c >> 32) & 0xFF] | kDecode1[(c >> 40) & 0xFF] |
                            kDecode2[(c >> 48) & 0xFF] | kDecode3[c >> 56];
        bad |= w0 | w1;
        const uint64_t bytes = uint64_t{w0} | uint64_t{w1} << 24;
        std::memcpy(out + 3 * g, &bytes, 8);
    }
    for (; g < groups; ++g) {
        const unsigned char* c = in + 4 * g;
        const uint32_t w = kDecode0[c[0]] | kDecode1[c[1]] | kDecode2[c[2]] | kDecode3[c[3]];
        bad |= w;
        out[3 * g] = static_cast<char>(w & 0xFF);
        out[3 * g + 1] = static_cast<char>((w >> 8) & 0xFF);
        out[3 * g + 2] = static_cast<char>((w >> 16) & 0xFF);
    }
    // Valid entries use only the low 24 bits; an invalid one sets 25.
    return bad <= kLastValid;
}

}  // namespace

std::string base64_encode(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const size_t groups = n / 3;
    std::string out;
    reserve_output(out, 4 * ((n + 2) / 3));

    constexpr size_t kChunkGroups = kOutputChunk / 4;
    char chunk[kOutputChunk];
    for (size_t g = 0; g < groups; g += kChunkGroups) {
        const size_t count = std::min(kChunkGroups, groups - g);
        encode_groups(in + 3 * g, count, n - 3 * g, chunk);
        out.append(chunk, 4 * count);
    }

    // One or two bytes left: their characters, then "=" for each missing byte.
    const size_t i = 3 * groups;
    if (n - i == 1) {
        const unsigned b0 = in[i];
        out += kHighSix[b0];
        out += kLowSix[(b0 & 3) << 4];
        out += "==";
    } else if (n - i == 2) {
        const unsigned b0 = in[i];
        const unsigned b1 = in[i + 1];
        out += kHighSix[b0];
        out += kLowSix[((b0 & 3) << 4) | (b1 >> 4)];
        out += kLowSix[(b1 & 15) << 2];
        out += '=';
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t len = text.size();
    if (len == 0) return {};
    if (len % 4 != 0) fail("Size not divisible by 4");

    // Padding is counted wherever it stands in the last group; a "=" that is
    // not trailing is then caught as an invalid character below.
    size_t padding = 0;
    for (size_t i = len - 4; i < len; ++i) padding += text[i] == '=';
    if (padding > 2) fail("Found more than 2 padding signs");

    std::string out;
    reserve_output(out, 3 * len / 4 - padding);
    const size_t full_groups = len / 4 - (padding != 0 ? 1 : 0);
    constexpr size_t kChunkGroups = kOutputChunk / 3;
    char chunk[kOutputChunk + 8];
    for (size_t g = 0; g < full_groups; g += kChunkGroups) {
        const size_t count = std::min(kChunkGroups, full_groups - g);
        if (!decode_groups(in + 4 * g, count, chunk)) fail("Invalid character");
        out.append(chunk, 3 * count);
    }

    // The padded last group: only the characters that carry output bits are
    // looked at, and bits beyond the output bytes are dropped unchecked.
    const size_t i = 4 * full_groups;
    if (padding == 1) {
        const uint32_t word = kDecode0[in[i]] | kDecode1[in[i + 1]] | kDecode2[in[i + 2]];
        if (word > kLastValid) fail("Invalid character");
        out += static_cast<char>(word & 0xFF);
        out += static_cast<char>((word >> 8) & 0xFF);
    } else if (padding == 2) {
        const uint32_t word = kDecode0[in[i]] | kDecode1[in[i + 1]];
        if (word > kLastValid) fail("Invalid character");
        out += static_cast<char>(word & 0xFF);
    }
    return out;
}

}  // namespace drav
