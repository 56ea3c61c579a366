// LZ77: the exact triples of known inputs, the window boundary, the stream
// bytes, round trips of random and repetitive data checked against a plain
// exhaustive search, and the errors for malformed streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/lz77.h"
#include "lz77_reference.h"
#include "value/error.h"

namespace {

using drav::Lz77Triple;
using drav::lz77_compress;
using drav::lz77_expand;
using drav::lz77_read;
using drav::lz77_write;
using Triples = std::vector<Lz77Triple>;

std::string show(const Triples& ts) {
    std::string out;
    for (const Lz77Triple& t : ts)
        out += "(" + std::to_string(t.offset) + "," + std::to_string(t.length) + "," +
               std::to_string(t.next) + ")";
    return out;
}

Triples literals(std::string_view bytes) {
    Triples ts;
    for (char c : bytes) ts.push_back({0, 0, static_cast<uint8_t>(c)});
    return ts;
}

Triples concat(Triples a, const Triples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct KnownCase {
    const char* name;
    std::string input;
    Triples triples;
    // Kept apart from `input` because expansion adds a zero byte when the input ends in a match:
    // nothing is left for `next`, which is then 0 and is written all the same. "aaaa" therefore
    // expands to five bytes.
    std::string expanded;
};

std::vector<KnownCase> known_cases() {
    const std::string abcdef4ab = "abcdefabcdefabcdefabcdefab";
    // Each step takes the longest match, up to 18 bytes, and of equally long ones the farthest
    // back. The run of 40 shows both: one literal, then 18 + 1 bytes reach position 20, where
    // offset 20 wins over offset 1; another 18 + 1 reach 39, and the last byte is a match of
    // length 1. Together that is 1 + 19 + 19 + 1 = 40.
    return {
        {"empty", "", {}, ""},
        {"one byte", "a", {{0, 0, 'a'}}, "a"},
        {"three different", "xyz", literals("xyz"), "xyz"},
        {"repeat then literal", "abcabcX", concat(literals("abc"), {{3, 3, 'X'}}), "abcabcX"},
        {"run to the end", "aaaa", {{0, 0, 'a'}, {1, 3, 0}}, std::string("aaaa\0", 5)},
        {"pair repeated to the end", "abab", {{0, 0, 'a'}, {0, 0, 'b'}, {2, 2, 0}},
         std::string("abab\0", 5)},
        {"run of 40", std::string(40, 'a'),
         {{0, 0, 'a'}, {1, 18, 'a'}, {20, 18, 'a'}, {39, 1, 0}},
         std::string(40, 'a') + '\0'},
        {"period six", abcdef4ab, concat(literals("abcdef"), {{6, 18, 'a'}, {24, 1, 0}}),
         abcdef4ab + '\0'},
        {"zero bytes", std::string("\0\0\0x", 4), {{0, 0, 0}, {1, 2, 'x'}},
         std::string("\0\0\0x", 4)},
    };
}

TEST(Lz77, KnownInputsGiveExactTriples) {
    for (const KnownCase& c : known_cases()) {
        const Triples got = lz77_compress(c.input);
        EXPECT_EQ(got, c.triples) << c.name << ": " << show(got);
        EXPECT_EQ(lz77_expand(got), c.expanded) << c.name;
        EXPECT_EQ(lz77_expand(lz77_read(lz77_write(got))), c.expanded) << c.name;
    }
}

TEST(Lz77, EmptyStreamIsJustTheCount) {
    EXPECT_EQ(lz77_write({}), std::string(8, '\0'));
    EXPECT_EQ(lz77_expand(lz77_read(std::string(8, '\0'))), "");
}

TEST(Lz77, StreamBytesAreLittleEndian) {
    const std::string aaaa = lz77_write(lz77_compress("aaaa"));
    // A stream is an eight-byte count followed by nine bytes per triple: four for the offset, four
    // for the length and one for the next byte. Two triples make 8 + 2 * 9 = 26. That length must
    // be passed because the text contains zero bytes.
    const std::string expected("\x02\0\0\0\0\0\0\0"
                               "\0\0\0\0" "\0\0\0\0" "a"
                               "\x01\0\0\0" "\x03\0\0\0" "\0",
                               26);
    EXPECT_EQ(aaaa, expected);
    EXPECT_EQ(lz77_write(lz77_compress("a")).size(), 17u);

    // Every byte of every field in its place, negative values included.
    const Triples odd = {{0x01020304, -1, 0xFF}, {-2, 0x7FFFFFFF, 0}};
    const std::string stream = lz77_write(odd);
    EXPECT_EQ(stream, std::string("\x02\0\0\0\0\0\0\0"
                                  "\x04\x03\x02\x01" "\xFF\xFF\xFF\xFF" "\xFF"
                                  "\xFE\xFF\xFF\xFF" "\xFF\xFF\xFF\x7F" "\0",
                                  26));
    // Reading gives back a triple that expansion would refuse, the one with offset -2 and a
    // positive length, so checking offsets is left to lz77_expand.
    EXPECT_EQ(lz77_read(stream), odd);
}

TEST(Lz77, BytesAfterTheLastTripleAreIgnored) {
    const std::string stream = lz77_write(lz77_compress("abcabcX"));
    EXPECT_EQ(lz77_read(stream + "trailing junk"), lz77_read(stream));
}

// A block of 18 distinct bytes, a run of 'a' and a unique 'z' (so the next
// triple starts right after it), then the block again `gap` bytes later.
std::string block_repeated_after(size_t gap) {
    // The second copy of the block starts exactly `gap` bytes after the first: for 4096, that is
    // 18 block bytes, 4077 times 'a' and one 'z'. `gap` must be at least 19, or the unsigned
    // subtraction wraps.
    const std::string block = "0123456789ABCDEFGH";
    return block + std::string(gap - block.size() - 1, 'a') + "z" + block + "!";
}

TEST(Lz77, WindowReachesExactly4096Back) {
    const Triples at_edge = lz77_compress(block_repeated_after(4096));
    EXPECT_EQ(at_edge.back(), (Lz77Triple{4096, 18, '!'}));

    // One byte further the block lies outside the window: all literals.
    const std::string beyond_input = block_repeated_after(4097);
    const Triples beyond = lz77_compress(beyond_input);
    const Triples tail(beyond.end() - 19, beyond.end());
    EXPECT_EQ(tail, literals("0123456789ABCDEFGH!")) << show(tail);
    for (const Lz77Triple& t : beyond) EXPECT_LE(t.offset, 4096);
    EXPECT_EQ(lz77_expand(beyond), beyond_input);
}

// Expansion gives the input back, plus one zero byte when the last triple
// is a match that reaches the end of the input.
void expect_round_trip(const std::string& input, const std::string& label) {
    const Triples ts = lz77_compress(input);
    const std::string out = lz77_expand(lz77_read(lz77_write(ts)));
    // The extra byte is accepted only if the last triple is a match; after a literal the sizes
    // must agree. The empty() test comes first because back() needs an element.
    const bool trailing_zero = !ts.empty() && ts.back().length > 0 &&
                               out.size() == input.size() + 1;
    ASSERT_EQ(out.size(), input.size() + (trailing_zero ? 1 : 0)) << label;
    EXPECT_EQ(out.substr(0, input.size()), input) << label;
    if (trailing_zero) {
        EXPECT_EQ(out.back(), '\0') << label;
    }
    for (const Lz77Triple& t : ts) {
        ASSERT_GE(t.offset, 0) << label;
        ASSERT_LE(t.offset, 4096) << label;
        ASSERT_GE(t.length, 0) << label;
        ASSERT_LE(t.length, 18) << label;
        // A literal has offset 0 and length 0 together; a triple with just one of them at 0 must
        // not come out of the compressor.
        ASSERT_EQ(t.offset == 0, t.length == 0) << label;
    }
}

class Lz77Random : public testing::Test {
protected:
    // The seed is fixed and the fixture is built anew for each test, so a failure can be repeated
    // with the same inputs.
    std::mt19937 rng{20240611};

    std::string random_bytes(size_t n, int alphabet) {
        std::uniform_int_distribution<int> pick(0, alphabet - 1);
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(pick(rng));
        return s;
    }

    // A few short phrases repeated in random order, sometimes with a byte
    // changed: long matches, ties between candidates, sliding windows.
    std::string repetitive(size_t n) {
        const std::string phrases[] = {"the quick ", "brown ", "aaaaaaaaaaaaaaaaaaaaaaaa",
                                       "abababab", std::string(5, '\0'), "xyz"};
        std::uniform_int_distribution<int> pick(0, 5);
        std::uniform_int_distribution<int> percent(0, 99);
        std::string s;
        while (s.size() < n) {
            s += phrases[pick(rng)];
            if (percent(rng) < 10) s.back() = static_cast<char>(percent(rng));
        }
        s.resize(n);
        return s;
    }
};

TEST_F(Lz77Random, TriplesMatchThePlainSearch) {
    std::vector<std::string> inputs;
    for (size_t n : {1, 2, 19, 20, 100, 777}) {
        inputs.push_back(random_bytes(n, 256));
        inputs.push_back(random_bytes(n, 2));
        inputs.push_back(repetitive(n));
    }
    inputs.push_back(random_bytes(9000, 256));  // window slides past the start
    inputs.push_back(random_bytes(9000, 3));
    inputs.push_back(repetitive(9000));
    // Longer than the window, so the farthest candidate, which wins a tie, is limited by the
    // window and no longer by the start of the input.
    inputs.push_back(std::string(5000, 'q'));
    for (size_t k = 0; k < inputs.size(); ++k) {
        const Triples got = lz77_compress(inputs[k]);
        // Comparing triples and not just the expanded bytes also pins down which of several
        // equally long matches is chosen.
        ASSERT_EQ(got, reference_compress(inputs[k])) << "input " << k;
        expect_round_trip(inputs[k], "input " + std::to_string(k));
    }
}

TEST_F(Lz77Random, RoundTripsOfManyShapes) {
    std::uniform_int_distribution<int> length(0, 3000);
    for (int k = 0; k < 60; ++k) {
        const size_t n = static_cast<size_t>(length(rng));
        const std::string input = k % 3 == 0   ? random_bytes(n, 256)
                                  : k % 3 == 1 ? random_bytes(n, 1 + k % 4)
                                               : repetitive(n);
        expect_round_trip(input, "case " + std::to_string(k));
    }
}

TEST(Lz77, TrailingZeroOnlyWhenAMatchReachesTheEnd) {
    EXPECT_EQ(lz77_expand(lz77_compress("abcab")), std::string("abcab\0", 6));
    EXPECT_EQ(lz77_expand(lz77_compress("abcabd")), "abcabd");  // match ends before the last byte
    EXPECT_EQ(lz77_expand(lz77_compress("abcz")), "abcz");      // last triple a literal
}

// Malformed streams: every one is an orderly runtime error.
void expect_invalid(const std::string& stream, const std::string& label) {
    try {
        // Reading and expanding share the try block, so either of them may find the fault; the
        // message prefix is the same for both.
        lz77_expand(lz77_read(stream));
        ADD_FAILURE() << "no error for " << label;
    } catch (const drav::DravError& e) {
        EXPECT_EQ(e.kind(), drav::kRuntimeError) << label;
        // rfind with start position 0 can match at the very beginning alone, which makes this a
        // prefix test. The rest of the message is free.
        EXPECT_EQ(std::string(e.what()).rfind("invalid LZ77 stream: ", 0), 0u)
            << label << ": " << e.what();
    }
}

std::string count_bytes(uint64_t count) {
    std::string s;
    for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>((count >> (8 * k)) & 0xFF));
    return s;
}

TEST(Lz77, ShortOrOverCountedStreamsThrow) {
    const std::string one_triple = lz77_write({{0, 0, 'a'}});
    expect_invalid("", "empty stream");
    expect_invalid(std::string(7, '\0'), "7 bytes");
    expect_invalid(count_bytes(1), "count 1 without triples");
    expect_invalid(one_triple.substr(0, 16), "last byte of a triple missing");
    expect_invalid(count_bytes(2) + one_triple.substr(8), "count 2 with one triple");
    // For the largest count, 8 + 9 * count wraps to 2^64 - 1, which still exceeds the stream. The
    // count after it is the harder one: 9 times 0x1C71C71C71C71C72 is 2^64 + 2, so the sum wraps
    // to 10 and would seem to fit into 72 bytes. The count has to be checked without such a
    // wrapped product.
    expect_invalid(count_bytes(~0ULL) + one_triple.substr(8), "largest count");
    // 8 + 9 * count wraps around to a small number in 64 bits.
    expect_invalid(count_bytes(0x1C71C71C71C71C72ULL) + std::string(64, '\0'),
                   "count whose size overflows");
}

TEST(Lz77, BadTriplesThrow) {
    // In the last row of the table the first two triples stay exactly at the limit: 1 + (2^31 - 3)
    // + 1 = 2^31 - 1 bytes. The third adds two more, so the limit has to apply to the running
    // total and not to each triple.
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        const char* label;
        Triples triples;
    } cases[] = {
        {"copy before anything was written", {{1, 1, 'a'}}},
        {"offset 0 with a length", {{0, 0, 'a'}, {0, 1, 'b'}}},
        {"offset beyond the output", {{0, 0, 'a'}, {0, 0, 'b'}, {3, 1, 'c'}}},
        {"negative offset", {{0, 0, 'a'}, {-1, 1, 'b'}}},
        {"smallest offset", {{0, 0, 'a'}, {std::numeric_limits<int32_t>::min(), 1, 'b'}}},
        {"expansion over 2^31-1 bytes", {{0, 0, 'a'}, {1, kMax, 'b'}}},
        {"expansion over 2^31-1 bytes in total", {{0, 0, 'a'}, {1, kMax - 2, 'b'}, {1, 1, 'c'}}},
    };
    for (const auto& c : cases) {
        expect_invalid(lz77_write(c.triples), c.label);
    }
}

