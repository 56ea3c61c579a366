// Statement splitter: where tokens and statements end, what stays inside a
// token (blanks, line breaks, indentation, carriage returns, foreign
// markers), the error for unbalanced markers with its counters and exit
// status, and the debug trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split/splitter.h"
#include "value/error.h"

namespace {

using drav::ProcessExit;
using drav::split_statements;
using drav::StatementList;

// One row serves three tests. Two of them compare a split with the expected list, while the traced
// test takes only the source and compares two splits with each other.
struct SplitCase {
    const char* name;
    std::string source;
    StatementList expected;
};

// The outer list holds statements and the inner ones hold tokens. Each blank ends a token even
// when nothing stands before it, so "a  b" gives "a", "" and "b". A line break outside any group
// ends the statement, so "a\n" gives {"a"} and then a statement with one empty token. Empty text
// is likewise one statement with one empty token, not an empty list.
const SplitCase kCases[] = {
    {"empty text", "", {{""}}},
    {"single token", "a", {{"a"}}},
    {"trailing line break", "a\n", {{"a"}, {""}}},
    {"two blanks give an empty token", "a  b", {{"a", "", "b"}}},
    {"blank at the start", " a", {{"", "a"}}},
    {"blank before the line break", "a \nb", {{"a", ""}, {"b"}}},
    {"tab separates tokens", "a\tb", {{"a", "b"}}},
    {"empty line", "a\n\nb", {{"a"}, {""}, {"b"}}},
    {"indentation after a statement is skipped", "x = 1\n  \ty = 2", {{"x", "=", "1"}, {"y", "=", "2"}}},
    {"block spans lines, indentation kept",
     "compare (x > 1) {\n    y = 1\n\tz = 2\n}\nw = 3",
     {{"compare", "(x > 1)", "{\n    y = 1\n\tz = 2\n}"}, {"w", "=", "3"}}},
    {"block on the next line is a statement of its own", "compare (x)\n{ y = 1 }",
     {{"compare", "(x)"}, {"{ y = 1 }"}}},
    {"quoted blank inside call parentheses", "$print$(\"a b\")", {{"$print$(\"a b\")"}}},
    {"assignment of a quoted blank", "s = \"a b\"", {{"s", "=", "\"a b\""}}},
    {"single quotes hold double quotes", "'a \"b' c", {{"'a \"b'", "c"}}},
    {"double quotes hold single quotes", "\"it's\" x", {{"\"it's\"", "x"}}},
    {"carriage return stays in the token", "x = 5\r\n", {{"x", "=", "5\r"}, {""}}},
    {"closing quote does not end the token", "\"ab\"cd e", {{"\"ab\"cd", "e"}}},
    {"adjacent groups form one token", "(a)(b) c", {{"(a)(b)", "c"}}},
    {"nested braces", "{a {b} c} d", {{"{a {b} c}", "d"}}},
    {"nested parentheses", "(a (b c)) d", {{"(a (b c))", "d"}}},
    {"parenthesis inside braces is ordinary", "{f(x} y", {{"{f(x}", "y"}}},
    {"brace inside parentheses is ordinary", "(a {b) c", {{"(a {b)", "c"}}},
    {"quote inside braces is ordinary", "{a \"} b", {{"{a \"}", "b"}}},
    {"quote inside parentheses is ordinary", "(a \") b", {{"(a \")", "b"}}},
    {"brace inside quotes is ordinary", "\"{\" x", {{"\"{\"", "x"}}},
    {"line break inside quotes stays", "s = \"a\nb\"\nt", {{"s", "=", "\"a\nb\""}, {"t"}}},
    {"stray closing brace", "} x", {{"}", "x"}}},
    {"stray closing parenthesis", "a) b", {{"a)", "b"}}},
    {"closing brace in a quoted stretch", "\"}\" {x}", {{"\"}\"", "{x}"}}},
};

TEST(Splitter, Table) {
    for (const SplitCase& c : kCases) {
        EXPECT_EQ(split_statements(c.source), c.expected) << c.name;
    }
}

// The view split and the cached split cut every text exactly as the
// splitter does.
TEST(Splitter, ViewsAndCacheAgree) {
    for (const SplitCase& c : kCases) {
        // Views and strings are different token types, so each line is copied into owned strings
        // before the lists can be compared.
        const drav::ViewLines views = drav::split_views(c.source);
        StatementList copied;
        for (const auto& line : views) copied.emplace_back(line.begin(), line.end());
        EXPECT_EQ(copied, c.expected) << c.name;
        EXPECT_EQ(*drav::split_cached(c.source), c.expected) << c.name;
        // The same text is asked for twice in a row, so that an answer remembered from the first
        // call is checked as well as a newly made one.
        EXPECT_EQ(*drav::split_cached(c.source), c.expected) << c.name << " (second time)";
    }
}

// The traced split goes byte by byte; the plain one takes quoted stretches
// whole. Both must cut every text the same way.
TEST(Splitter, TracedAndPlainSplitsAgree) {
    std::vector<std::string> sources;
    for (const SplitCase& c : kCases) sources.push_back(c.source);
    // A long quoted stretch holding blanks, a line break, a tab and markers of the other kinds
    // must come out as one token. The next line swaps the quote kinds, with double quotes and an
    // open parenthesis inside single quotes.
    sources.push_back("s = \"" + std::string(5000, 'x') + " {( ' \n\t}\" t\nu = 'a \"b\" (c' v");
    // Strings that touch, empty strings, each quote kind inside the other, and a line break within
    // quotes after an indented start: the places where skipping a whole stretch could end one byte
    // off.
    sources.push_back("\"a\"\"b\" '' \"\" \"'\" '\"'\n  \"x\ny\" z");
    for (const std::string& source : sources) {
        // Debug value 2 prints a trace for every byte, which is captured and thrown away here
        // because only the cuts matter.
        testing::internal::CaptureStdout();
        const StatementList traced = split_statements(source, 2);
        testing::internal::GetCapturedStdout();
        // The message shows at most 60 characters, since one of the sources is over 5000 long.
        EXPECT_EQ(split_statements(source), traced) << source.substr(0, 60);
    }
}

TEST(Splitter, SourceIsNotChanged) {
    const std::string source = "a b\nc";
    split_statements(source);
    EXPECT_EQ(source, "a b\nc");
}

// Runs the splitter on a text that must fail; returns what it printed.
std::string failing_split(const std::string& source) {
    testing::internal::CaptureStdout();
    // No exit leaves -1 here, so a split that returns normally fails the check for status 51
    // below.
    int status = -1;
    try {
        split_statements(source);
    } catch (const ProcessExit& exit) {
        status = exit.status;
    }
    // The exception is caught before this line, so the capture is closed on the failing path too
    // and the next test can start its own.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 51) << "source: " << source;
    return out;
}

// The counters are the tail of the printed error, kept apart because the sentence before them is
// the same for each row.
struct FailCase {
    const char* name;
    std::string source;
    std::string counters;
};

// The first four counters are open braces, parentheses, double quotes and single quotes; the fifth
// is 0 in each row. Depth is counted, so "{{" gives 2. Markers inside an open quote do not count,
// so the row with "{", "(" and "'" after a double quote still gives 0/0/1/0/0/.
const FailCase kFailures[] = {
    {"unclosed block", "compare (1) {\n  x = 1", "1/0/0/0/0/"},
    {"two unclosed blocks", "{{", "2/0/0/0/0/"},
    {"unclosed parenthesis", "(a", "0/1/0/0/0/"},
    {"unclosed double quote", "\"a", "0/0/1/0/0/"},
    {"unclosed single quote", "'a", "0/0/0/1/0/"},
    {"unclosed quote over lines and markers", "s = \"a {b\n(c 'd'\n", "0/0/1/0/0/"},
    // The quoted brace closes the block; the quote after it opens a
    // stretch that nothing closes.
    {"closing brace in a one-character string", "f = {c = \"}\"}", "0/0/1/0/0/"},
};

TEST(Splitter, UnbalancedMarkersEndTheProcess) {
    const std::string message = "parser error, markers over 1, grammatically not valid.";
    for (const FailCase& c : kFailures) {
        // The whole output is compared, so the counters must follow the sentence directly, with no
        // blank between and no line break after: "valid.1/0/0/0/0/" for the first row.
        EXPECT_EQ(failing_split(c.source), message + c.counters) << c.name;
    }
}

TEST(Splitter, UnbalancedMarkersThrowProcessExit) {
    // Captured only to keep the error text out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_THROW(split_statements("{"), ProcessExit);
    testing::internal::GetCapturedStdout();
}

TEST(Splitter, BalancedTextPrintsNothing) {
    testing::internal::CaptureStdout();
    // Without a debug argument there is no trace, so balanced text must leave the output empty.
    split_statements("x = {a \"b\" (c)}\n$print$(x)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Splitter, DebugOnePrintsBannerAndTrace) {
    testing::internal::CaptureStdout();
    const StatementList lines = split_statements("a", 1);
    // A trace line is the byte's index, a slash and the byte itself.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "debugging mode is activated, printing debug information while parsing.\n"
              "0/a\n");
    EXPECT_EQ(lines, (StatementList{{"a"}}));
}

TEST(Splitter, DebugOtherValuesTraceWithoutBanner) {
    // The line break is printed as itself, then the reset notice, also
    // inside an open block.
    testing::internal::CaptureStdout();
    const StatementList lines = split_statements("a\n{\n}", 2);
    // Index 1 is a line break, so "1/" is followed by that break and then by the notice, which
    // starts with a break of its own. Index 3 gives the same notice although the brace from index
    // 2 is still open. The notice therefore does not mean that a statement ended: the result keeps
    // "{\n}" as one token.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0/a\n"
              "1/\n\ndetected newline, reset\n"
              "2/{\n"
              "3/\n\ndetected newline, reset\n"
              "4/}\n");
    EXPECT_EQ(lines, (StatementList{{"a"}, {"{\n}"}}));
}

}  // namespace
