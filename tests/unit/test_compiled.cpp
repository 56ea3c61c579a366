// Compiled statement lists and expressions against the splitter: the same
// tokens, minus the empty ones, with the keyword recognised; expression
// tokens classified; inner forms made only when asked for.
#include <gtest/gtest.h>

#include "value/convert.h"

#include <string>
#include <vector>

#include "interp/compiled.h"
#include "split/markers.h"
#include "split/splitter.h"

namespace {

using drav::CompiledBody;
using drav::ExprToken;
using drav::Keyword;

// Copies the token texts in order, so that they compare directly with the splitter's strings. A
// recognised keyword is not among them.
std::vector<std::string> texts_of(const std::vector<drav::Token>& tokens) {
    std::vector<std::string> out;
    for (const drav::Token& t : tokens) out.emplace_back(t.text);
    return out;
}

// Besides ordinary statements, these hold empty text, blank lines, tabs, a bracket and a line
// break inside quotes, and names such as "endless" and "lists" that merely begin with a keyword.
const char* const kPrograms[] = {
    "",
    "\n\n",
    "x = 1",
    "  x  =   (1 + 2)\n$print$(x)\n",
    "end\nend (a + b)",
    "compare (x > 1) {\n    y = 2\n}\neach l {\n  z += element\n}",
    "until (i < 10) {\n i += 1\n}\nlist end\nadd l \"a b\"",
    "index l 0 x\nwhere l 5 p\nremove l 0\nexec \"t\"\nalso \"f\"\nclass C {n = 1}\ndelete x",
    "endless = 1\nlists = 2\n\t\tcompare\t(1) {}",
    "x = 'single quoted ( text'\ny = \"a\nb\"",
};

// Derives the expected form from the splitter's output: drop the empty tokens, then take a keyword
// off the front. "list end" gives Keyword::List with the single token "end", while "endless = 1"
// keeps all three tokens and Keyword::None.
TEST(Compiled, StatementsMatchTheSplitter) {
    const std::vector<std::pair<std::string, Keyword>> keywords = {
        {"end", Keyword::End},       {"compare", Keyword::Compare}, {"each", Keyword::Each},
        {"until", Keyword::Until},   {"list", Keyword::List},       {"add", Keyword::Add},
        {"index", Keyword::Index},   {"where", Keyword::Where},     {"remove", Keyword::Remove},
        {"exec", Keyword::Exec},     {"also", Keyword::Also},       {"class", Keyword::Class},
        {"delete", Keyword::Delete},
    };
    for (const char* program : kPrograms) {
        auto body = drav::compile_body(program);
        drav::StatementList lines = drav::split_statements(program);
        // Has to be an ASSERT, since the loop below indexes the compiled statements by the
        // splitter's count.
        ASSERT_EQ(body->statements.size(), lines.size()) << program;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::vector<std::string> expected;
            for (const std::string& t : lines[i]) {
                if (!t.empty()) expected.push_back(t);
            }
            Keyword keyword = Keyword::None;
            for (const auto& [name, k] : keywords) {
                // The emptiness test covers statements that had only empty tokens; they keep
                // Keyword::None.
                if (!expected.empty() && expected.front() == name) {
                    keyword = k;
                    expected.erase(expected.begin());
                    // Only the first token can be the keyword. Without the break, a second word
                    // that is also a keyword could be stripped in a later round.
                    break;
                }
            }
            EXPECT_EQ(body->statements[i].keyword, keyword) << program << " line " << i;
            EXPECT_EQ(texts_of(body->statements[i].tokens), expected) << program << " line " << i;
        }
    }
}

