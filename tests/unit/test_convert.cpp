// Conversions between Value types: every row of the conversion table, the
// "%.20Lg" and "%Lf" number forms, both list forms, the integer and float
// readers with their errors, float-to-integer truncation, the bytes target
// that keeps stale text, and the accessors that convert in place.
#include <gtest/gtest.h>

#include "value_builders.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "value/convert.h"
#include "value/error.h"
#include "value/value.h"

namespace {

using drav::as_bytes;
using drav::as_float;
using drav::as_integer;
using drav::as_list;
using drav::as_string;
using drav::convert_value;
using drav::DravError;
using drav::make_value;
using drav::read_float_text;
using drav::read_integer_text;
using drav::text_form;
using drav::Type;
using drav::Value;

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNan = std::numeric_limits<long double>::quiet_NaN();

using drav::testing::float_value;

// Sets the type and the text by hand, braces included. Conversions to "string" and "func" are
// expected to hand that text back as it stands.
Value func_value(std::string source) {
    Value v;
    v.type = Type::Func;
    v.set_text(std::move(source));
    return v;
}

// Sets nothing but the type tag; the payload fields stay as the default constructor left them.
// Such a value shows what a conversion makes of a type without content: empty text for the string
// target, 0 for the numeric ones.
Value of_type(Type t) {
    Value v;
    v.type = t;
    return v;
}

using drav::testing::list_of;

// Expects `f` to throw a DravError of the given kind and message.
template <typename F>
void expect_error(F f, const std::string& kind, const std::string& message, const std::string& label) {
    // A normal return of `f` is recorded by ADD_FAILURE, which does not stop the caller's loop, so
    // the remaining inputs are still tried. An exception of another type passes through this
    // helper and ends the whole test.
    try {
        f();
        ADD_FAILURE() << label << ": no error";
    } catch (const DravError& e) {
        EXPECT_EQ(e.kind(), kind) << label;
        EXPECT_EQ(std::string(e.what()), message) << label;
    }
}

// ---- Target "string" ------------------------------------------------------

struct TextCase {
    const char* name;
    Value value;
    std::string text;
};

TEST(Convert, TextForms) {
    // With 20 significant digits, %Lg prints plain digits while the decimal exponent is from -4 to
    // 19 and switches to exponent form outside that range. Hence 1e19 and 2^-12 (2.44e-4) come out
    // in full, but 1e20 and 2^-14 (6.1e-5) do not. Trailing zeros are dropped, which turns 3.0
    // into "3".
    const TextCase cases[] = {
        {"integer", Value::integer(-42), "-42"},
        {"zero", Value::integer(0), "0"},
        {"64-bit integer", Value::integer(INT64_MIN), "-9223372036854775808"},
        {"float 2.5", float_value(2.5L), "2.5"},
        {"float 3.0", float_value(3.0L), "3"},
        {"float -0.25", float_value(-0.25L), "-0.25"},
        {"float 0.1", float_value(0.1L), "0.1"},
        {"float 1e19", float_value(1e19L), "10000000000000000000"},
        {"float 1e20", float_value(1e20L), "1e+20"},
        {"float 2^-12", float_value(0.000244140625L), "0.000244140625"},
        {"float 2^-14", float_value(0.00006103515625L), "6.103515625e-05"},
        {"float 2^53 + 1", float_value(9007199254740993.0L), "9007199254740993"},
        {"float infinity", float_value(kInf), "inf"},
        {"float -infinity", float_value(-kInf), "-inf"},
        {"func", func_value("{x = 1}"), "{x = 1}"},
        {"string", Value::string("a b"), "a b"},
        {"unspecified", Value(), ""},
        {"cfunc", of_type(Type::CFunc), ""},
        {"bytes", of_type(Type::Bytes), ""},
        {"scaffold", of_type(Type::Scaffold), ""},
        {"destroyed", of_type(Type::Destroyed), ""},
    };
    for (const TextCase& c : cases) {
        const Value converted = convert_value(c.value, Type::String);
        EXPECT_EQ(converted.type, Type::String) << c.name;
        EXPECT_EQ(converted.text(), c.text) << c.name;
        EXPECT_EQ(text_form(c.value), c.text) << c.name;
    }
}

TEST(Convert, BracketedListForm) {
    // Strings inside a list are quoted but their own quotes are left as they are, so the form
    // cannot be parsed back reliably: one element a", "b would print the same as the two elements
    // a and b. An element with an empty text form still gets its separators.
    const TextCase cases[] = {
        {"empty", list_of({}), "[]"},
        {"mixed", list_of({Value::integer(1), Value::string("a"), float_value(2.5L), list_of({Value::integer(3)})}),
         "[1, \"a\", 2.5, [3]]"},
        {"blank in a string, empty list", list_of({Value::integer(1), Value::string("a b"), list_of({})}),
         "[1, \"a b\", []]"},
        {"nested strings stay quoted", list_of({list_of({Value::string("x")})}), "[[\"x\"]]"},
        {"quote not escaped", list_of({Value::string("a\"b")}), "[\"a\"b\"]"},
        {"empty text forms leave nothing", list_of({Value::integer(1), Value(), of_type(Type::Bytes)}),
         "[1, , ]"},
        {"func element unquoted", list_of({func_value("{x}")}), "[{x}]"},
        {"empty string", list_of({Value::string("")}), "[\"\"]"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(convert_value(c.value, Type::String).text(), c.text) << c.name;
    }
}

// ---- Target "func" --------------------------------------------------------

TEST(Convert, FuncTarget) {
    // This target differs from "string" in two ways. Floats get six fixed decimals and no
    // exponent, so 1e20 is written out in full. A list is joined with " ," and the strings
    // directly in it lose their quotes, whereas strings one level deeper keep theirs.
    const TextCase cases[] = {
        {"integer", Value::integer(5), "5"},
        {"negative integer", Value::integer(-5), "-5"},
        {"float 2.5", float_value(2.5L), "2.500000"},
        {"float -0.25", float_value(-0.25L), "-0.250000"},
        {"float 1e20", float_value(1e20L), "100000000000000000000.000000"},
        {"list", list_of({Value::integer(1), Value::string("a")}), "[1 ,a]"},
        {"nested list", list_of({Value::integer(1), Value::string("a"), list_of({Value::integer(3)})}),
         "[1 ,a ,[3]]"},
        {"nested list keeps its quotes", list_of({list_of({Value::string("b")})}), "[[\"b\"]]"},
        {"empty list", list_of({}), "[]"},
        {"string unchanged", Value::string("x y"), "x y"},
        {"unspecified", Value(), ""},
        {"bytes", of_type(Type::Bytes), ""},
        {"scaffold", of_type(Type::Scaffold), ""},
    };
    for (const TextCase& c : cases) {
        const Value converted = convert_value(c.value, Type::Func);
        EXPECT_EQ(converted.type, Type::String) << c.name;  // never becomes a "func"
        EXPECT_EQ(converted.text(), c.text) << c.name;
    }
    const Value f = convert_value(func_value("{x = 1}"), Type::Func);
    EXPECT_EQ(f.type, Type::Func);
    EXPECT_EQ(f.text(), "{x = 1}");
}

// ---- Target "integer" -----------------------------------------------------

struct IntegerText {
    std::string text;
    int64_t value;
};

TEST(Convert, IntegerReader) {
    // The reader works in base 10, skips leading whitespace, takes one sign and stops at the first
    // character that is not a digit. So "0x1A" gives 0, read from the digit before the x. Leading
    // zeros do not count towards the range: the twenty digits of "00000000002147483647" still fit.
    const IntegerText cases[] = {
        {"12abc", 12},      {"  -7", -7},     {"0x1A", 0},
        {"1.9", 1},         {"+5", 5},        {"\t\n 5", 5},
        {"\v\f\r8", 8},     {"-0", 0},        {"007", 7},
        {"2147483647", 2147483647},           {"-2147483648", -2147483648LL},
        {"00000000002147483647", 2147483647}, {"5 6", 5},
    };
    for (const IntegerText& c : cases) {
        EXPECT_EQ(read_integer_text(c.text), c.value) << c.text;
        const Value v = convert_value(Value::string(c.text), Type::Integer);
        EXPECT_EQ(v.type, Type::Integer) << c.text;
        EXPECT_EQ(v.int_value(), c.value) << c.text;
    }
}

TEST(Convert, IntegerReaderErrors) {
    // At least one digit must follow the optional sign directly. "- 5" fails on the blank after
    // the sign, "+-5" on the second sign, and ".5" because a point is not a digit to this reader.
    for (const std::string text : {"abc", "", " ", "-", "+", "- 5", "+-5", "x1", ".5"}) {
        expect_error([&] { read_integer_text(text); }, "invalid argument", "stoi", "'" + text + "'");
        expect_error([&] { convert_value(Value::string(text), Type::Integer); }, "invalid argument", "stoi",
                     "convert '" + text + "'");
    }
    // 2147483648 and -2147483649 lie one past each end of the 32-bit range. 4294967296 is 2^32,
    // whose low 32 bits are all zero; a reader that cut the number down instead of checking the
    // range would return 0 for it.
    for (const std::string text :
         {"3000000000", "2147483648", "-2147483649", "99999999999999999999999999", "4294967296"}) {
        expect_error([&] { read_integer_text(text); }, "out of range", "stoi", text);
        expect_error([&] { convert_value(Value::string(text), Type::Integer); }, "out of range", "stoi",
                     "convert " + text);
    }
}

TEST(Convert, FloatToIntegerTruncatesInto32Bits) {
    // Inside the 32-bit range the fraction is cut off towards zero, so -2.9 gives -2. The rows
    // outside it, both infinities and not-a-number included, give -2147483648. That is also the
    // regular result for -2147483648.0, so a caller cannot tell the two cases apart.
    const std::pair<long double, int64_t> cases[] = {
        {2.9L, 2},
        {-2.9L, -2},
        {-0.5L, 0},
        {2147483647.0L, 2147483647},
        {-2147483648.0L, -2147483648LL},
        {2147483648.0L, -2147483648LL},
        {3000000000.0L, -2147483648LL},
        {-3000000000.0L, -2147483648LL},
        {1e30L, -2147483648LL},
        {kInf, -2147483648LL},
        {-kInf, -2147483648LL},
        {kNan, -2147483648LL},
    };
    for (const auto& [f, expected] : cases) {
        const Value v = convert_value(float_value(f), Type::Integer);
        EXPECT_EQ(v.type, Type::Integer) << static_cast<double>(f);
        EXPECT_EQ(v.int_value(), expected) << static_cast<double>(f);
    }
}

TEST(Convert, IntegerFromOtherTypesIsAnInteger) {
    // The number itself is this interpreter's choice (0); the type is fixed.
    for (const Value& v : {Value(), list_of({Value::integer(5)}), func_value("{5}"), of_type(Type::Bytes),
                           of_type(Type::Scaffold), of_type(Type::CFunc), of_type(Type::Destroyed)}) {
        // No error is expected for these inputs, in contrast to unreadable strings. The block text
        // "{5}" and the list holding 5 also give 0, so neither text nor elements are searched for
        // a number.
        const Value converted = convert_value(v, Type::Integer);
        EXPECT_EQ(converted.type, Type::Integer);
        EXPECT_EQ(converted.int_value(), 0);
    }
}

// ---- Target "float" -------------------------------------------------------

struct FloatText {
    std::string text;
    long double value;
};

TEST(Convert, FloatReader) {
    // Unlike the integer reader, this one understands hexadecimal: "0x10" is 16 and "0x1p4" is 1 *
    // 2^4 = 16. It stops where the number ends, so "1e" drops the incomplete exponent and gives 1.
    const FloatText cases[] = {
        {"1e3", 1000.0L},  {"0x10", 16.0L}, {" 2.5kg", 2.5L}, {"1.5e2", 150.0L}, {"1.2.3", 1.2L},
        {".5", 0.5L},      {"5.", 5.0L},    {"-0.25", -0.25L}, {"+7", 7.0L},     {"1e", 1.0L},
        {"0x1p4", 16.0L},  {"12abc", 12.0L}, {"\t\n3", 3.0L},
        {"inf", kInf},     {"-Infinity", -kInf}, {"INF", kInf},
        {"9007199254740993", 9007199254740993.0L},
    };
    for (const FloatText& c : cases) {
        // The comparison is exact: the text and the L literal must round to the same long double.
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through double
        // would show up here.
        EXPECT_EQ(read_float_text(c.text), c.value) << c.text;
        const Value v = convert_value(Value::string(c.text), Type::Float);
        EXPECT_EQ(v.type, Type::Float) << c.text;
        EXPECT_EQ(v.float_value(), c.value) << c.text;
    }
    for (const std::string text : {"nan", "NaN", "-nan"}) {
        EXPECT_TRUE(std::isnan(read_float_text(text))) << text;
    }
}

TEST(Convert, FloatReaderErrors) {
    for (const std::string text : {"abc", "", " ", ".", "-", "e5", "x1"}) {
        expect_error([&] { read_float_text(text); }, "invalid argument", "stold", "'" + text + "'");
        expect_error([&] { convert_value(Value::string(text), Type::Float); }, "invalid argument", "stold",
                     "convert '" + text + "'");
    }
    // A result too small to represent is an error as well: "1e-99999" is reported as out of range
    // and does not become 0.
    for (const std::string text : {"1e99999", "-1e99999", "1e-99999"}) {
        expect_error([&] { read_float_text(text); }, "out of range", "stold", text);
        expect_error([&] { convert_value(Value::string(text), Type::Float); }, "out of range", "stold",
                     "convert " + text);
    }
}

TEST(Convert, IntegerToFloatIsExact) {
    for (const int64_t i : {int64_t{9007199254740993}, int64_t{-9007199254740993}, INT64_MAX, INT64_MIN,
                            int64_t{0}}) {
        const Value v = convert_value(Value::integer(i), Type::Float);
        EXPECT_EQ(v.type, Type::Float);
        EXPECT_EQ(v.float_value(), static_cast<long double>(i));
        // Casting back shows that no digit was lost. This needs a long double with a wide enough
        // significand, such as the 64 bits on x86; with 53 bits INT64_MAX would round up to 2^63,
        // which no longer fits the cast.
        EXPECT_EQ(static_cast<int64_t>(v.float_value()), i) << i;
    }
    EXPECT_EQ(text_form(convert_value(Value::integer(9007199254740993), Type::Float)), "9007199254740993");
}

TEST(Convert, FloatFromOtherTypesIsAFloat) {
    for (const Value& v : {Value(), list_of({Value::integer(5)}), func_value("{5}"), of_type(Type::Bytes)}) {
        const Value converted = convert_value(v, Type::Float);
        EXPECT_EQ(converted.type, Type::Float);
        EXPECT_EQ(converted.float_value(), 0.0L);
    }
}

// ---- Targets without a row, own type, bytes --------------------------------

TEST(Convert, TargetsWithoutARowChangeNothing) {
    // "list", "cfunc", "scaffold" and "unspecified" name real types, yet they are handled like a
    // made-up name: the value comes back unchanged and no error is raised. A caller that needs the
    // target type has to check `type` afterwards.
    for (const char* target : {"list", "cfunc", "scaffold", "unspecified", "banana", ""}) {
        const Value v = convert_value(Value::integer(5), target);
        EXPECT_EQ(v.type, Type::Integer) << target;
        EXPECT_EQ(v.int_value(), 5) << target;
    }
    const Value s = convert_value(Value::string("abc"), Type::List);
    EXPECT_EQ(s.type, Type::String);
    EXPECT_EQ(s.text(), "abc");
}

TEST(Convert, TargetNamesReachTheirRows) {
    EXPECT_EQ(convert_value(Value::integer(5), "string").text(), "5");
    EXPECT_EQ(convert_value(Value::string("7"), "integer").int_value(), 7);
    EXPECT_EQ(convert_value(Value::string("2.5"), "float").float_value(), 2.5L);
    EXPECT_EQ(convert_value(Value::string("abc"), "bytes").type, Type::Bytes);
    EXPECT_EQ(convert_value(float_value(2.5L), "func").text(), "2.500000");
    EXPECT_EQ(convert_value(Value::integer(5), "String").type, Type::Integer);  // case-sensitive
}

TEST(Convert, OwnTypeIsReturnedUnchanged) {
    Value s = Value::string("x");
    s.set_int(9);  // a stale payload survives
    const Value same = convert_value(s, Type::String);
    EXPECT_EQ(same.text(), "x");
    EXPECT_EQ(same.int_value(), 9);

    Value b = of_type(Type::Bytes);
    b.bytes_mut() = {1, 2};
    EXPECT_EQ(convert_value(b, Type::Bytes).bytes(), (std::vector<uint8_t>{1, 2}));

    const Value i = convert_value(Value::integer(5), Type::Integer);
    EXPECT_EQ(i.int_value(), 5);
}

TEST(Convert, OtherFieldsAreCarriedOver) {
    Value v = Value::integer(5);
    v.bytes_mut() = {7};
    const Value s = convert_value(v, Type::String);
    EXPECT_EQ(s.text(), "5");
    EXPECT_EQ(s.int_value(), 5);
    EXPECT_EQ(s.bytes(), (std::vector<uint8_t>{7}));
}

TEST(Convert, BytesKeepTextUntilNormalise) {
    Value v = convert_value(Value::string("abc"), Type::Bytes);
    EXPECT_EQ(v.type, Type::Bytes);
    // The text is not turned into bytes. The conversion changes the type and leaves "abc" in the
    // text field until normalise drops it, so a caller that wants the characters must read text()
    // before that.
    EXPECT_TRUE(v.bytes().empty());
    EXPECT_EQ(v.text(), "abc");
    drav::normalise(v);
    EXPECT_EQ(v.text(), "");

    const Value from_int = convert_value(Value::integer(3), Type::Bytes);
    EXPECT_EQ(from_int.type, Type::Bytes);
    EXPECT_TRUE(from_int.bytes().empty());
    EXPECT_EQ(from_int.int_value(), 3);
}

// ---- Accessors and helpers -------------------------------------------------

TEST(Convert, AccessorsConvertTheirArgument) {
    // This accessor converts the argument itself before returning its content. `i` ends up an
    // integer while its old text "7" stays in the value, so afterwards `type` decides which field
    // counts.
    Value i = Value::string("7");
    EXPECT_EQ(as_integer(i), 7);
    EXPECT_EQ(i.type, Type::Integer);
    EXPECT_EQ(i.int_value(), 7);
    EXPECT_EQ(i.text(), "7");

    Value s = Value::integer(5);
    EXPECT_EQ(as_string(s), "5");
    EXPECT_EQ(s.type, Type::String);
    EXPECT_EQ(s.int_value(), 5);

    Value f = Value::string("2.5");
    EXPECT_EQ(as_float(f), 2.5L);
    EXPECT_EQ(f.type, Type::Float);

    Value b = Value::string("abc");
    EXPECT_TRUE(as_bytes(b).empty());
    EXPECT_EQ(b.type, Type::Bytes);
    EXPECT_EQ(b.text(), "abc");

    Value l = list_of({Value::integer(1)});
    const auto items = as_list(l);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], l.items()[0]);
    EXPECT_EQ(l.type, Type::List);

