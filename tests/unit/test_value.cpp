// The Value record: defaults, copies sharing list elements and object
// members, copies changing only themselves, destroy, normalise per type and
// the equality of == (numbers, text forms, object identity).
#include <gtest/gtest.h>

#include "value_builders.h"

#include <cmath>
#include <string>
#include <vector>

#include "value/convert.h"
#include "value/error.h"
#include "value/value.h"

namespace {

using drav::DravError;
using drav::make_value;
using drav::normalise;
using drav::Scope;
using drav::Type;
using drav::type_name;
using drav::Value;
using drav::ValueRef;
using drav::values_equal;

using drav::testing::float_value;

using drav::testing::list_of;

// The tests only store and compare its address; the empty body is enough to have a native function
// that is not null.
void dummy_builtin(Value&, Scope&) {}

// Reading a payload that was never set gives an empty or zero result, whatever the type, and is
// not an error. Later tests rely on this when they check that a payload has been cleared.
TEST(Value, NewValueDefaults) {
    Value v;
    EXPECT_EQ(v.type, Type::Unspecified);
    EXPECT_EQ(type_name(v.type), "unspecified");
    EXPECT_FALSE(v.is_method);
    EXPECT_FALSE(v.owner());
    EXPECT_TRUE(v.bytes().empty());
    EXPECT_EQ(v.text(), "");
    EXPECT_TRUE(v.param_names().empty());
    EXPECT_EQ(v.int_value(), 0);
    EXPECT_EQ(v.float_value(), 0.0L);
    EXPECT_TRUE(v.items().empty());
    EXPECT_TRUE(v.members().empty());
    EXPECT_EQ(v.native_fn(), nullptr);

    ValueRef heap = make_value();
    EXPECT_EQ(heap->type, Type::Unspecified);
}

// Destroyed is the one type whose name is empty, so a script that asks for the type of such a
// Value cannot be given a word for it.
TEST(Value, TypeNames) {
    const std::pair<Type, const char*> names[] = {
        {Type::Unspecified, "unspecified"}, {Type::String, "string"}, {Type::Integer, "integer"},
        {Type::Float, "float"},             {Type::List, "list"},     {Type::Func, "func"},
        {Type::CFunc, "cfunc"},             {Type::Bytes, "bytes"},   {Type::Scaffold, "scaffold"},
        {Type::Destroyed, ""},
    };
    for (const auto& [type, name] : names) EXPECT_EQ(type_name(type), name);
}

TEST(Value, CopiedListSharesElements) {
    Value a = list_of({Value::integer(1), Value::integer(2)});
    Value b = a;
    // This has to stop the test on failure, because the next line indexes the list.
    ASSERT_EQ(b.items().size(), 2u);
    // Compares the handles, not the numbers: both lists must point at the very same Value.
    EXPECT_EQ(b.items()[0], a.items()[0]);

    *b.items()[0] = Value::string("changed");
    EXPECT_EQ(a.items()[0]->type, Type::String);
    EXPECT_EQ(a.items()[0]->text(), "changed");

    // Adding an element changes the list itself, which belongs to each copy, while the assignment
    // above went through a shared element and was seen by both.
    b.items_mut().push_back(make_value(Value::integer(3)));
    EXPECT_EQ(a.items().size(), 2u);
}

TEST(Value, CopiedObjectSharesMembers) {
    Value object;
    object.type = Type::Scaffold;
    object.members_mut().bind("n", make_value(Value::integer(1)));
    // The copy gets the same member handles under its own set of names. Assigning through "n"
    // therefore reaches both objects, while binding "m" adds a name to the copy alone.
    Value copy = object;
    *copy.members().get("n") = Value::integer(5);
    EXPECT_EQ(object.members().get("n")->int_value(), 5);
    copy.members_mut().bind("m", make_value());
    EXPECT_FALSE(object.members().contains("m"));
}

// Assigning to a Value overwrites it where it stands instead of replacing it, so every holder of
// its handle sees the new type and text. Lists and objects that share elements depend on this.
TEST(Value, AssignmentKeepsIdentity) {
    ValueRef target = make_value(Value::integer(1));
    Value list = list_of({});
    list.items_mut().push_back(target);
    *target = Value::string("x");
    EXPECT_EQ(list.items()[0]->type, Type::String);
    EXPECT_EQ(list.items()[0]->text(), "x");

    *target = *target;  // assigning a Value to itself changes nothing
    EXPECT_EQ(target->text(), "x");
}

// Copies share their payloads until one of them changes; a change is never
// seen through another copy.
TEST(Value, CopiesChangeOnlyThemselves) {
    ValueRef element = make_value(Value::integer(1));
    ValueRef member = make_value(Value::integer(2));
    // The type stays String throughout; the other payloads are set beside the text so that one
    // copy can test them all.
    Value original = Value::string("abc");
    original.items_mut().push_back(element);
    original.bytes_mut() = {1, 2};
    original.members_mut().bind("m", member);
    original.param_names_mut() = {"p"};
    // The integer payload is deliberately left unset, so the check for 0 further down shows that
    // the copy's 9 did not reach the original.
    original.set_float(2.5L);

    // From here each payload of the copy is changed once, some in place and some by a setter, and
    // the original is read only after all of them.
    Value copy = original;
    copy.text_mut() += "d";
    copy.items_mut().push_back(member);
    copy.bytes_mut().push_back(3);
    copy.members_mut().bind("n", element);
    copy.param_names_mut().push_back("q");
    copy.set_int(9);
    copy.set_float(7.5L);

    EXPECT_EQ(original.text(), "abc");
    EXPECT_EQ(original.items().size(), 1u);
    EXPECT_EQ(original.bytes(), (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(original.members().contains("n"));
    EXPECT_EQ(original.param_names(), std::vector<std::string>{"p"});
    EXPECT_EQ(original.int_value(), 0);
    EXPECT_EQ(original.float_value(), 2.5L);
    EXPECT_EQ(copy.text(), "abcd");
    EXPECT_EQ(copy.items().size(), 2u);
    EXPECT_EQ(copy.bytes().size(), 3u);
    EXPECT_TRUE(copy.members().contains("n"));
    EXPECT_EQ(copy.param_names().size(), 2u);
    EXPECT_EQ(copy.int_value(), 9);
    EXPECT_EQ(copy.float_value(), 7.5L);

    // The elements themselves are shared, as handles.
    *copy.items()[0] = Value::integer(5);
    EXPECT_EQ(original.items()[0]->int_value(), 5);
}

// Both number payloads can be set at once (a conversion leaves the other
// one stale); each keeps its own value whatever order they were written in.
TEST(Value, BothNumberPayloadsKeepTheirValues) {
    // 1e4000L lies far beyond the range of a double, so it survives only if the payload is kept as
    // a wider long double. INT64_MIN in the next list plays the same part for the integers.
    const long double floats[] = {0.0L, -0.0L, 1.5L, 1e4000L};
    const int64_t ints[] = {0, 1, -1, INT64_MIN};
    for (long double f : floats) {
        for (int64_t i : ints) {
            // The two Values hold the same pair written in opposite order: a gets its integer
            // first, b its float first. Neither write may disturb the payload already there.
            Value a = Value::integer(i);
            a.set_float(f);
            Value b = Value::floating(f);
            b.set_int(i);
            for (const Value* v : {&a, &b}) {
                EXPECT_EQ(v->int_value(), i);
                EXPECT_EQ(v->float_value(), f);
                // The copy is made inside the loop so that both orders are also checked after
                // copying.
                Value copy = *v;
                EXPECT_EQ(copy.int_value(), i);
                EXPECT_EQ(copy.float_value(), f);
            }
            // Now both payloads are overwritten, starting with a zero. Setting the integer to 0
            // must really clear the old one, such as INT64_MIN, and the float written next must
            // not bring it back.
            b.set_int(0);
            b.set_float(3);
            EXPECT_EQ(b.int_value(), 0);
            EXPECT_EQ(b.float_value(), 3.0L);
        }
    }
}

// Every payload and flag is filled first, so a field that destroy forgot would show up in the
// checks below.
TEST(Value, DestroyResetsInPlace) {
    ValueRef element = make_value(Value::integer(7));
    ValueRef owner = make_value();
    ValueRef v = make_value();
    v->type = Type::List;
    v->items_mut().push_back(element);
    v->set_text("t");
    v->set_int(3);
    v->set_float(1.5L);
    v->bytes_mut() = {1, 2};
    v->param_names_mut() = {"a"};
    v->members_mut().bind("m", make_value(Value::integer(9)));
    v->is_method = true;
    v->set_owner(owner);
    v->set_native_fn(dummy_builtin);
    // A second handle to the same Value, used to see that destroy acts on the Value itself and not
    // just on one reference to it.
    Value holder = list_of({});
    holder.items_mut().push_back(v);

    // The Value stays allocated and reachable through its handles; only its contents go. The list
    // that holds it keeps its one element, which now has type Destroyed.
    v->destroy();

    EXPECT_EQ(v->type, Type::Destroyed);
    EXPECT_EQ(type_name(v->type), "");
    EXPECT_EQ(v->text(), "");
    EXPECT_EQ(v->int_value(), 0);
    EXPECT_EQ(v->float_value(), 0.0L);
    EXPECT_TRUE(v->items().empty());
    EXPECT_TRUE(v->members().empty());
    EXPECT_TRUE(v->bytes().empty());
    EXPECT_TRUE(v->param_names().empty());
    EXPECT_FALSE(v->is_method);
    EXPECT_FALSE(v->owner());
    EXPECT_EQ(v->native_fn(), nullptr);

    // The elements it pointed to are untouched; other handles see "".
    EXPECT_EQ(element->type, Type::Integer);
    EXPECT_EQ(element->int_value(), 7);
    EXPECT_EQ(holder.items()[0]->type, Type::Destroyed);

    // A destroyed Value stays usable.
    *v = Value::integer(4);
    EXPECT_EQ(holder.items()[0]->type, Type::Integer);
    EXPECT_EQ(holder.items()[0]->int_value(), 4);
    // A copy taken after reuse must carry the new payload, with nothing left over from the
    // destroyed state.
    Value copy = *v;
    EXPECT_EQ(copy.int_value(), 4);
}

// A Value carrying every payload at once, with the given type.
Value loaded(Type type, const ValueRef& member, const ValueRef& element, const ValueRef& owner) {
    Value v;
    // The type is set directly, and the setters that follow leave it as it is. That is what lets
    // one helper build an Integer that also has text, items and members.
    v.type = type;
    v.set_text("text");
    v.set_int(5);
    v.set_float(2.5L);
    v.bytes_mut() = {1, 2, 3};
    v.items_mut().push_back(element);
    v.members_mut().bind("m", member);
    v.param_names_mut() = {"a", "b"};
    v.is_method = true;
    v.set_owner(owner);
    v.set_native_fn(dummy_builtin);
    return v;
}

// The flags cover just the payloads that belong to particular types. Parameter names, the method
// flag, the owner and the native function have no column because normalise keeps them for every
// type.
struct NormaliseCase {
    Type type;
    bool keeps_text, keeps_int, keeps_float, keeps_bytes, keeps_items, keeps_members;
};

// No row has more than one true flag. Func keeps its text because that is where its source stands,
// and CFunc keeps none of the six, since its function pointer is not among them.
const NormaliseCase kNormalise[] = {
    {Type::String, true, false, false, false, false, false},
    {Type::Func, true, false, false, false, false, false},
    {Type::Integer, false, true, false, false, false, false},
    {Type::Float, false, false, true, false, false, false},
    {Type::Bytes, false, false, false, true, false, false},
    {Type::List, false, false, false, false, true, false},
    {Type::Scaffold, false, false, false, false, false, true},
    {Type::Unspecified, false, false, false, false, false, false},
    {Type::CFunc, false, false, false, false, false, false},
    {Type::Destroyed, false, false, false, false, false, false},
};

TEST(Value, NormaliseKeepsOnlyTheFieldsOfTheType) {
    for (const NormaliseCase& c : kNormalise) {
        ValueRef member = make_value(Value::integer(1));
        ValueRef element = make_value(Value::integer(2));
        ValueRef owner = make_value();
        // A new Value for each row, as normalise changes it in place and a field cleared for one
        // type would be missing for the next.
        Value v = loaded(c.type, member, element, owner);
        normalise(v);
        const std::string name(type_name(c.type));
        EXPECT_EQ(v.type, c.type) << name;
        EXPECT_EQ(v.text(), c.keeps_text ? "text" : "") << name;
        // The loaded integer is 5, so 5 means kept and 0 means cleared; the other checks tell the
        // two apart in the same way.
        EXPECT_EQ(v.int_value(), c.keeps_int ? 5 : 0) << name;
        EXPECT_EQ(v.float_value(), c.keeps_float ? 2.5L : 0.0L) << name;
        EXPECT_EQ(v.bytes().size(), c.keeps_bytes ? 3u : 0u) << name;
        EXPECT_EQ(v.items().size(), c.keeps_items ? 1u : 0u) << name;
        EXPECT_EQ(v.members().size(), c.keeps_members ? 1u : 0u) << name;
        // Fields of no single type are never cleared.
        EXPECT_EQ(v.param_names().size(), 2u) << name;
        EXPECT_TRUE(v.is_method) << name;
        EXPECT_EQ(v.owner(), owner) << name;
        EXPECT_EQ(v.native_fn(), dummy_builtin) << name;
        // Dropping items or members leaves the Values they point at alone.
        EXPECT_EQ(element->type, Type::Integer) << name;
        EXPECT_EQ(member->type, Type::Integer) << name;
    }
}

TEST(Value, NormaliseDropsMembersCarriedIntoTextForm) {
    ValueRef object = make_value();
    object->type = Type::Scaffold;
    object->members_mut().bind("a", make_value(Value::integer(1)));
    object->members_mut().bind("b", make_value(Value::string("x")));

    // Converting an object to text leaves its two members in the result. They are stale there, and
    // normalise removes them because String keeps only its text.
    Value text = drav::convert_value(*object, Type::String);
    EXPECT_EQ(text.type, Type::String);
    EXPECT_EQ(text.members().size(), 2u);
    normalise(text);

    EXPECT_TRUE(text.members().empty());
    // The converted Value had its own set of names, so emptying it must not reach the object it
    // came from.
    EXPECT_EQ(object->members().size(), 2u);
    EXPECT_EQ(object->members().get("a")->int_value(), 1);
    EXPECT_EQ(object->members().get("b")->text(), "x");
}

// normalise_visible reaches every listed Value a view names, however it
// came to be named (bound, unbound and bound again, shadowed, in a lower
// layer), and leaves alone the ones no Scope names, such as list elements.
TEST(Value, NormaliseVisibleFollowsTheNames) {
    // Builds an Integer 7 that still carries the text it was converted from. The tests below use
    // that text as a marker: "7" means the Value was not normalised, "" means it was.
    auto stale = [] {
        Value v = drav::convert_value(Value::string("7"), Type::Integer);  // keeps the text "7"
        return make_value(std::move(v));
    };
    ValueRef list = make_value();
    list->type = Type::List;
    list->items_mut().push_back(stale());
    // The second handle lets the test read and later bind the element without going through the
    // list.
    const ValueRef element = list->items()[0];
    Scope view;
    for (int i = 0; i < 40; ++i) view.bind("v" + std::to_string(i), make_value(Value::integer(i)));
    // Neither the list nor its element is bound in this view, so the leftover text must survive.
    drav::normalise_visible(view);
    EXPECT_EQ(element->text(), "7") << "an element no Scope names keeps its fields";

    {
        // This Scope is still alive while the other view is normalised, which shows that being
        // named somewhere is not enough: the name has to be visible in the view that was passed.
        Scope other;
        other.bind("e", element);  // named elsewhere, not in the view
        drav::normalise_visible(view);
        EXPECT_EQ(element->text(), "7");
    }
    // Binding in the copy leaves the first view without "e", so the element becomes reachable only
    // from here.
    Scope copy = view;
    copy.bind("e", element);  // named in a view: normalised
    drav::normalise_visible(copy);
    EXPECT_EQ(element->text(), "");

    // Listed again, then named only under a shadowed binding of a lower layer.
    ValueRef again = stale();
    Scope lower;
    lower.bind("a", again);
    for (int i = 0; i < 40; ++i) lower.bind("w" + std::to_string(i), make_value(Value::integer(i)));
    // The copy starts with the bindings of lower. Binding "a" again hides the stale Value from
    // upper, while lower still names it.
    Scope upper = lower;
    upper.bind("a", make_value(Value::integer(1)));
    drav::normalise_visible(upper);
    EXPECT_EQ(again->text(), "7") << "a shadowed binding is not visible";
    // The same Value is visible through lower, so this call clears what the call on upper had to
    // leave.
    drav::normalise_visible(lower);
    EXPECT_EQ(again->text(), "");
}

// The type alone decides: a string holding "1" is not numeric, although == can compare it with a
// number.
TEST(Value, IsNumeric) {
    EXPECT_TRUE(drav::is_numeric(Value::integer(0)));
    EXPECT_TRUE(drav::is_numeric(float_value(0)));
    EXPECT_FALSE(drav::is_numeric(Value::string("1")));
    EXPECT_FALSE(drav::is_numeric(Value()));
    EXPECT_FALSE(drav::is_numeric(list_of({})));
}

// Both operands are stored as Values, and each row is compared in both orders, so one expected
// result has to hold for the two.
struct EqualCase {
    const char* name;
    Value left;
    Value right;
    bool equal;
};

TEST(Value, EqualityTable) {
    Value func;
    func.type = Type::Func;
    func.set_text("{x = 1}");
    // The rule depends on the pair. A number makes the string be read as a number, so "1.0" equals
    // 1, while two strings are compared as text, so "1" and "1.0" differ. A list against a string
    // uses its text form, where the blank after the comma counts. In the last row both numbers
    // would round to 2^53 as doubles, so the comparison has to be more exact than that.
    const EqualCase cases[] = {
        {"1 and 1.0", Value::integer(1), float_value(1.0L), true},
        {"1 and 1.5", Value::integer(1), float_value(1.5L), false},
        {"string 1 and integer 1", Value::string("1"), Value::integer(1), true},
        {"integer 1 and string 1", Value::integer(1), Value::string("1"), true},
        {"string 1.0 and integer 1", Value::string("1.0"), Value::integer(1), true},
        {"strings 1 and 1.0", Value::string("1"), Value::string("1.0"), false},
        {"abc and ABC", Value::string("abc"), Value::string("ABC"), false},
        {"abc and abc", Value::string("abc"), Value::string("abc"), true},
        {"ab and abc", Value::string("ab"), Value::string("abc"), false},
        {"list and its text form", list_of({Value::integer(1), Value::integer(2)}), Value::string("[1, 2]"),
         true},
        {"list and a near text", list_of({Value::integer(1), Value::integer(2)}), Value::string("[1,2]"),
         false},
        {"equal lists", list_of({Value::string("a")}), list_of({Value::string("a")}), true},
        {"unspecified and unspecified", Value(), Value(), true},
        {"unspecified and empty string", Value(), Value::string(""), true},
        {"empty list and empty string", list_of({}), Value::string(""), false},
        {"empty list and []", list_of({}), Value::string("[]"), true},
        {"func and its source", func, Value::string("{x = 1}"), true},
        {"nan and nan", float_value(NAN), float_value(NAN), false},
        {"2^53 + 1 and 2^53", Value::integer(9007199254740993), Value::integer(9007199254740992), false},
    };
    for (const EqualCase& c : cases) {
        EXPECT_EQ(values_equal(c.left, c.right), c.equal) << c.name;
        EXPECT_EQ(values_equal(c.right, c.left), c.equal) << c.name << " (swapped)";
    }
}

// Comparing "1" with 1.0 needs the string's numeric value. If it were converted in place, the
// operand would become a Float or keep a stale 1.0, and both are ruled out here.
TEST(Value, EqualityLeavesOperandsUnchanged) {
    const Value text = Value::string("1");
    const Value number = float_value(1.0L);
    EXPECT_TRUE(values_equal(text, number));
    EXPECT_EQ(text.type, Type::String);
    EXPECT_EQ(text.float_value(), 0.0L);
}

TEST(Value, EqualityOfNumberWithNonNumericStringFails) {
    for (const Value& number : {Value::integer(1), float_value(1.0L)}) {
        try {
            values_equal(number, Value::string("abc"));
            // Reached only when nothing was thrown; it records the failure and lets the loop go on
            // to the second number.
            ADD_FAILURE() << "no error";
        } catch (const DravError& e) {
            EXPECT_EQ(e.kind(), "invalid argument");
            // The text is the bare name of the standard conversion function, so a changed way of
            // parsing that reports another message would fail here.
            EXPECT_STREQ(e.what(), "stold");
        }
        // An empty string is no number either and is refused, with the operands in the other order
        // this time. It does not count as 0.
        EXPECT_THROW(values_equal(Value::string(""), number), DravError);
    }
}

// Objects compare by the identity of their member Values.
TEST(Value, ObjectEquality) {
    // Binds the handles it is given without copying the Values, since the comparisons below turn
    // on which Value a name points at.
    auto object = [](std::vector<std::pair<std::string, ValueRef>> members) {
        Value v;
        v.type = Type::Scaffold;
        for (auto& [name, value] : members) v.members_mut().bind(name, value);
        return v;
    };
    ValueRef one = make_value(Value::integer(1));
    // Holds the same number as the one above but is a separate Value, which is enough to make two
    // objects unequal.
    ValueRef other_one = make_value(Value::integer(1));
    ValueRef origin = make_value(Value::string("{n = 1}"));

    const Value a = object({{"n", one}, {"origin", origin}});
    const Value a_copy = a;
    const Value same_members = object({{"n", one}, {"origin", origin}});
    // Shares "origin" with the first object, so the result is decided by "n" alone: 1 against 1,
    // but in different Values.
    const Value separate = object({{"n", other_one}, {"origin", origin}});
    const Value renamed = object({{"m", one}, {"origin", origin}});
    const Value fewer = object({{"origin", origin}});

    EXPECT_TRUE(values_equal(a, a_copy));
    EXPECT_TRUE(values_equal(a, same_members));
    EXPECT_FALSE(values_equal(a, separate));
    EXPECT_FALSE(values_equal(a, renamed));
    EXPECT_FALSE(values_equal(a, fewer));
    // Checked in both directions, because comparing only the names of the left object would accept
    // this one: its single member is found in the larger object.
    EXPECT_FALSE(values_equal(fewer, a));
    EXPECT_TRUE(values_equal(object({}), object({})));
}

}  // namespace

// Writing a payload in place is only allowed on a Value that looks exactly
// like a fresh Value of its type.
TEST(Value, PlainOnlyWithoutStaleOrRareFields) {
    // A Value that some of the cases attach as an element, member or owner; its contents do not
    // matter.
    ValueRef other = make_value();
    EXPECT_TRUE(Value::integer(3).is_plain());
    EXPECT_TRUE(Value::string("s").is_plain());
    EXPECT_TRUE(Value::floating(1.5L).is_plain());
    EXPECT_TRUE(Value().is_plain());
    struct Case {
        const char* what;
        // The lambdas capture nothing, which is what allows them to be stored as plain function
        // pointers. The second argument is there for the cases that need something to attach.
        void (*spoil)(Value&, const ValueRef&);
    };
    const Case cases[] = {
        {"stale text", [](Value& v, const ValueRef&) { v.set_text("5"); }},
        {"stale float", [](Value& v, const ValueRef&) { v.set_float(2); }},
        {"stale items", [](Value& v, const ValueRef& o) { v.items_mut().push_back(o); }},
        {"stale members", [](Value& v, const ValueRef& o) { v.members_mut().bind("m", o); }},
        {"stale bytes", [](Value& v, const ValueRef&) { v.bytes_mut() = {1}; }},
        {"method", [](Value& v, const ValueRef&) { v.is_method = true; }},
        {"owner", [](Value& v, const ValueRef& o) { v.set_owner(o); }},
        {"parameter names", [](Value& v, const ValueRef&) { v.param_names_mut() = {"a"}; }},
        {"native code", [](Value& v, const ValueRef&) { v.set_native_fn(dummy_builtin); }},
    };
    for (const Case& c : cases) {
        // Starts plain for every case, so the single change made next is the only reason for the
        // answer to turn false. The type stays Integer, which makes the float 2 or the text "5" a
        // leftover.
        Value v = Value::integer(3);
        c.spoil(v, other);
        EXPECT_FALSE(v.is_plain()) << c.what;
    }
    // A copy of a plain heap Value is plain too.
    ValueRef heap = make_value(Value::integer(1));
    // A copy must not count as special merely because it came from a Value behind a handle.
    Value copy = *heap;
    EXPECT_TRUE(copy.is_plain());
}
