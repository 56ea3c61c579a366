// Marker counting without splitting: whether a text is complete and where
// the marker that stays open was opened.
#include <gtest/gtest.h>

#include "split/markers.h"
#include "split/splitter.h"

namespace drav {
namespace {

struct Case {
    const char* text;
    bool open;
    size_t opened_at;  // when open
    char opener;       // when open
};

const Case kCases[] = {
    {"", false, 0, 0},
    {"x = (1 + 2)", false, 0, 0},
    {"f = {", true, 4, '{'},
    {"f = {\n    g = {\n    }", true, 4, '{'},
    {"{ } {", true, 4, '{'},
    {"$print$(\"a", true, 7, '('},
    {"s = \"it's", true, 4, '"'},
    {"s = 'a\"b'", false, 0, 0},
    {"{ \"}\" }", true, 4, '"'},  // the quoted brace closes the block
    {"x = )", false, 0, 0},        // a stray closing marker is an ordinary character
    {"(a {b)", false, 0, 0},       // braces inside parentheses do not count
};

TEST(Markers, OpenStateAndWhereItOpened) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const MarkerCount count = count_markers(c.text);
        EXPECT_EQ(count.open(), c.open);
        if (c.open) {
            EXPECT_EQ(count.opened_at, c.opened_at);
            EXPECT_EQ(count.opener, c.opener);
        } else {
            // A closed text is one the splitter accepts.
            EXPECT_NO_THROW(split_statements(c.text));
        }
    }
}

TEST(Markers, QuoteOpen) {
    EXPECT_TRUE(count_markers("x = \"abc").quote_open());
    EXPECT_FALSE(count_markers("f = { \"abc").quote_open());
}

// A brace in a string inside a block, which the splitter counts.
struct BraceCase {
    const char* text;
    bool found;
    char brace;
    size_t at;
    size_t block_at;
};

const BraceCase kBraceCases[] = {
    {"c {\n s = \"}\"\n}\nx", true, '}', 10, 2},         // ends the block early
    {"c {\n s = '}'\n}\nx '", true, '}', 10, 2},          // single quotes alike
    {"c {\n s = \"{\"\n}", true, '{', 10, 2},            // opens one more block
    {"a { b }\nc {\n s = \"}\"\n}", true, '}', 18, 10},  // in the second block
    {"c {\n d {\n s = \"}\"\n }\n} \"", true, '}', 15, 7},  // ends a nested block early
    {"s = \"}\" \"", false, 0, 0, 0},                    // no block
    {"x = (\n{ \"}\" }", false, 0, 0, 0},                 // inside parentheses braces do not count
    {"c {\n s = \"a\"\n", false, 0, 0, 0},               // a block never closed, no brace in a string
};

TEST(Markers, BraceInString) {
    for (const BraceCase& c : kBraceCases) {
        SCOPED_TRACE(c.text);
        const BraceInString found = find_brace_in_string(c.text);
        EXPECT_EQ(found.found, c.found);
        if (c.found) {
            EXPECT_EQ(found.brace, c.brace);
            EXPECT_EQ(found.at, c.at);
            EXPECT_EQ(found.block_at, c.block_at);
        }
    }
}

}  // namespace
}  // namespace drav