TEST(Lz77, EdgeOfValidTriplesExpands) {
    // Offset equal to the output length, a copy longer than its offset, and
    // a zero length whose offset is never used.
    EXPECT_EQ(lz77_expand({{0, 0, 'a'}, {0, 0, 'b'}, {2, 5, 'c'}}), "abababac");
    EXPECT_EQ(lz77_expand({{77, 0, 'a'}, {-5, 0, 'b'}}), "ab");
}

TEST(Lz77, NegativeLengthCopiesNothingButAppendsTheNextByte) {
    // A negative length counts as 0 and the triple still adds its `next` byte, so the offset
    // beside it goes unchecked. In the second row 'x' is written first, then offset 1 copies it
    // twice before 'y', which gives "xxxy".
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        const char* label;
        Triples triples;
        std::string expanded;
    } cases[] = {
        {"after a literal", {{0, 0, 'a'}, {1, -1, 'b'}}, "ab"},
        {"first, with an offset outside the output", {{9, -3, 'x'}, {1, 2, 'y'}}, "xxxy"},
        {"smallest length, any offset", {{0, 0, 'a'}, {kMin, kMin, 'c'}, {2, 1, 'd'}}, "acad"},
        {"zero byte kept", {{-7, -7, 0}}, std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lz77_expand(c.triples), c.expanded) << c.label;
        EXPECT_EQ(lz77_expand(lz77_read(lz77_write(c.triples))), c.expanded) << c.label;
    }
}

// A short stream that asks for a huge copy from where there is nothing to
// copy fails at once, before making room for it.
TEST(Lz77, HugeCopyFromNowhereFailsWithoutProducingIt) {
    // kMax - 10 keeps the expanded size below the limit of 2^31 - 1 bytes, so a size check does
    // not catch these streams. The offset check has to: offset 5 comes with nothing written,
    // offset 3 with two bytes written.
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    expect_invalid(lz77_write({{5, kMax - 10, 'a'}}), "huge first copy");
    expect_invalid(lz77_write({{0, 0, 'a'}, {0, 0, 'b'}, {3, kMax - 10, 'c'}}), "huge late copy");
}

}  // namespace
