// The expression evaluator and the operators, driven through
// evaluate_expression against a small scope: literal forms, the strict
// left-to-right fold, "not", operand lookup before literals, brace blocks
// in both modes, every operator row with its type rules, integer
// wrap-around, division by zero, not-a-number ordering, the short cut of
// "and"/"or", member access, and the number errors.
#include <gtest/gtest.h>

#include "value_builders.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "interp/interp.h"
#include "interp/run.h"
#include "split/splitter.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/value.h"

namespace {

using drav::apply_operator;
using drav::DravError;
using drav::evaluate_expression;
using drav::make_value;
using drav::Scope;
using drav::Type;
using drav::Value;
using drav::ValueRef;

using drav::testing::float_value;

// A scope with a few variables of each kind.
class Evaluator : public testing::Test {
protected:
    // Google Test builds a new fixture for each test, so a test may rebind or overwrite these
    // names without affecting the next one. The values are picked for how they convert: "4" reads
    // as a number while "ab" does not, and 0.5 becomes 0 wherever an operand is taken as an
    // integer.
    Evaluator() {
        bind("i", Value::integer(7));
        bind("f", float_value(0.5L));
        bind("s", Value::string("4"));
        bind("w", Value::string("ab"));
        bind("five", Value::integer(5));
        Value list;
        list.type = Type::List;
        list.items_mut().push_back(make_value(Value::integer(1)));
        list.items_mut().push_back(make_value(Value::string("a")));
        bind("l", list);

        // The object is kept by reference in the fixture as well as bound as obj, so tests can
        // compare a method's owner with it and look at its members directly, without going through
        // the evaluator.
        object_ = make_value();
        object_->type = Type::Scaffold;
        object_->members_mut().bind("count", make_value(Value::integer(3)));
        method_ = make_value();
        method_->type = Type::Func;
        method_->set_text("{end 1}");
        method_->is_method = true;
        method_->set_owner(object_);
        object_->members_mut().bind("m", method_);
        scope_.bind("obj", object_);
        bind("key", Value::string("count"));
    }

    // Wraps the value in a new reference of its own. The name is not checked in any way, which
    // lets a test bind names that are spelled like literals.
    void bind(const std::string& name, Value v) { scope_.bind(name, make_value(std::move(v))); }

    // Evaluates against the fixture's own scope, so whatever a brace block writes into an existing
    // variable is still there for the following lines of the same test. With run_blocks false, an
    // outer brace block comes back as a Func instead of being run.
    Value eval(const std::string& text, bool run_blocks = true) {
        return evaluate_expression(text, scope_, run_blocks);
    }