    // Unlike the other accessors above, as_list does not change a value of the wrong type: it
    // returns an empty list and the integer stays an integer.
    Value n = Value::integer(5);
    EXPECT_TRUE(as_list(n).empty());
    EXPECT_EQ(n.type, Type::Integer);
}

TEST(Convert, AccessorOnAHeapValueIsSeenThroughItsHandles) {
    auto v = make_value(Value::string("12"));
    // Copies the handle, not the value. Converting through `v` therefore also changes what `alias`
    // sees; code that must leave shared values alone can use the form functions tested below.
    auto alias = v;
    as_integer(*v);
    EXPECT_EQ(alias->type, Type::Integer);
    EXPECT_EQ(alias->int_value(), 12);
}

TEST(Convert, FormsLeaveTheValueUnchanged) {
    const Value s = Value::string("12");
    EXPECT_EQ(drav::integer_form(s), 12);
    EXPECT_EQ(drav::float_form(s), 12.0L);
    EXPECT_EQ(s.type, Type::String);
    EXPECT_EQ(drav::integer_form(float_value(-2.9L)), -2);
    expect_error([] { drav::integer_form(Value::string("x")); }, "invalid argument", "stoi", "integer form");
    expect_error([] { drav::float_form(Value::string("x")); }, "invalid argument", "stold", "float form");
}

TEST(Convert, TextLength) {
    // The length is that of the text form, not of a payload: -42 counts its sign and gives 3, and
    // an empty list counts its two brackets.
    EXPECT_EQ(drav::text_length(Value::string("abc")), 3);
    EXPECT_EQ(drav::text_length(Value::integer(-42)), 3);
    EXPECT_EQ(drav::text_length(list_of({})), 2);
    EXPECT_EQ(drav::text_length(Value()), 0);
    EXPECT_EQ(drav::text_length(float_value(2.5L)), 3);
}

TEST(Convert, FormatFloat) {
    EXPECT_EQ(drav::format_float(2.5L), "2.5");
    EXPECT_EQ(drav::format_float(1e20L), "1e+20");
    EXPECT_EQ(drav::format_float_fixed(2.5L), "2.500000");
    EXPECT_EQ(drav::format_float_fixed(-1e300L).size(), 1u + 301u + 7u);  // "-", 301 digits, ".000000"
}

}  // namespace
