// Byte text: a byte sequence written as three decimal digits per byte
// ("000" to "255"), with no separators, and read back three characters at a
// time, each piece read as an integer and kept modulo 256.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drav {

std::string encode_byte_text(const std::vector<uint8_t>& bytes);

// Pieces of n characters from the start; a shorter last piece holds the rest.
std::vector<std::string> split_into_chunks(std::string_view text, size_t n);

// Throws the "stoi" error of the integer reader for a piece without digits.
std::vector<uint8_t> decode_byte_text(std::string_view text);

}  // namespace drav