TEST(Compiled, BodiesAreMadeOnlyWhenAsked) {
    // The inner text has an open quote: splitting it would end the process,
    // so making the outer form must not split it.
    auto body = drav::compile_body("compare 1 {\n x = \"open\n}");
    // "compare" has become the keyword, so token 0 is the condition "1" and token 1 is the block.
    const drav::Token& block = body->statements[0].tokens[1];
    EXPECT_EQ(block.body, nullptr);
    auto fine = drav::compile_body("compare 1 {\n x = 2\n y = 3\n}");
    const CompiledBody& inner = drav::body_of(fine->statements[0].tokens[1]);
    // The inner text begins and ends with a line break, which adds an empty statement at each end:
    // empty, "x = 2", "y = 3", empty. That is why "x = 2" stands at index 1.
    ASSERT_EQ(inner.statements.size(), 4u);
    EXPECT_EQ(texts_of(inner.statements[1].tokens), (std::vector<std::string>{"x", "=", "2"}));
    EXPECT_EQ(&drav::body_of(fine->statements[0].tokens[1]), &inner);  // made once
}

TEST(Compiled, ExpressionTokensAreClassified) {
    struct Case {
        const char* text;
        ExprToken::Kind kind;
        int64_t value;
    };
    const Case cases[] = {
        {"abc", ExprToken::Kind::Name, 0},         {"_x1", ExprToken::Kind::Name, 0},
        {"123", ExprToken::Kind::Integer, 123},    {"999999999", ExprToken::Kind::Integer, 999999999},
        {"9999999999", ExprToken::Kind::Other, 0},  // does not fit: fails when evaluated
        {"2147483647", ExprToken::Kind::Integer, 2147483647}, {"2147483648", ExprToken::Kind::Other, 0},
        {"-2147483648", ExprToken::Kind::Integer, -2147483648LL}, {"-2147483649", ExprToken::Kind::Other, 0},
        {"0001", ExprToken::Kind::Integer, 1},
        {"1.5", ExprToken::Kind::Float, 0},        {"-1", ExprToken::Kind::Integer, -1},
        {"-0", ExprToken::Kind::Integer, 0},       {"-999999999", ExprToken::Kind::Integer, -999999999},
        {"-1.5", ExprToken::Kind::Float, 0},       {"-9999999999", ExprToken::Kind::Other, 0},
        {"-", ExprToken::Kind::Other, 0},          {"--1", ExprToken::Kind::Other, 0},
        {"-x", ExprToken::Kind::Other, 0},         {"-.5", ExprToken::Kind::Other, 0},
        {"-1-", ExprToken::Kind::Other, 0},
        {"9.9e99999", ExprToken::Kind::Other, 0},  // does not read: fails when evaluated
        {".5", ExprToken::Kind::Other, 0},
        {"\"s\"", ExprToken::Kind::Other, 0},      {"$f", ExprToken::Kind::Other, 0},
    };
    for (const Case& c : cases) {
        auto expr = drav::compile_expr(c.text);
        ASSERT_EQ(expr->tokens.size(), 1u) << c.text;
        EXPECT_EQ(expr->tokens[0].kind, c.kind) << c.text;
        if (c.kind == ExprToken::Kind::Integer) {
            EXPECT_EQ(expr->tokens[0].value, c.value) << c.text;
        }
        if (c.kind == ExprToken::Kind::Float) {
            EXPECT_EQ(expr->tokens[0].float_value, drav::read_float_text(c.text)) << c.text;
        }
    }
    auto expr = drav::compile_expr("(a + 1 == not b)");
    ASSERT_EQ(expr->tokens.size(), 6u);
    EXPECT_EQ(expr->text, "a + 1 == not b");
    EXPECT_EQ(expr->tokens[1].op, drav::Op::Add);
    EXPECT_EQ(expr->tokens[3].op, drav::Op::Eq);
    EXPECT_TRUE(expr->tokens[4].is_not);
    EXPECT_EQ(expr->borrow_from, 0u);
    // Operands after the last token that may run code are read in place.
    EXPECT_EQ(drav::compile_expr("(a + $f + b)")->borrow_from, 3u);
    EXPECT_EQ(drav::compile_expr("(a + (b) + c)")->borrow_from, 3u);
}

