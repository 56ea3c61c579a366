// LZ77 with a 4096-byte window, matches of 1 to 18 bytes and fixed-width
// triples. The compressor finds, at every position, the longest match in
// the window and, among equally long ones, the one farthest back; its
// output is the stream: an 8-byte little-endian triple count, then per
// triple a 4-byte offset, a 4-byte length and the next byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drav {

struct Lz77Triple {
    int32_t offset;  // distance back to the start of the copy; 0 for none
    int32_t length;  // bytes to copy; 0 for none
    uint8_t next;    // the byte after the copy, always appended
    bool operator==(const Lz77Triple&) const = default;
};

std::vector<Lz77Triple> lz77_compress(std::string_view input);
std::string lz77_write(const std::vector<Lz77Triple>& triples);
// The same as lz77_write(lz77_compress(input)), without keeping the triples.
std::string lz77_compress_stream(std::string_view input);

// Reading and expanding check the stream: a stream shorter than its count
// says, a copy (positive length) whose offset lies outside 1..output length,
// or an expansion above 2^31-1 bytes throws a runtime DravError ("invalid
// LZ77 stream: ...") instead of reading, writing or allocating outside the
// data. A length of 0 or less copies nothing; the next byte is appended
// all the same. The output grows as it is produced, so a stream that fails
// late costs only what it produced. Bytes after the last triple are ignored.
std::vector<Lz77Triple> lz77_read(std::string_view stream);
std::string lz77_expand(const std::vector<Lz77Triple>& triples);
// The same as lz77_expand(lz77_read(stream)), without keeping the triples.
std::string lz77_expand_stream(std::string_view stream);

}  // namespace drav