    Scope scope_;
    ValueRef object_;
    ValueRef method_;
};

// The type has to be stated beside the text because text forms overlap: the Float read from "5."
// and the Integer 5 both print as 5.
struct Expect {
    const char* text;
    Type type;
    const char* result;  // text form of the result
};

// Only the type and result of the expectation are compared; its text merely labels a failure,
// which is why some callers pass a description such as "square" instead of an expression. Types
// are compared by name so that a mismatch prints readably.
void check(const Expect& e, const Value& v) {
    EXPECT_EQ(drav::type_name(v.type), drav::type_name(e.type)) << e.text;
    EXPECT_EQ(drav::text_form(v), e.result) << e.text;
}

// ---- Operands -------------------------------------------------------------

TEST_F(Evaluator, Literals) {
    // A number is read from the longest prefix that fits: "12abc" gives 12 and "0x10" stops at the
    // x and gives 0. A point switches to the float reading, which also takes hexadecimal, so
    // "0x1.8p1" is 1.5 times 2, or 3. Quotes are stripped but escapes are not processed: a
    // backslash followed by n stays two characters.
    const Expect cases[] = {
        {"5", Type::Integer, "5"},
        {"-5", Type::Integer, "-5"},
        {"+7", Type::Integer, "7"},
        {"12abc", Type::Integer, "12"},
        {"0x10", Type::Integer, "0"},
        {"2147483647", Type::Integer, "2147483647"},
        {"-2147483648", Type::Integer, "-2147483648"},
        {"5.", Type::Float, "5"},
        {".5", Type::Float, "0.5"},
        {"1.2.3", Type::Float, "1.2"},
        {"1.5e2", Type::Float, "150"},
        {"0x1.8p1", Type::Float, "3"},
        {"\"a b\"", Type::String, "a b"},
        {"'a b'", Type::String, "a b"},
        {"'say \"hi\"'", Type::String, "say \"hi\""},
        {"\"it's\"", Type::String, "it's"},
        {"\"a\\n\"", Type::String, "a\\n"},
        {"\"\"", Type::String, ""},
        {"(\"a b\")", Type::String, "a b"},
        {"((5))", Type::Integer, "5"},
    };
    for (const Expect& e : cases) check(e, eval(e.text));
}

// Lookup goes by the token's spelling, quotes included, before any literal reading. With 5 bound
// to 7, "(5 + 1)" is 7 + 1 = 8, and the same holds for a bound name that contains its quotes.
TEST_F(Evaluator, VariablesComeBeforeLiterals) {
    bind("5", Value::integer(7));
    bind("\"q\"", Value::integer(8));
    check({"5", Type::Integer, "7"}, eval("5"));
    check({"(5 + 1)", Type::Integer, "8"}, eval("(5 + 1)"));
    check({"\"q\"", Type::Integer, "8"}, eval("\"q\""));
}

// The list items are compared as references, so the copied list must hold the very same element as
// the variable. The integer shows the other half: changing the evaluated copy to 99 leaves the
// bound i at 7.
TEST_F(Evaluator, VariableIsACopySharingItems) {
    const Value v = eval("(l)");
    ASSERT_EQ(v.type, Type::List);
    ASSERT_EQ(v.items().size(), 2u);
    EXPECT_EQ(v.items()[0], scope_.get("l")->items()[0]);

    Value copy = eval("i");
    copy.set_int(99);
    EXPECT_EQ(scope_.get("i")->int_value(), 7);
}

TEST_F(Evaluator, BraceBlocks) {
    // With blocks not run, the operand becomes a function value whose text keeps its braces.
    const Value f = eval("{x = 1}", false);
    EXPECT_EQ(f.type, Type::Func);
    EXPECT_EQ(f.text(), "{x = 1}");

    // A block that is run gives the value of its "end", or the Integer 0 when it finishes without
    // one. A name first assigned inside the block does not appear in the surrounding scope
    // afterwards.
    check({"{end 5} run", Type::Integer, "5"}, eval("{end 5}", true));
    check({"{x = 1} run", Type::Integer, "0"}, eval("{x = 1}", true));
    EXPECT_FALSE(scope_.contains("x"));

    // A nested group runs its blocks whatever the outer flag says.
    check({"(({end 3}) + 1)", Type::Integer, "4"}, eval("(({end 3}) + 1)", false));
}

// Complements the case above: assigning to a name that already exists outside changes that
// variable, so five goes from 5 to 6, while the new name fresh is gone once the block is done.
TEST_F(Evaluator, BlockOperandWritesIntoExistingValues) {
    eval("{five = 6\nfresh = 1}", true);
    EXPECT_EQ(scope_.get("five")->int_value(), 6);
    EXPECT_FALSE(scope_.contains("fresh"));
}

// ---- The fold -------------------------------------------------------------

TEST_F(Evaluator, LeftToRightFold) {
    // Operators have no precedence: "(2 + 3 * 4 - 5)" runs as 5, 20, 15, and only a group changes
    // the order. Reading stops at the end of the first line, so "+ 3" after a newline is ignored.
    // The trailing operator is dropped in these four-token and eight-token forms, whereas
    // OrderlyErrors expects an error for two and six tokens.
    const Expect cases[] = {
        {"(1 + 2 * 3)", Type::Integer, "9"},
        {"(1 + (2 * 3))", Type::Integer, "7"},
        {"(7 - 2 - 1)", Type::Integer, "4"},
        {"(2 + 3 * 4 - 5)", Type::Integer, "15"},
        {"(1 + 2 + 3 + 4 + 5)", Type::Integer, "15"},
        {"(i - five * 2)", Type::Integer, "4"},
        {"(1 + 2 -)", Type::Integer, "3"},
        {"(1 + 2 + 3 + 4 -)", Type::Integer, "10"},
        {"(1 + 2\n+ 3)", Type::Integer, "3"},
        {"1 + 2\n7", Type::Integer, "3"},
        {"(5)", Type::Integer, "5"},
        {"1 + 2", Type::Integer, "3"},
    };
    for (const Expect& e : cases) check(e, eval(e.text));
}

TEST_F(Evaluator, Not) {
    // "not" waits for the first operator's result: "(not 1 - 1 + 5)" computes 0, flips it to 1 and
    // adds 5 to reach 6. Negative numbers differ by position: the lone -5 negates to 0, but "(not
    // 3 - 5)" has the result -2 and negates to 1.
    const Expect cases[] = {
        {"(not 0)", Type::Integer, "1"},
        {"(not 5)", Type::Integer, "0"},
        {"(not -5)", Type::Integer, "0"},
        {"(not 2 > 1)", Type::Integer, "0"},
        {"(not 1 > 2)", Type::Integer, "1"},
        {"(not 3 - 5)", Type::Integer, "1"},
        {"(not 1 - 1)", Type::Integer, "1"},
        {"(not 1 + 1)", Type::Integer, "0"},
        // "not" negates the first operator's result only.
        {"(not 1 + 1 + 1)", Type::Integer, "1"},
        {"(not 1 - 1 + 5)", Type::Integer, "6"},
        // A joined string has int_value 0, so its negation is 1.
        {"(not \"1\" + \"2\")", Type::Integer, "1"},
        // A lone operand keeps its type; only int_value flips.
        {"(not \"0\")", Type::String, "0"},
        {"(not 0.5)", Type::Float, "0.5"},
        {"(not 2.5)", Type::Float, "2.5"},
    };
    for (const Expect& e : cases) check(e, eval(e.text));

    // The flip works on int_value, which a string leaves at 0 whatever its text says, so both "0"
    // and "1" end up with 1.
    EXPECT_EQ(eval("(not \"0\")").int_value(), 1);
    EXPECT_EQ(eval("(not \"1\")").int_value(), 1);
    // The integer form of the floats is untouched by the flip.
    EXPECT_EQ(drav::integer_form(eval("(not 0.5)")), 0);
    EXPECT_EQ(drav::integer_form(eval("(not 2.5)")), 2);
    // The negation is applied to the evaluated copy; the variable must still hold 7 afterwards.
    EXPECT_EQ(eval("(not i)").int_value(), 0);
    EXPECT_EQ(scope_.get("i")->int_value(), 7);
}

// ---- Operators ------------------------------------------------------------

TEST_F(Evaluator, Arithmetic) {
    // The operand types choose the reading. Two strings join under "+", but under the other
    // arithmetic operators both are read as integers. A string beside an Integer is read as an
    // integer, so "2.5" * 2 is 2 * 2 = 4; beside a Float it keeps its fraction, so "2.5" * 2.0 is
    // 5. Integer division truncates toward zero, giving -3 for -7 / 2. The digits expected for 1.0
    // / 3 need a long double wider than a double.
    const Expect cases[] = {
        {"(i + 2)", Type::Integer, "9"},
        {"(i - 9)", Type::Integer, "-2"},
        {"(i * 3)", Type::Integer, "21"},
        {"(7 / 2)", Type::Integer, "3"},
        {"(-7 / 2)", Type::Integer, "-3"},
        {"(7 / -2)", Type::Integer, "-3"},
        {"(i + f)", Type::Float, "7.5"},
        {"(f - i)", Type::Float, "-6.5"},
        {"(i * f)", Type::Float, "3.5"},
        {"(i / f)", Type::Float, "14"},
        {"(7 / 2.0)", Type::Float, "3.5"},
        {"(0.5 + 0.25)", Type::Float, "0.75"},
        {"(1.0 / 3)", Type::Float, "0.33333333333333333334"},
        {"(\"ab\" + \"cd\")", Type::String, "abcd"},
        {"(\"3\" + \"1\")", Type::String, "31"},
        {"(w + s)", Type::String, "ab4"},
        {"(\"3\" + 1)", Type::Integer, "4"},
        {"(\"1.5\" + 1)", Type::Integer, "2"},
        {"(1.5 + \"1\")", Type::Float, "2.5"},
        {"(\"2.5\" * 2)", Type::Integer, "4"},
        {"(\"2.5\" * 2.0)", Type::Float, "5"},
        {"(\"6\" - \"2\")", Type::Integer, "4"},
        {"(\"3\" * 2)", Type::Integer, "6"},
        {"(\"8\" / \"2\")", Type::Integer, "4"},
        {"(s / i)", Type::Integer, "0"},
        {"(i / s)", Type::Integer, "1"},
        {"(s - f)", Type::Float, "3.5"},
    };
    for (const Expect& e : cases) check(e, eval(e.text));
}

TEST_F(Evaluator, DivisionByZero) {
    // A zero on either side of the division gives zero instead of an error, and the result type
    // still follows the operands: 7 / 0 is an Integer, 7.0 / 0 a Float. Strings are converted
    // first, so "8" / "0" counts as an integer division.
    const Expect cases[] = {
        {"(7 / 0)", Type::Integer, "0"},     {"(0 / 7)", Type::Integer, "0"},
        {"(0 / 0)", Type::Integer, "0"},     {"(7.0 / 0)", Type::Float, "0"},
        {"(7 / 0.0)", Type::Float, "0"},     {"(0.0 / 0.0)", Type::Float, "0"},
        {"(\"8\" / \"0\")", Type::Integer, "0"},
        // The zero test gives a plain 0.0, not the signed quotient.
        {"(-0.0 / 5)", Type::Float, "0"},
        {"(5 / -0.0)", Type::Float, "0"},
    };
    for (const Expect& e : cases) check(e, eval(e.text));
    EXPECT_FALSE(std::isnan(eval("(0.0 / 0.0)").float_value()));
    EXPECT_FALSE(std::isinf(eval("(7.0 / 0)").float_value()));
}

TEST_F(Evaluator, IntegerArithmeticWrapsIn64Bits) {
    // The square, 4611686014132420609, still fits in 64 bits. Four times that is
    // 18446744056529682436, and taking off 2 to the power 64 leaves -17179869180. The fold must
    // carry the full 64-bit intermediate result from one step to the next for this to come out.
    check({"square", Type::Integer, "4611686014132420609"}, eval("(2147483647 * 2147483647)"));
    check({"square times 4", Type::Integer, "-17179869180"}, eval("(2147483647 * 2147483647 * 4)"));
    check({"square times 8", Type::Integer, "-34359738360"}, eval("(2147483647 * 2147483647 * 8)"));

    // The extremes are handed straight to apply_operator because an integer literal in an
    // expression is limited to 32 bits and would stop with "out of range".
    const Value max = Value::integer(INT64_MAX);
    const Value min = Value::integer(INT64_MIN);
    EXPECT_EQ(apply_operator(max, Value::integer(1), "+").int_value(), INT64_MIN);
    EXPECT_EQ(apply_operator(min, Value::integer(1), "-").int_value(), INT64_MAX);
    EXPECT_EQ(apply_operator(min, Value::integer(-1), "*").int_value(), INT64_MIN);
    // The one quotient that does not fit: this interpreter wraps it.
    const Value q = apply_operator(min, Value::integer(-1), "/");
    EXPECT_EQ(q.type, Type::Integer);
    EXPECT_EQ(q.int_value(), INT64_MIN);
    EXPECT_EQ(apply_operator(min, Value::integer(2), "/").int_value(), INT64_MIN / 2);
}

// Every place that computes an operator on plain numbers follows the one
// set of number rules: the general fold on Values, the two-integer fold,
// the number fold through a group (of two integers or not), and compound
// assignment in place.
TEST_F(Evaluator, EveryNumberPathAgrees) {
    // These cover zero, both signs, the two ends of the integer range, a fraction, negative zero
    // and not-a-number. Each is paired with every other and with itself, so the overflow and
    // zero-division rules are reached from both sides.
    const Value numbers[] = {Value::integer(0),         Value::integer(1),        Value::integer(-1),
                             Value::integer(7),         Value::integer(-3),       Value::integer(INT64_MAX),
                             Value::integer(INT64_MIN), float_value(2.5L),        float_value(-0.0L),
                             float_value(std::numeric_limits<long double>::quiet_NaN())};
    const char* const ops[] = {"+", "-", "*", "/", ">", "<", ">=", "<=", "==", "!=", "and", "or"};
    for (const Value& a : numbers) {
        for (const Value& b : numbers) {
            Scope scope;
            scope.bind("a", make_value(a));
            scope.bind("b", make_value(b));
            for (const std::string op : ops) {
                // The operator on plain Values is the reference that the other routes are measured
                // against.
                const Value want = apply_operator(a, b, op);
                const std::string where = drav::text_form(a) + " " + op + " " + drav::text_form(b);
                for (const std::string& text : {"(a " + op + " b)", "(a " + op + " (b))", "((a) " + op + " b)"}) {
                    const Value got = evaluate_expression(text, scope, true);
                    // Results are compared by type and text form instead of by value, since a
                    // not-a-number is unequal to itself and would fail even where the paths agree.
                    EXPECT_EQ(got.type, want.type) << where << " as " << text;
                    EXPECT_EQ(drav::text_form(got), drav::text_form(want)) << where << " as " << text;
                }
                // Groups of two integers inside the number fold.
                const Value nested_want = apply_operator(want, apply_operator(b, a, op), op);
                // Swapping the operands in the second group makes order matter: with a = 7, b = -3
                // and "-", the groups are 10 and -10, and the whole is 20.
                const std::string nested = "((a " + op + " b) " + op + " (b " + op + " a))";
                const Value nested_got = evaluate_expression(nested, scope, true);
                EXPECT_EQ(nested_got.type, nested_want.type) << where << " as " << nested;
                EXPECT_EQ(drav::text_form(nested_got), drav::text_form(nested_want)) << where << " as " << nested;
                // Only the four arithmetic operators are tried as compound assignments. The length
                // test drops operators such as "==" and "and"; the search then drops the single
                // characters ">" and "<".
                if (op.size() != 1 || std::string("+-*/").find(op) == std::string::npos) continue;
                Scope local;
                // The first statement creates t in a new local scope for each operator, so the
                // compound assignment starts from a and not from an earlier result. The operands
                // themselves are found through the other scope.
                drav::run_statements(drav::split_statements("t = a\nt " + op + "= b\n"), &scope, &local);
                const Value* t = local.get("t");
                ASSERT_NE(t, nullptr) << where;
                EXPECT_EQ(t->type, want.type) << where << " as compound assignment";
                EXPECT_EQ(drav::text_form(*t), drav::text_form(want)) << where << " as compound assignment";
            }
        }
    }
}

// A group inside the number fold counts one level of nesting whichever
// way it is read (two integers directly, or any other group): at the
// limit it stops with the orderly error, below it it is read.
TEST_F(Evaluator, NumberFoldGroupsCountAgainstTheNestingLimit) {
    Scope scope;
    scope.bind("a", make_value(Value::integer(3)));
    scope.bind("f", make_value(float_value(1.5L)));
    // The nesting limit is a global setting, so it is saved here and put back at the end;
    // otherwise the lowered limit would carry over into tests that run later in the same process.
    const int saved = drav::max_nesting();
    const drav::NestingGuard held;  // a level below the fold's own, as a running body has
    // Leaves room for exactly one more level. Each expression below needs just that one, including
    // the text with two groups, because they stand side by side and not inside each other. One
    // less must therefore make every one of them fail.
    const int limit = drav::detail::g_nesting + 1;
    for (const char* text : {"((a + 1) + 2)", "((a < 4) and (a > 2))", "((f + 1) + 2)", "(1 + (a + 1) - a)"}) {
        const auto expr = drav::compile_expr(text);
        // Read once within the limit first, so that its groups are compiled.
        drav::set_max_nesting(limit);
        EXPECT_NO_THROW(drav::evaluate_compiled(*expr, scope, true)) << text;
        drav::set_max_nesting(limit - 1);
        EXPECT_THROW(drav::evaluate_compiled(*expr, scope, true), DravError) << text;
    }
    drav::set_max_nesting(saved);
}

TEST_F(Evaluator, ComparisonsAndLogic) {
    // Ordering reads strings as numbers, so "10" < "9" is 0 although it would be 1 alphabetically.
    // Equality of two strings compares text, so "1" and "1.0" differ, but a number on either side
    // makes it numeric. "and" and "or" use integer forms: 0.5 counts as 0 and -1 as true. Once the
    // left side decides, the right is not converted, so "(0 and "abc")" raises no error.
    const Expect cases[] = {
        {"(2 > 1.5)", Type::Integer, "1"},
        {"(\"10\" < \"9\")", Type::Integer, "0"},
        {"(\"1.5\" > \"1.25\")", Type::Integer, "1"},
        {"(2 >= 2)", Type::Integer, "1"},
        {"(2 <= 2.0)", Type::Integer, "1"},
        {"(2 < 2)", Type::Integer, "0"},
        {"(3 > 2 > 0)", Type::Integer, "1"},
        {"(1 == 1.0)", Type::Integer, "1"},
        {"(\"5\" == 5)", Type::Integer, "1"},
        {"(\"1\" == \"1.0\")", Type::Integer, "0"},
        {"(\"1\" != \"1.0\")", Type::Integer, "1"},
        {"(1 != 1.0)", Type::Integer, "0"},
        {"(w == \"ab\")", Type::Integer, "1"},
        {"(w == \"AB\")", Type::Integer, "0"},
        {"(l == '[1, \"a\"]')", Type::Integer, "1"},
        {"(2 and 3)", Type::Integer, "1"},
        {"(2 and 0)", Type::Integer, "0"},
        {"(-1 and -1)", Type::Integer, "1"},
        {"(0 or 0.5)", Type::Integer, "0"},
        {"(0 or 2)", Type::Integer, "1"},
        {"(5 or 7)", Type::Integer, "1"},
        {"(0.5 and 1)", Type::Integer, "0"},
        {"(0 and \"abc\")", Type::Integer, "0"},
        {"(1 or \"abc\")", Type::Integer, "1"},
        {"(s and 1)", Type::Integer, "1"},
    };
    for (const Expect& e : cases) check(e, eval(e.text));
}

TEST_F(Evaluator, OrderingWithNotANumber) {
    const Value nan = float_value(std::numeric_limits<long double>::quiet_NaN());
    const Value one = Value::integer(1);
    // All four orderings must be false when either side is not a number, even ">=" against itself.
    // Deriving ">=" by negating "<" would break this, because it would turn that false into a 1.
    for (const char* op : {">", ">=", "<", "<="}) {
        EXPECT_EQ(apply_operator(nan, one, op).int_value(), 0) << op;
        EXPECT_EQ(apply_operator(one, nan, op).int_value(), 0) << op;
        EXPECT_EQ(apply_operator(nan, nan, op).int_value(), 0) << op;
    }
    EXPECT_EQ(apply_operator(nan, nan, "==").int_value(), 0);
    EXPECT_EQ(apply_operator(nan, nan, "!=").int_value(), 1);
    // The text "nan" is a valid number to the float reading, so these cases reach the same
    // ordering rule through strings instead of failing to convert.
    check({"(\"nan\" < 1)", Type::Integer, "0"}, eval("(\"nan\" < 1)"));
    check({"(\"nan\" >= \"nan\")", Type::Integer, "0"}, eval("(\"nan\" >= \"nan\")"));
}

TEST_F(Evaluator, UnknownOperatorsGiveUnspecified) {
    // Operators must match exactly, case included: "AND" is unknown although "and" is not, and "="
    // is no comparison. An unknown operator yields an Unspecified value, not an error.
    for (const char* text : {"(1 % 2)", "(1 = 1)", "(1 AND 1)", "(1 => 1)", "(\"a\" x \"b\")", "(1 === 1)"}) {
        EXPECT_EQ(eval(text).type, Type::Unspecified) << text;
    }
    // The unknown operator does not read its operands as numbers.
    EXPECT_EQ(eval("(\"a\" % \"b\")").type, Type::Unspecified);
}

TEST_F(Evaluator, ResultsOfLogicAreExactlyZeroOrOne) {
    // 5 and 7 are telling operands because a bitwise "and" would give 5 and a bitwise "or" 7, so
    // the test would notice if either replaced the logical form.
    for (const char* op : {"and", "or", "==", "!=", ">", ">=", "<", "<="}) {
        const Value v = apply_operator(Value::integer(5), Value::integer(7), op);
        EXPECT_EQ(v.type, Type::Integer) << op;
        EXPECT_TRUE(v.int_value() == 0 || v.int_value() == 1) << op;
    }
}

TEST_F(Evaluator, OperandsAreNotChanged) {
    // Reading the string as a number for the computation must not store the converted number back
    // into the operand, neither in a Value passed directly nor in a scope variable.
    const Value s = Value::string("3");
    const Value f = float_value(1.5L);
    apply_operator(s, f, "+");
    apply_operator(s, f, "<");
    EXPECT_EQ(s.type, Type::String);
    EXPECT_EQ(f.type, Type::Float);
    eval("(s + 1)");
    EXPECT_EQ(scope_.get("s")->type, Type::String);
}

// The right side of "->" is evaluated to get the member's name, so a quoted text and a variable
// holding "count" both work. A bare count is not bound in the scope and fails as a number, which
// NumberErrors checks.
TEST_F(Evaluator, MemberAccess) {
    check({"(obj -> \"count\")", Type::Integer, "3"}, eval("(obj -> \"count\")"));
    check({"(obj -> key)", Type::Integer, "3"}, eval("(obj -> key)"));
    const Value m = eval("(obj -> \"m\")");
    EXPECT_EQ(m.type, Type::Func);
    EXPECT_TRUE(m.is_method);
    EXPECT_EQ(m.owner(), object_);
    // A copy: writing into the result leaves the member alone.
    Value count = eval("(obj -> \"count\")");
    count.set_int(10);
    EXPECT_EQ(object_->members().get("count")->int_value(), 3);
}

// ---- Errors ----------------------------------------------------------------

struct ErrorCase {
    // The message names the conversion that failed, so comparing it also proves whether the
    // operand was read as an integer or as a float.
    const char* text;
    const char* kind;
    const char* message;
};

TEST_F(Evaluator, NumberErrors) {
    // A point in the token selects stold, as "foo.bar" shows. Arithmetic beside an Integer uses
    // stoi, while ordering and mixed equality use stold. Spacing counts: "-5" is a literal, but in
    // "(- 5)" the sign stands alone and does not read as a number, and a doubled space is an error
    // too.
    const ErrorCase cases[] = {
        {"foo", "invalid argument", "stoi"},
        {"(foo + 1)", "invalid argument", "stoi"},
        {"foo.bar", "invalid argument", "stold"},
        {"(1  + 2)", "invalid argument", "stoi"},
        {"(- 5)", "invalid argument", "stoi"},
        {"(- i)", "invalid argument", "stoi"},
        {"3000000000", "out of range", "stoi"},
        {"-2147483649", "out of range", "stoi"},
        {"1.0e99999", "out of range", "stold"},
        {"(\"abc\" + 1)", "invalid argument", "stoi"},
        {"(1 + \"abc\")", "invalid argument", "stoi"},
        {"(1.5 + \"abc\")", "invalid argument", "stold"},
        {"(\"abc\" < \"abd\")", "invalid argument", "stold"},
        {"(\"abc\" and 1)", "invalid argument", "stoi"},
        {"(1 and \"abc\")", "invalid argument", "stoi"},
        {"(0 or \"abc\")", "invalid argument", "stoi"},
        {"(\"abc\" == 1)", "invalid argument", "stold"},
        {"(1 != \"abc\")", "invalid argument", "stold"},
        {"(\"a\" * 3)", "invalid argument", "stoi"},
        {"(w - w)", "invalid argument", "stoi"},
        {"(obj -> count)", "invalid argument", "stoi"},
        {"(\"3000000000\" + 1)", "out of range", "stoi"},
    };
    for (const ErrorCase& c : cases) {
        try {
            eval(c.text);
            ADD_FAILURE() << c.text << ": no error";
        } catch (const DravError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text;
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST_F(Evaluator, OrderlyErrors) {
    // A missing member and an operator with nothing after it are the
    // interpreter's own script errors.
    for (const char* text : {"(obj -> \"missing\")", "(i -> \"count\")", "(1 +)", "(1 + 2 - 3 +)"}) {
        // Only the kind is compared here, which is enough to separate these errors from the
        // conversion failures above.
        try {
            eval(text);
            ADD_FAILURE() << text << ": no error";
        } catch (const DravError& e) {
            EXPECT_EQ(e.kind(), drav::kScriptError) << text;
        }
    }
}

// What a computation gives: the type and text form of its Value, or the
// error it stops with.
template <class Compute>
std::string outcome_of(Compute compute) {
    // Putting the value or the error into one string lets two computations be compared with a
    // single EXPECT_EQ, whether they succeed or fail. Of an error only its message is kept, so a
    // difference in kind alone would not show.
    try {
        const Value v = compute();
        return std::string(drav::type_name(v.type)) + " " + drav::text_form(v);
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

// The shapes read without the general fold (one operand, a member read
// with a quoted key, two names or literals around an operator) give what the general fold gives on the same compiled
// expression, errors included, as values and as conditions.
TEST_F(Evaluator, EveryShapeAgreesWithTheGeneralFold) {
    using drav::CompiledExpr;
    // The list mixes successes with failures on purpose: unbound names, missing members, member
    // access on non-objects and a literal that does not fit, since a shortcut must also fail with
    // the same message.
    const char* const texts[] = {
        "(i)",        "(f)",         "(w)",           "(l)",          "(obj)",       "(\"abc\")",
        "('x')",      "(\"\")",      "(-1)",          "(-0)",         "(-2.5)",      "(1000000007)",
        "(2147483648)", "(nosuch)",  "(7)",           "(0.25)",       "((i))",       "(s)",
        "(obj -> \"count\")", "(obj -> 'count')", "(obj -> \"m\")", "(obj -> \"nosuch\")",
        "(w -> \"count\")", "(nosuch -> \"count\")", "(obj -> key)", "(i -> \"count\")", "(l -> \"a\")",
        "(i + five)", "(w == \"ab\")", "(s * 2)",     "(w + w)",      "(w < 1)",     "(nosuch + 1)",
        "(l == l)",   "(f / 0)",     "(\"ab\" != w)", "(obj == obj)", "(i and 0)",   "(-1 - -1)",
        "(s + 0.5)",  "(w or 0)",    "(i > nosuch)",  "(1 == \"1\")", "(l + 1)",     "(obj and 1)",
    };
    auto outcome = [&](const CompiledExpr& e) {
        return outcome_of([&] { return drav::evaluate_compiled(e, scope_, true); });
    };
    // Runs the expression as a condition. The token is given the already compiled expression, so
    // the shape set by the caller is the one that gets tested.
    auto truth = [&](const std::shared_ptr<const CompiledExpr>& e, const char* text) -> std::string {
        drav::Token token;
        token.text = text;
        token.expr = e;
        try {
            return drav::condition_holds(token, scope_) ? "true" : "false";
        } catch (const std::exception& error) {
            return std::string("error ") + error.what();
        }
    };
    for (const char* text : texts) {
        // The text is compiled twice so that one copy can be forced onto the general fold while
        // the other keeps the shape it was given. Were both the same object, the comparison would
        // prove nothing, and the shape check below would fail.
        const auto fast = drav::compile_expr(text);
        const auto general = drav::compile_expr(text);
        const_cast<CompiledExpr&>(*general).shape = CompiledExpr::Shape::General;
        // This text takes its member name from a variable instead of a quoted key, so no special
        // shape is demanded of it; its results are still compared.
        if (std::string_view(text) != "(obj -> key)") {
            EXPECT_NE(fast->shape, CompiledExpr::Shape::General) << text;
        }
        for (int round = 0; round < 2; ++round) {  // the second with the caches filled
            EXPECT_EQ(outcome(*fast), outcome(*general)) << text;
            EXPECT_EQ(truth(fast, text), truth(general, text)) << text;
        }
    }
    // Read in place: the bound Value itself, a literal's kept Value; null
    // for anything computed.
    EXPECT_EQ(drav::value_in_place(*drav::compile_expr("(i)"), scope_), scope_.get("i"));
    // The compiled expression is held in a variable because the returned pointer refers to a Value
    // kept with it. Asking again must return the same pointer, which shows the literal is not
    // rebuilt on each read.
    const auto literal = drav::compile_expr("(\"abc\")");
    const Value* kept = drav::value_in_place(*literal, scope_);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text(), "abc");
    EXPECT_EQ(drav::value_in_place(*literal, scope_), kept);
    // An unbound name gives null here and raises no error; the conversion error appears only when
    // the expression is evaluated.
    EXPECT_EQ(drav::value_in_place(*drav::compile_expr("(nosuch)"), scope_), nullptr);
    EXPECT_EQ(drav::value_in_place(*drav::compile_expr("(i + 1)"), scope_), nullptr);
    EXPECT_EQ(drav::value_in_place(*drav::compile_expr("(obj -> \"count\")"), scope_), nullptr);
}

// `==` and `!=` on two texts, compared in place, agree with the operator
// on Values for every pair of kinds (a text that does not read as a number
// fails against a number either way).
TEST_F(Evaluator, TextEqualityAgreesWithTheOperator) {
    // The function's text is the same as one of the strings below, so a function and a string with
    // equal text meet in a pair. "1" and "1.0" are included because they are equal as numbers but
    // not as texts.
    Value func;
    func.type = Type::Func;
    func.set_text("{end 1}");
    Value list;
    list.type = Type::List;
    list.items_mut().push_back(make_value(Value::string("ab")));
    const Value values[] = {Value::string(""),    Value::string("ab"),      Value::string("1"),
                            Value::string("1.0"), Value::string("{end 1}"), func,
                            Value::integer(1),    float_value(1.0L),        list};
    for (const Value& a : values) {
        for (const Value& b : values) {
            Scope scope;
            scope.bind("a", make_value(a));
            scope.bind("b", make_value(b));
            for (const std::string op : {"==", "!="}) {
                // The expected outcome may itself be an error, as for "ab" against the Integer 1;
                // the expression must then stop with the same message.
                const std::string want = outcome_of([&] { return apply_operator(a, b, op); });
                const std::string where = drav::text_form(a) + " " + op + " " + drav::text_form(b);
                for (const std::string& text : {"(a " + op + " b)", "((a) " + op + " b)", "(a " + op + " (b))"}) {
                    EXPECT_EQ(outcome_of([&] { return evaluate_expression(text, scope, true); }), want)
                        << where << " as " << text;
                }
            }
        }
    }
}

// Joining strings in a chain, where the fold appends to a result of its
// own, gives what the operator gives step by step, and leaves the
// variables it read as they were.
TEST_F(Evaluator, StringJoinsAgreeWithTheOperator) {
    Value func;
    func.type = Type::Func;
    func.set_text("{end 1}");
    // The integer makes some chains leave string joining midway: "7" + "7" + 2 joins to "77" and
    // then adds to 79, while 2 + "7" + "ab" reaches 9 and fails on "ab". An append shortcut must
    // give way to the operator's rules at that point.
    const Value values[] = {Value::string(""), Value::string("ab"), Value::string("7"), func, Value::integer(2)};
    for (const Value& a : values) {
        for (const Value& b : values) {
            for (const Value& c : values) {
                Scope scope;
                scope.bind("a", make_value(a));
                scope.bind("b", make_value(b));
                scope.bind("c", make_value(c));
                const std::string want =
                    outcome_of([&] { return apply_operator(apply_operator(a, b, "+"), c, "+"); });
                const std::string where = drav::text_form(a) + " + " + drav::text_form(b) + " + " + drav::text_form(c);
                // The groups keep the left-to-right order, so all four spellings have the same
                // expected outcome while varying whether an operand or the running result comes
                // from a group.
                for (const char* text : {"(a + b + c)", "((a + b) + c)", "(a + (b) + c)", "((a) + b + c)"}) {
                    EXPECT_EQ(outcome_of([&] { return evaluate_expression(text, scope, true); }), want) << where << " as " << text;
                }
                // Checked after all four spellings, failed ones included: an append made to the
                // first variable's own text instead of to a separate result would show up here.
                EXPECT_EQ(drav::text_form(*scope.get("a")), drav::text_form(a)) << where;
            }
        }
    }
}

}  // namespace
