// Base64 on inputs long enough to be coded in many pieces: every length
// around the piece sizes against a plain encoder written out in the test,
// round trips, and a bad character or a stray "=" anywhere in a long text,
// which must give the same error wherever it stands.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec/base64.h"
#include "value/error.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes to four characters, one group at a time, "=" for what is missing.
std::string plain_encode(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const size_t left = in.size() - i;
        const unsigned b0 = static_cast<unsigned char>(in[i]);
        const unsigned b1 = left > 1 ? static_cast<unsigned char>(in[i + 1]) : 0;
        const unsigned b2 = left > 2 ? static_cast<unsigned char>(in[i + 2]) : 0;
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += left > 2 ? kAlphabet[b2 & 63] : '=';
    }
    return out;
}

std::string random_bytes(std::mt19937& rng, size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(Base64Long, EveryLengthAroundThePiecesMatchesThePlainEncoder) {
    std::mt19937 rng(64);
    for (size_t base : {size_t{0}, size_t{12288}, size_t{16383}, size_t{16386}, size_t{49152}}) {
        for (size_t n = base; n < base + 9; ++n) {
            const std::string in = random_bytes(rng, n);
            const std::string encoded = drav::base64_encode(in);
            ASSERT_EQ(encoded, plain_encode(in)) << "length " << n;
            ASSERT_EQ(drav::base64_decode(encoded), in) << "length " << n;
        }
    }
    const std::string big = random_bytes(rng, 1 << 20);
    EXPECT_EQ(drav::base64_decode(drav::base64_encode(big)), big);
}

TEST(Base64Long, ABadCharacterAnywhereIsTheSameError) {
    std::mt19937 rng(65);
    const std::string encoded = drav::base64_encode(random_bytes(rng, 60000));  // no padding
    const size_t places[] = {0, 1, 2, 3, 7, 16383, 16384, 21844, 21848, 50000, encoded.size() - 5,
                             encoded.size() - 1};
    for (size_t at : places) {
        for (char bad : {'=', '-', '_', ' ', '\n', '\0', '\xff'}) {
            std::string text = encoded;
            text[at] = bad;
            // A "=" among the last four is padding, counted before anything else.
            if (bad == '=' && at >= text.size() - 4) continue;
            try {
                drav::base64_decode(text);
                ADD_FAILURE() << "no error for a bad character at " << at;
            } catch (const drav::DravError& e) {
                EXPECT_EQ(std::string(e.what()), "Invalid base64 encoded data - Invalid character")
                    << "at " << at;
            }
        }
    }
}

}  // namespace
