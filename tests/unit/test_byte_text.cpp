// Byte text: three digits per byte out; pieces of three characters read
// back as integers and kept modulo 256.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/byte_text.h"
#include "value/convert.h"
#include "value/error.h"

namespace {

using Bytes = std::vector<uint8_t>;
using drav::decode_byte_text;
using drav::encode_byte_text;
using drav::split_into_chunks;

TEST(ByteText, EncodesThreeDigitsPerByte) {
    EXPECT_EQ(encode_byte_text({}), "");
    EXPECT_EQ(encode_byte_text({0, 7, 42, 128, 255}), "000007042128255");
    EXPECT_EQ(encode_byte_text({72, 105, 10, 255}), "072105010255");
}

TEST(ByteText, EveryByteValueRoundTrips) {
    Bytes all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
    const std::string text = encode_byte_text(all);
    EXPECT_EQ(text.size(), 3u * 256);
    EXPECT_EQ(decode_byte_text(text), all);
}

TEST(ByteText, SplitsIntoPiecesWithAShorterLast) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(split_into_chunks("", 3), Pieces{});
    EXPECT_EQ(split_into_chunks("abcdef", 3), (Pieces{"abc", "def"}));
    EXPECT_EQ(split_into_chunks("abcdefg", 3), (Pieces{"abc", "def", "g"}));
    EXPECT_EQ(split_into_chunks("abcdefgh", 3), (Pieces{"abc", "def", "gh"}));
    EXPECT_EQ(split_into_chunks("ab", 3), (Pieces{"ab"}));
    EXPECT_EQ(split_into_chunks("abc", 1), (Pieces{"a", "b", "c"}));
}

TEST(ByteText, ReaderAcceptsMoreThanTheWriterProduces) {
    const struct {
        std::string text;
        Bytes bytes;
    } cases[] = {
        {"", {}},
        {"000007042128255", {0, 7, 42, 128, 255}},
        {"0720", {72, 0}},      // the last piece "0" is read on its own
        {"7", {7}},
        {"25525", {255, 25}},
        {"999", {231}},         // low 8 bits
        {"256", {0}},
        {"-12", {244}},         // negative pieces modulo 256
        {"-1", {255}},
        {" 12+12", {12, 12}},   // leading blank and sign
        {"1a2", {1}},           // digits up to the first non-digit
        {"100200", {100, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_byte_text(c.text), c.bytes) << c.text;
}

TEST(ByteText, PieceWithoutDigitsIsTheStoiError) {
    for (const std::string text : {"abc", "   ", "-", "001abc", "001-"}) {
        try {
            decode_byte_text(text);
            ADD_FAILURE() << "no error for \"" << text << "\"";
        } catch (const drav::DravError& e) {
            EXPECT_EQ(e.kind(), drav::kInvalidArgument) << text;
            EXPECT_STREQ(e.what(), "stoi") << text;
        }
    }
}

}  // namespace

namespace {

// Every piece of three digits reads as the integer reader reads it.
TEST(ByteText, EveryThreeDigitPieceReadsAsTheIntegerReader) {
    std::string text;
    Bytes expected;
    for (int v = 0; v < 1000; ++v) {
        const std::string piece = std::to_string(1000 + v).substr(1);
        text += piece;
        expected.push_back(static_cast<uint8_t>(drav::read_integer_text(piece) & 0xFF));
    }
    EXPECT_EQ(decode_byte_text(text), expected);
}

}  // namespace
