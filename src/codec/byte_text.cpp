// Byte text: three decimal digits per byte out, pieces of three characters
// read back through the interpreter's integer reader.
#include "codec/byte_text.h"

#include "value/convert.h"
#include "value/error.h"

namespace drav {

std::string encode_byte_text(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(3 * bytes.size());
    for (uint8_t b : bytes) {
        out.push_back(static_cast<char>('0' + b / 100));
        out.push_back(static_cast<char>('0' + b / 10 % 10));
        out.push_back(static_cast<char>('0' + b % 10));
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
        const int32_t value = read_integer_text(text.substr(at, 3));
        // Modulo 256 for negative numbers too: "-12" keeps the byte 244.
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFF));
    }
    return bytes;
}

}  // namespace drav
