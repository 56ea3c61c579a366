// Base64 codec: the standard vectors both ways, the decoder's three errors
// in their order, and the bytes that must survive a round trip.
#include <cctype>
#include <gtest/gtest.h>

#include <string>

#include "codec/base64.h"
#include "value/error.h"

namespace {

using drav::base64_decode;
using drav::base64_encode;

struct Vector {
    std::string plain;
    std::string encoded;
};

const Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, StandardVectorsEncode) {
    for (const Vector& v : kRfcVectors) EXPECT_EQ(base64_encode(v.plain), v.encoded) << v.plain;
}

TEST(Base64, StandardVectorsDecode) {
    for (const Vector& v : kRfcVectors) EXPECT_EQ(base64_decode(v.encoded), v.plain) << v.encoded;
}

TEST(Base64, WholeAlphabetBothWays) {
    // Every 6-bit value once, in order: exercises each table entry.
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string bytes = base64_decode(alphabet);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(base64_encode(bytes), alphabet);
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    for (size_t cut = 0; cut <= 3; ++cut) {
        const std::string in = bytes.substr(cut);
        EXPECT_EQ(base64_decode(base64_encode(in)), in) << "cut " << cut;
    }
}

TEST(Base64, ZeroBytesAreKept) {
    const std::string zeros("\0a\0\0", 4);
    EXPECT_EQ(base64_encode(zeros), "AGEAAA==");
    EXPECT_EQ(base64_decode("AGEAAA=="), zeros);
    EXPECT_EQ(base64_decode("AAAA"), std::string(3, '\0'));
}

TEST(Base64, LongInputHasNoLineBreaks) {
    const std::string text = base64_encode(std::string(10000, '\xAB'));
    EXPECT_EQ(text.size(), 4u * ((10000 + 2) / 3));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, NonCanonicalFinalCharacterIsAccepted) {
    // "Zh==" and "Zm9=" carry low bits that no byte holds; they are dropped.
    EXPECT_EQ(base64_decode("Zh=="), "f");
    EXPECT_EQ(base64_decode("Zm9="), "fo");
    EXPECT_EQ(base64_decode("Zm+="), base64_decode("Zm8="));
}

struct BadInput {
    std::string text;
    std::string message;
};

class Base64Errors : public testing::TestWithParam<BadInput> {};

TEST_P(Base64Errors, ThrowsRuntimeErrorWithMessage) {
    const BadInput& bad = GetParam();
    try {
        base64_decode(bad.text);
        FAIL() << "no error for \"" << bad.text << "\"";
    } catch (const drav::DravError& e) {
        EXPECT_EQ(e.kind(), drav::kRuntimeError);
        EXPECT_EQ(std::string(e.what()), bad.message) << "input \"" << bad.text << "\"";
    }
}

const std::string kSize = "Invalid base64 encoded data - Size not divisible by 4";
const std::string kPadding = "Invalid base64 encoded data - Found more than 2 padding signs";
const std::string kChar = "Invalid base64 encoded data - Invalid character";

INSTANTIATE_TEST_SUITE_P(
    Decode, Base64Errors,
    testing::Values(
        // The size is checked first, even with bad characters or padding.
        BadInput{"Z", kSize}, BadInput{"Zm", kSize}, BadInput{"Zm9", kSize},
        BadInput{"Zm9vY", kSize}, BadInput{"====\n", kSize},
        // Three or four "=" among the last four, before any character check.
        BadInput{"Z===", kPadding}, BadInput{"====", kPadding}, BadInput{"Zm9v=-==", kPadding},
        BadInput{"=Z==", kPadding},
        // Padding that is not trailing.
        BadInput{"Zm=v", kChar}, BadInput{"=m9v", kChar}, BadInput{"Z=9=", kChar},
        BadInput{"=Zm=", kChar}, BadInput{"Z==v", kChar}, BadInput{"Zg==Zg==", kChar},
        BadInput{"Zm9=Zm9v", kChar},
        // Characters outside the standard alphabet.
        BadInput{"Zm9 ", kChar}, BadInput{"Zm9\n", kChar}, BadInput{"Zm-v", kChar},
        BadInput{"Zm_v", kChar}, BadInput{"Zm9vYm\x80y", kChar},
        BadInput{std::string("Zm\0v", 4), kChar}, BadInput{"Z-==", kChar},
        BadInput{"Zm_=", kChar}),
    // Stable, readable test names: the case number and the input, with
    // letters and digits as they are, "=" as "eq" and other bytes in hex.
    [](const testing::TestParamInfo<BadInput>& info) {
        static const char hex[] = "0123456789ABCDEF";
        std::string name = std::to_string(info.index) + "_";
        for (unsigned char c : info.param.text) {
            if (std::isalnum(c)) {
                name += static_cast<char>(c);
            } else if (c == '=') {
                name += "eq";
            } else {
                name += "x";
                name += hex[c >> 4];
                name += hex[c & 15];
            }
        }
        return name;
    });

}  // namespace
