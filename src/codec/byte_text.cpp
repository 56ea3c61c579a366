// Byte text: three decimal digits per byte out, pieces of three characters
// read back through the interpreter's integer reader.
#include "codec/byte_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/output_buffer.h"

#include "value/convert.h"
#include "value/error.h"

namespace drav {

namespace {

// The three digits of every byte value.
constexpr std::array<std::array<char, 3>, 256> make_digits() {
    std::array<std::array<char, 3>, 256> t{};
    for (int b = 0; b < 256; ++b) {
        t[b] = {static_cast<char>('0' + b / 100), static_cast<char>('0' + b / 10 % 10),
                static_cast<char>('0' + b % 10)};
    }
    return t;
}
constexpr auto kDigits = make_digits();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string encode_byte_text(const std::vector<uint8_t>& bytes) {
    std::string out;
    reserve_output(out, 3 * bytes.size());
    char chunk[kOutputChunk];
    constexpr size_t kChunkBytes = kOutputChunk / 3;
    for (size_t at = 0; at < bytes.size(); at += kChunkBytes) {
        const size_t count = std::min(kChunkBytes, bytes.size() - at);
        for (size_t k = 0; k < count; ++k) std::memcpy(chunk + 3 * k, kDigits[bytes[at + k]].data(), 3);
        out.append(chunk, 3 * count);
    }
    return out;
}

std::vector<std::string> split_into_chunks(std::string_view text, size_t n) {
    if (n == 0) throw DravError(kInvalidArgument, "split_into_chunks: piece size 0");
    std::vector<std::string> pieces;
    pieces.reserve((text.size() + n - 1) / n);
    for (size_t at = 0; at < text.size(); at += n) pieces.emplace_back(text.substr(at, n));
    return pieces;
}

std::vector<uint8_t> decode_byte_text(std::string_view text) {
    // The same pieces split_into_chunks(text, 3) gives, as views instead of
    // copies: a byte text read from a file can be large.
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 2) / 3);
    for (size_t at = 0; at < text.size(); at += 3) {
        const std::string_view piece = text.substr(at, 3);
        // Three digits read as the integer reader would read them.
        if (piece.size() == 3 && is_digit(piece[0]) && is_digit(piece[1]) && is_digit(piece[2])) {
            const int value = 100 * (piece[0] - '0') + 10 * (piece[1] - '0') + (piece[2] - '0');
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            continue;
        }
        const int32_t value = read_integer_text(piece);
        // Modulo 256 for negative numbers too: "-12" keeps the byte 244.
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFF));
    }
    return bytes;
}

}  // namespace drav
