// Places of compiled bodies: a block keeps the line of the token it was
// written as, two blocks of the same text keep their own lines, and a
// function's text is placed where it was first written.
#include <gtest/gtest.h>

#include <string>

#include "interp/compiled.h"

namespace {

using drav::CompiledBody;
using drav::SourcePlace;

const char* const kProgram =
    "x = 1\n"
    "compare 1 {\n"
    "    y = 2\n"
    "}\n"
    "compare 1 {\n"
    "    y = 2\n"
    "}\n"
    "f = {\n"
    "    until (x < 2) {\n"
    "        x += 1\n"
    "    }\n"
    "}\n";

TEST(SourcePlace, BlocksAndFunctionsKeepTheLinesTheyWereWrittenAt) {
    const SourcePlace file = drav::file_place("places_test.DRAV");
    auto body = drav::compile_body_cached(kProgram, &file);
    ASSERT_EQ(body->place.origin, file.origin);
    ASSERT_GE(body->statements.size(), 4u);

    const CompiledBody& first = drav::body_of(body->statements[1].tokens[1]);
    const CompiledBody& second = drav::body_of(body->statements[2].tokens[1]);
    EXPECT_EQ(first.place.origin, file.origin);
    EXPECT_EQ(first.place.line, 2u);
    EXPECT_EQ(second.place.line, 5u);
    EXPECT_TRUE(first.block);

    // The function's body, compiled from a copy of its text as a call does.
    const std::string function_body(body->statements[3].tokens[2].text.substr(1, body->statements[3].tokens[2].text.size() - 2));
    auto function = drav::compile_body_cached(function_body);
    EXPECT_EQ(function->place.origin, file.origin);
    EXPECT_EQ(function->place.line, 8u);
    EXPECT_FALSE(function->block);
    const CompiledBody& loop = drav::body_of(function->statements[1].tokens[1]);
    EXPECT_EQ(loop.place.line, 9u);
}

TEST(SourcePlace, OtherTextsAreMadeAtRunTimeAndTypedEntriesAreEachTheirOwn) {
    EXPECT_EQ(drav::place_of_text("never written in a placed body").origin->name, "<run-time text>");
    const SourcePlace a = drav::typed_place();
    const SourcePlace b = drav::typed_place();
    EXPECT_EQ(a.origin->name, "<typed>");
    EXPECT_NE(a.origin->serial, b.origin->serial);
    EXPECT_EQ(drav::file_place("same.DRAV").origin, drav::file_place("same.DRAV").origin);

    // A text remembered from one typed entry is compiled again for another.
    auto first = drav::compile_body_cached("z = 1", &a);
    auto second = drav::compile_body_cached("z = 1", &b);
    EXPECT_EQ(first->place.origin, a.origin);
    EXPECT_EQ(second->place.origin, b.origin);
}

}  // namespace
