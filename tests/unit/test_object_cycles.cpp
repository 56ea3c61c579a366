// The check of cycles between objects' records and their methods: a
// record is let go once nothing outside its cluster holds any part of it,
// and kept while anything does. Each case builds records as instantiation
// does (methods owned by the record, the object a copy of it) and watches
// a plain member number of each: while its object lives, the number is
// held by the object's member layer as well as by the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "value/value.h"

namespace {

using drav::check_watched_records;
using drav::make_value;
using drav::Type;
using drav::Value;
using drav::ValueRef;
using drav::watch_record;

struct Made {
    Value object;     // what the script gets
    ValueRef probe;   // a plain member number
    Value* method;    // the method member, while the object lives
    Value* peer;      // a member to point at other objects, likewise
};

// An object with a method `m`, a number `n` and a member `peer`.
Made make_object() {
    ValueRef record = make_value();
    Made made;
    Value f;
    f.type = Type::Func;
    f.set_text("{end 1}");
    ValueRef method = make_value(f);
    method->is_method = true;
    method->set_owner(record);
    ValueRef peer = make_value(Value::integer(0));
    made.probe = make_value(Value::integer(7));
    made.method = method.get();
    made.peer = peer.get();
    record->type = Type::Scaffold;
    record->members_mut().bind("m", std::move(method));
    record->members_mut().bind("n", made.probe);
    record->members_mut().bind("peer", std::move(peer));
    watch_record(record);
    made.object = *record;
    return made;
}

bool alive(const Made& m) { return m.probe->handles() > 1; }

struct Case {
    const char* name;
    // Builds the objects, lets go of what the case lets go, and returns
    // what it still holds (dropped after the first check).
    std::function<std::vector<Value>(std::vector<Made>&)> build;
    size_t objects;
    bool kept_while_held;
};

TEST(ObjectCycles, FreedExactlyWhenNothingOutsideHoldsThem) {
    const Case cases[] = {
        {"object let go", [](std::vector<Made>& m) {
             m[0].object = Value();
             return std::vector<Value>{};
         }, 1, false},
        {"method taken out", [](std::vector<Made>& m) {
             std::vector<Value> held{*m[0].method};
             m[0].object = Value();
             return held;
         }, 1, true},
        {"copy of the object", [](std::vector<Made>& m) {
             std::vector<Value> held{m[0].object};
             m[0].object = Value();
             return held;
         }, 1, true},
        {"object held by its own member", [](std::vector<Made>& m) {
             *m[0].peer = m[0].object;
             m[0].object = Value();
             return std::vector<Value>{};
         }, 1, false},
        {"objects holding each other", [](std::vector<Made>& m) {
             *m[0].peer = m[1].object;
             *m[1].peer = m[0].object;
             m[0].object = Value();
             m[1].object = Value();
             return std::vector<Value>{};
         }, 2, false},
        {"pair held through one of them", [](std::vector<Made>& m) {
             *m[0].peer = m[1].object;
             *m[1].peer = m[0].object;
             std::vector<Value> held{m[1].object};
             m[0].object = Value();
             m[1].object = Value();
             return held;
         }, 2, true},
        {"object held by a list element", [](std::vector<Made>& m) {
             Value list;
             list.type = Type::List;
             list.items_mut().push_back(make_value(m[0].object));
             m[0].object = Value();
             return std::vector<Value>{list};
         }, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Made> made;
        for (size_t i = 0; i < c.objects; ++i) made.push_back(make_object());
        std::vector<Value> held = c.build(made);
        check_watched_records();
        for (const Made& m : made) EXPECT_EQ(alive(m), c.kept_while_held);
        held.clear();
        check_watched_records();
        for (const Made& m : made) EXPECT_FALSE(alive(m));
    }
}

}  // namespace