TEST(Compiled, OperatorCodes) {
    const std::pair<const char*, drav::Op> cases[] = {
        {"+", drav::Op::Add}, {"-", drav::Op::Sub}, {"*", drav::Op::Mul},  {"/", drav::Op::Div},
        {">", drav::Op::Gt},  {"<", drav::Op::Lt},  {">=", drav::Op::Ge},  {"<=", drav::Op::Le},
        {"==", drav::Op::Eq}, {"!=", drav::Op::Ne}, {"or", drav::Op::Or},  {"and", drav::Op::And},
        {"->", drav::Op::Member}, {"%", drav::Op::Other}, {"andd", drav::Op::Other},
    };
    for (const auto& [text, op] : cases) EXPECT_EQ(drav::op_code(text), op) << text;
}

// The second call passes a separate std::string with equal contents, so the cache has to find the
// entry by its text and not by the address of the argument. A different text gets a different
// body.
TEST(Compiled, CachedBodiesAreShared) {
    auto a = drav::compile_body_cached("x = 1\ny = 2");
    auto b = drav::compile_body_cached(std::string("x = 1\ny = 2"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, drav::compile_body_cached("x = 1"));
}

}  // namespace

namespace {

// A call text cut the plain way: the parts between its "$" signs after the
// leading one; the callee, then the argument section joined from every
// later part that does not begin with "L", the first "L" part the
// variable list.
struct CallShape {
    bool names_callee = false;
    std::string callee;
    bool has_arguments = false;
    std::string arguments;
    bool has_variable_list = false;
    std::string variable_list;
    bool operator==(const CallShape&) const = default;
};

// Cuts at every "$" after the first that stands outside parentheses,
// braces and quotes (as the splitter counts them).
CallShape plain_shape(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 1;
    drav::MarkerCount markers;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '$' && !markers.open()) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        markers.step(text[i], i);
    }
    if (start < text.size()) parts.push_back(text.substr(start));
    CallShape shape;
    if (parts.empty()) return shape;
    shape.names_callee = true;
    shape.callee = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!parts[i].empty() && parts[i][0] == 'L') {
            if (!shape.has_variable_list && parts[i].size() >= 3) shape.variable_list = parts[i].substr(2, parts[i].size() - 3);
            shape.has_variable_list = true;
            continue;
        }
        shape.has_arguments = true;
        shape.arguments += "$" + parts[i];
    }
    return shape;
}

CallShape shape_of(const drav::CompiledCall& call) {
    return CallShape{call.names_callee,     std::string(call.callee.text), call.has_arguments,
                     std::string(call.argument_text), call.has_variable_list, std::string(call.variable_list)};
}

}  // namespace

// A call is cut as the plain way cuts it (a "$L" inside the arguments or in
// quotes is part of the arguments), both as a text of its own and as
// a token of a text split before (whose variable lists are found through
// the text's index).
TEST(Compiled, CallsAreCutIntoTheirParts) {
    const std::string calls[] = {
        "$",          "$f",           "$f$",           "$f$(a)",       "$f$(a)$",         "$f$$",
        "$f$(a)$$",   "$f$(a)$(b)",   "$f$($g$(1))",   "$$(1)",        "$f$(x)$L(a b)",   "$f$L(a)$(x)",
        "$f$L(a)",    "$L$(1)",       "$f$($g$(1)$L(y))", "$f$(x)$L(a)$L(b)$(z)", "$f$(\"$L\")", "$f$(x)$L",
        "$f$('$L(x)')$L(y)", "$(a$b)$(x)", "$(a$L)$(x)$L(y)", "$f$(\"$\")",
    };
    for (const std::string& text : calls) {
        EXPECT_EQ(shape_of(*drav::compile_call(text)), plain_shape(text)) << text;
        // The same call as the second token of a statement.
        const auto split = drav::split_text("x " + text + " y");
        const std::string_view token = split->lines.front()[1];
        ASSERT_EQ(token, text);
        EXPECT_EQ(shape_of(*drav::compile_call(token)), plain_shape(text)) << text << " (in a text)";
    }
}
