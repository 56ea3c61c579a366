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

StatementList copied(const drav::ViewLines& views) {
    StatementList lines;
    for (const auto& line : views) lines.emplace_back(line.begin(), line.end());
    return lines;
}

// The view split and the cached split cut every text exactly as the
// splitter does.
TEST(Splitter, ViewsAndCacheAgree) {
    for (const SplitCase& c : kCases) {
        EXPECT_EQ(copied(drav::split_views(c.source)), c.expected) << c.name;
        EXPECT_EQ(copied(drav::split_text(c.source)->lines), c.expected) << c.name;
        EXPECT_EQ(copied(drav::split_text(c.source)->lines), c.expected) << c.name << " (second time)";
    }
}

// The split of `text` as it stands alone, or "51" and what the splitter
// printed when it refuses it.
std::string split_alone(std::string_view text, StatementList& lines) {
    testing::internal::CaptureStdout();
    try {
        lines = split_statements(std::string(text));
    } catch (const ProcessExit& exit) {
        return std::to_string(exit.status) + testing::internal::GetCapturedStdout();
    }
    return testing::internal::GetCapturedStdout();
}

// Splits the inside of every block and group token of `split` as a part of
// the text it lies in, at every depth, and checks each against a split of
// a copy of it: the same tokens, or the same refusal.
void expect_parts_split_alone(const drav::SplitText& split, const std::string& name, int depth = 0) {
    ASSERT_LT(depth, 64) << name;
    for (const auto& line : split.lines) {
        for (std::string_view token : line) {
            if (token.size() < 2 || (token[0] != '{' && token[0] != '(')) continue;
            const std::string_view inner = token.substr(1, token.size() - 2);
            StatementList expected;
            const std::string expected_end = split_alone(inner, expected);
            testing::internal::CaptureStdout();
            std::shared_ptr<const drav::SplitText> part;
            std::string end;
            try {
                part = drav::split_text(inner);
                end = testing::internal::GetCapturedStdout();
            } catch (const ProcessExit& exit) {
                end = std::to_string(exit.status) + testing::internal::GetCapturedStdout();
            }
            EXPECT_EQ(end, expected_end) << name << ": " << inner;
            if (!part) continue;
            EXPECT_TRUE(part->part) << name << ": " << inner;
            EXPECT_EQ(copied(part->lines), expected) << name << ": " << inner;
            expect_parts_split_alone(*part, name, depth + 1);
        }
    }
}

// A block or group is split as a part of the text around it, stepping
// over the blocks and groups inside it; every level must come out as if
// it had been split on its own, refusals included.
TEST(Splitter, PartsSplitAsTheyWouldAlone) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const SplitCase& c : kCases) texts.emplace_back(c.name, c.source);
    texts.emplace_back("blocks in blocks", "compare 1 {\n  compare (a (b) {c}) {\n    x = {y {z}}\n  }\n}\nw");
    texts.emplace_back("groups in groups", "$f$((a (b (c \"d\" e))) (h)) 'i(j' x");
    texts.emplace_back("quoted markers inside", "{ s = 'x(' t = \"y)\" }\n( u = \"a{\" '}b' )");
    texts.emplace_back("a block's inner quote never closes", "f = { x = \"a }\ng = {\n  y = 'b\n}");
    texts.emplace_back("a group's inner quote never closes", "((\"a) ('b c))");
    texts.emplace_back("an inner block never closes", "{ ( }\n(a { b)");
    texts.emplace_back("braces inside a quote inside a block", "{a \"{\" b}\n{c '}' d}");
    texts.emplace_back("blanks and line breaks before blocks", "{\n  \t{x}  {y}\n\t(z)\n}");
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += i % 3 == 0 ? "{ a \"x\" " : i % 3 == 1 ? "(b 'y' " : "{c (";
    for (int i = 40; i-- > 0;) deep += i % 3 == 0 ? " }" : i % 3 == 1 ? " )" : ") }";
    texts.emplace_back("deep mixed nesting", deep);
    for (const auto& [name, text] : texts) {
        const auto whole = drav::split_text(text);
        EXPECT_EQ(copied(whole->lines), split_statements(text)) << name;
        expect_parts_split_alone(*whole, name);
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
