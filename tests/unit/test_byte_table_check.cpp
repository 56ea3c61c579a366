// The check that a module's byte table is intact keeps its answer while
// no element can have changed: each way of writing into an element in
// place, made after the table was found intact, makes the next check
// look again and find the change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/library_form_support.h"
#include "value/value.h"

namespace {

using drav::Scope;
using drav::Type;
using drav::Value;
using drav::ValueRef;

constexpr const char* kTable = "_maps_chars";

Value byte_table() {
    Value t;
    t.type = Type::List;
    for (int i = 0; i < 256; ++i) t.items_mut().push_back(drav::make_value(Value::string(std::string(1, char(i)))));
    return t;
}

bool intact(const Scope& scope) { return drav::forms::byte_table_upto(scope, kTable, 255); }

// Found intact again and again, as a loop of calls finds it: more often
// than it takes for the answer to be kept.
bool intact_again(const Scope& scope) {
    bool all = true;
    for (int i = 0; i < 20; ++i) all = intact(scope) && all;
    return all;
}

// A table bound in a scope, and a list that may share its elements.
struct Setting {
    Scope scope;
    ValueRef table = drav::make_value(byte_table());
    Value copy;
    Value& element() { return *table->items()[107]; }
};

struct Change {
    const char* how;
    // Done before the table is found intact (names, copies), then the
    // write into element 107.
    void (*prepare)(Setting&);
    void (*write)(Setting&);
};

const Change kChanges[] = {
    {"a name bound to the element, then written through", [](Setting&) {},
     [](Setting& s) {
         s.scope.bind("c", s.table->items()[107], true);
         *s.scope.get("c") = Value::string("zz");
     }},
    {"a name bound already when the table was checked",
     [](Setting& s) { s.scope.bind("c", s.table->items()[107], true); },
     [](Setting& s) { s.scope.get("c")->text_mut() += "q"; }},
    {"a name in another scope, the element destroyed through it", [](Setting&) {},
     [](Setting& s) {
         Scope other;
         other.bind("c", s.table->items()[107]);
         other.get("c")->destroy();
     }},
    {"a form writing through a list that shares the elements", [](Setting& s) { s.copy = *s.table; },
     [](Setting& s) {
         Value& e = *s.copy.items()[107];
         drav::forms::note_element_write(s.copy, e);
         e = Value::integer(5);
     }},
    {"a form writing through a copy of the list of elements", [](Setting& s) { s.copy = *s.table; },
     [](Setting& s) {
         Value& e = *s.copy.items_mut()[107];
         drav::forms::note_element_write(s.copy, e);
         e = Value::string("zz");
     }},
};

TEST(ByteTableCheck, EveryWriteIntoAnElementIsSeen) {
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.how);
        Setting s;
        s.scope.bind(kTable, s.table);
        c.prepare(s);
        EXPECT_TRUE(intact_again(s.scope));
        c.write(s);
        EXPECT_FALSE(intact(s.scope));
    }
}

// A Value whose count of names stopped at its ceiling counts every name
// bound to it after that as one that may be an element's.
TEST(ByteTableCheck, ANameBoundPastTheCountsCeilingIsSeen) {
    Scope scope;
    ValueRef table = drav::make_value(byte_table());
    scope.bind(kTable, table);
    {
        std::vector<Scope> names(70000);
        for (Scope& s : names) s.bind("c", table->items()[107]);
    }
    EXPECT_TRUE(intact_again(scope));
    Scope later;
    later.bind("c", table->items()[107]);
    later.get("c")->text_mut() = "zz";
    EXPECT_FALSE(intact(scope));
}

// A table whose elements were changed and put back is intact again; a
// table replaced by a list of other texts is not.
TEST(ByteTableCheck, TheAnswerFollowsTheTable) {
    Scope scope;
    ValueRef table = drav::make_value(byte_table());
    scope.bind(kTable, table);
    EXPECT_TRUE(intact(scope));
    {
        Scope s;
        s.bind("c", table->items()[107]);
        *s.get("c") = Value::string("zz");
    }
    EXPECT_FALSE(intact(scope));
    EXPECT_FALSE(intact(scope));
    {
        Scope s;
        s.bind("c", table->items()[107]);
        *s.get("c") = Value::string("k");
    }
    EXPECT_TRUE(intact_again(scope));
    *table = Value::string("k");
    EXPECT_FALSE(intact(scope));
}

}  // namespace
