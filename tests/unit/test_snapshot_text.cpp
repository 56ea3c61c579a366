// The snapshot text of lib: what the reader takes (exactly what the writer
// writes) and what it refuses, and which entry names are not plain paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/snapshot_text.h"

namespace {

using drav::read_snapshot_text;
using drav::SnapshotEntries;
using drav::unsafe_entry_name;
using drav::write_snapshot_text;

TEST(SnapshotText, WrittenTextsReadBack) {
    // The last set puts a blank, an opening parenthesis and a single quote inside names, so the
    // reader must take them as data and not as marks of the format.
    const std::vector<std::vector<std::string>> name_sets = {
        {}, {"a.DRAV"}, {"a.DRAV", "mymods/b.DRAV", "with blank.txt", "(paren.txt", "it's"}};
    for (const auto& names : name_sets) {
        std::vector<std::string> contents;
        // Lengths grow by four (0, 4, 8, 12, 16 for five names), so each content is whole Base64
        // groups without padding, and the first is empty.
        for (size_t i = 0; i < names.size(); ++i) contents.push_back(std::string(i * 4, 'A'));
        const std::string text = write_snapshot_text(names, contents);
        SnapshotEntries read;
        // An empty result means success; a failure stops the test here, before the entries are
        // indexed.
        ASSERT_EQ(read_snapshot_text(text, read), "") << text;
        ASSERT_EQ(read.names.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(read.names[i], names[i]);
            EXPECT_EQ(read.contents[i], contents[i]);
        }
    }
    // Pins the exact form: names, then contents in the same order, with single blanks between.
    EXPECT_EQ(write_snapshot_text({}, {}), "(() ())");
    EXPECT_EQ(write_snapshot_text({"a", "b"}, {"YQ==", ""}), "((\"a\" \"b\") (\"YQ==\" \"\"))");
}

TEST(SnapshotText, AnythingElseIsRefused) {
    // A reader that recursed for each parenthesis would go 4000 levels deep here.
    const std::string deep = std::string(4000, '(') + std::string(4000, ')');
    // Near misses of the written form: a trailing blank or line break, a doubled blank, two names
    // for one content, or a call where a string belongs.
    const std::vector<std::string> refused = {
        "",
        "()",
        "(())",
        "((\"a\"))",
        "((\"a\") (\"YQ==\")",
        "((\"a\") (\"YQ==\")) ",
        "((\"a\") (\"YQ==\"))\n",
        "((\"a) (\"YQ==\"))",
        "((\"a\" \"b\") (\"YQ==\"))",
        "((\"a\")  (\"YQ==\"))",
        "((\"a\"  \"b\") (\"YQ==\" \"\"))",
        "(('a') ('YQ=='))",
        "((\"a\"x) (\"YQ==\"))",
        "((\"a\") ({$_rm$(\"x\")}))",
        "((\"a\") ($_rm$(\"x\")))",
        "((1) (\"YQ==\"))",
        "((\"a\") (\"YQ==\") (\"b\"))",
        "( (\"a\") (\"YQ==\"))",
        deep,
    };
    for (const std::string& text : refused) {
        SnapshotEntries read;
        EXPECT_NE(read_snapshot_text(text, read), "") << text;
    }
}

TEST(SnapshotText, NamesThatAreNotPlainPaths) {
    // Dots matter only as a whole path part: "..a" is plain, "a/.." is not. The explicit length 3
    // keeps the zero byte, which would otherwise end the name at "a".
    const std::vector<std::pair<std::string, bool>> names = {
        {"a.DRAV", true},          {"mymods/a.DRAV", true},  {"a b/c d.txt", true},
        {"..a", true},             {"a..", true},            {".hidden", true},
        {"", false},               {"/etc/passwd", false},   {"../escaped.txt", false},
        {"a/../../b", false},      {"a/..", false},          {"..", false},
        {".", false},              {"./a", false},           {"a//b", false},
        {"a/", false},             {std::string("a\0b", 3), false},
    };
    for (const auto& [name, plain] : names) EXPECT_EQ(unsafe_entry_name(name).empty(), plain) << name;
}

}  // namespace
