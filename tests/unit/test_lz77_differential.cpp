// The LZ77 compressor against the plain exhaustive search, byte for byte,
// on inputs of many shapes and sizes: sizes around the point where the
// compressor starts to index the window and around the window itself,
// repetitions exactly 4095, 4096 and 4097 bytes back, long runs (which let
// the compressor leave its index behind and come back to it), periodic
// data with rare changes, text, random data of small and large alphabets,
// and matches that reach the end of the input.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/lz77.h"
#include "lz77_reference.h"
#include "value/error.h"

namespace {

class Lz77Differential : public testing::Test {
protected:
    std::mt19937 rng{77};

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

    std::string random_bytes(size_t n, int alphabet) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>('a' + below(static_cast<size_t>(alphabet)) % 256);
        return s;
    }

    std::string periodic(size_t n, size_t period, size_t change_every) {
        const std::string unit = random_bytes(period, 200);
        std::string s;
        while (s.size() < n) s += unit;
        s.resize(n);
        for (size_t i = below(change_every); i < n; i += 1 + below(change_every)) s[i] = 'Z';
        return s;
    }

    std::string words(size_t n) {
        const char* vocabulary[] = {"the ", "of ", "value ", "list ", "string ", "scope ",
                                    "window ", "compress ", "expand ", "a ", "\n", "12345 "};
        std::string s;
        while (s.size() < n) s += vocabulary[below(12)];
        s.resize(n);
        return s;
    }

    // A block that comes back exactly `gap` bytes after it started, amid
    // filler that cannot match it.
    std::string block_after(size_t gap, size_t n) {
        const std::string block = random_bytes(30, 256);
        std::string s = block + random_bytes(gap - block.size(), 3);
        s += block;
        s += random_bytes(n > s.size() ? n - s.size() : 0, 4);
        return s;
    }

    // Runs longer than the window between stretches of other data.
    std::string runs_and_noise(size_t n) {
        std::string s;
        while (s.size() < n) {
            s += std::string(1000 + below(7000), static_cast<char>('a' + below(3)));
            s += random_bytes(1 + below(300), 1 + static_cast<int>(below(40)));
        }
        s.resize(n);
        return s;
    }
};

TEST_F(Lz77Differential, StreamsEqualTheExhaustiveSearch) {
    std::vector<std::pair<std::string, std::string>> inputs;
    auto add = [&](std::string label, std::string input) {
        inputs.emplace_back(std::move(label), std::move(input));
    };
    for (size_t n : {2047, 2048, 2049, 4095, 4096, 4097, 4115, 6000, 9001}) {
        add("binary " + std::to_string(n), random_bytes(n, 256));
        add("base64-like " + std::to_string(n), random_bytes(n, 64));
        add("two letters " + std::to_string(n), random_bytes(n, 2));
        add("words " + std::to_string(n), words(n));
    }
    for (size_t gap : {4095, 4096, 4097}) add("block " + std::to_string(gap), block_after(gap, 9000));
    for (size_t period : {1, 2, 3, 7, 9, 17, 18, 19, 40, 4096}) {
        add("period " + std::to_string(period), periodic(12000, period, 1500));
    }
    add("period 1, no change", std::string(10000, 'q'));
    add("runs and noise", runs_and_noise(30000));
    add("runs and noise 2", runs_and_noise(20000));
    add("zero bytes", std::string(5000, '\0') + random_bytes(200, 2) + std::string(5000, '\0'));
    // Matches that reach the end of the input, of every short length.
    for (size_t tail = 1; tail <= 20; ++tail) {
        const std::string body = words(3000);
        add("ends in a match of " + std::to_string(tail), body + body.substr(100, tail));
    }
    for (int k = 0; k < 12; ++k) {
        const size_t n = 2048 + below(8000);
        switch (k % 4) {
            case 0: add("mixed binary", random_bytes(n, 1 + static_cast<int>(below(256)))); break;
            case 1: add("mixed words", words(n)); break;
            case 2: add("mixed period", periodic(n, 1 + below(30), 1 + below(3000))); break;
            default: add("mixed runs", runs_and_noise(n)); break;
        }
    }
    for (const auto& [label, input] : inputs) {
        const std::vector<drav::Lz77Triple> got = drav::lz77_compress(input);
        const std::vector<drav::Lz77Triple> want = reference_compress(input);
        ASSERT_EQ(got.size(), want.size()) << label;
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k], want[k]) << label << ": triple " << k;
        }
        ASSERT_EQ(drav::lz77_write(got), drav::lz77_write(want)) << label;
        ASSERT_EQ(drav::lz77_compress_stream(input), drav::lz77_write(want)) << label;
    }
}

}  // namespace

namespace {

// Expanding straight from the stream gives what reading and then expanding
// gives: the same bytes, or the same error.
std::string outcome(const std::string& stream, bool direct) {
    try {
        return "ok:" + (direct ? drav::lz77_expand_stream(stream)
                               : drav::lz77_expand(drav::lz77_read(stream)));
    } catch (const drav::DravError& e) {
        return std::string("error:") + e.kind() + ":" + e.what();
    }
}

TEST(Lz77ExpandStream, SameAsReadThenExpand) {
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    std::vector<std::string> streams = {
        "", std::string(7, '\0'), std::string(8, '\0'), std::string(9, '\0'),
        drav::lz77_compress_stream("abcabcX"), drav::lz77_compress_stream(std::string(5000, 'a')),
        drav::lz77_compress_stream("abcabcX") + "trailing",
        drav::lz77_compress_stream("abcabcX").substr(0, 20),
        drav::lz77_write({{0, 0, 'a'}, {1, -1, 'b'}, {1, 2, 'c'}}),
        drav::lz77_write({{1, 1, 'a'}}),
        drav::lz77_write({{0, 0, 'a'}, {2, 1, 'b'}}),
        drav::lz77_write({{0, 0, 'a'}, {1, kMax, 'b'}}),
        drav::lz77_write({{5, kMax - 10, 'a'}}),
    };
    std::string count_only(8, '\xff');
    streams.push_back(count_only + std::string(40, '\0'));
    for (const std::string& s : streams) {
        EXPECT_EQ(outcome(s, true), outcome(s, false)) << "stream of " << s.size() << " bytes";
    }
}

}  // namespace
