// "Did you mean": edit distances with their cut-off, and the choice of the
// closest visible name (never the word itself, nothing for a one-letter
// word, ties to the first in byte order).
#include <gtest/gtest.h>

#include <string>

#include "interp/suggest.h"
#include "value/scope.h"
#include "value/value.h"

using drav::closest_name;
using drav::edit_distance;
using drav::make_value;
using drav::Scope;

TEST(Suggest, EditDistance) {
    struct Case {
        const char* a;
        const char* b;
        size_t limit;
        size_t expected;
    };
    const Case cases[] = {
        {"print", "print", 2, 0},   {"pritn", "print", 2, 1},  // neighbours swapped
        {"prnt", "print", 2, 1},    {"priint", "print", 2, 1}, {"pront", "print", 2, 1},
        {"prtni", "print", 2, 2},   {"", "ab", 2, 2},          {"abc", "", 2, 3},
        {"cuont", "count", 2, 1},   {"x", "size", 2, 3},       {"abcdef", "ghijkl", 2, 3},
        {"abcdef", "ghijkl", 9, 6}, {"ca", "abc", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b, c.limit), c.expected) << c.a << " -> " << c.b;
        EXPECT_EQ(edit_distance(c.b, c.a, c.limit), c.expected) << c.b << " -> " << c.a;
    }
}

TEST(Suggest, ClosestVisibleName) {
    Scope visible;
    for (const char* name : {"print", "input", "count", "total", "abc", "abd", "x", "size"}) {
        visible.bind(name, make_value());
    }
    struct Case {
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        {"pritn", "print"}, {"inptu", "input"}, {"cuont", "count"}, {"ttoal", "total"},
        {"abx", "abc"},     // two names one edit away: the first in byte order
        {"y", ""},          // one letter: every short name would do
        {"xx", "x"},        {"sizes", "size"}, {"zzzzzz", ""}, {"print", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(closest_name(c.word, visible), c.expected) << c.word;
}
