// The Value record: every datum of a DRAV program.
//
// A Value is deliberately wide: every payload field is always present and
// the type says which of them is meaningful. Conversions change the type
// and fill the target's payload but leave the other fields as they were;
// such stale fields stay until `normalise` (run by the executor before
// every statement) clears them. Scripts can observe this (the members an
// object carried into its text form are destroyed by the next normalise),
// so the record is kept exactly this wide.
//
// Values are copied by value (copies share list elements and object
// members, which are handles) and shared on the heap through ValueRef.
// Destroying a Value resets it in place to the empty type "" while every
// handle to it stays valid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/scope.h"
#include "value/value_ref.h"

namespace drav {

using TokenLine = std::vector<std::string>;
using StatementList = std::vector<TokenLine>;

// A native built-in: fills `result` (fresh, "unspecified") from the
// arguments it finds by name ("arg0", "arg1", ...) in its copy of the call
// scope.
using BuiltinFunction = void (*)(Value& result, Scope& scope);

// The type names of the language. `type_name` gives the exact strings
// scripts see through typeof; Destroyed is the empty name "".
enum class Type : uint8_t {
    Unspecified,
    String,
    Integer,
    Float,
    List,
    Func,
    CFunc,
    Bytes,
    Scaffold,
    Destroyed,
};

std::string_view type_name(Type t);

struct Value {
    Value() = default;
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other);
    ~Value() = default;

    static Value integer(int64_t v) {
        Value r;
        r.type = Type::Integer;
        r.int_value = v;
        return r;
    }
    static Value floating(long double v) {
        Value r;
        r.type = Type::Float;
        r.float_value = v;
        return r;
    }
    static Value string(std::string s) {
        Value r;
        r.type = Type::String;
        r.text = std::move(s);
        return r;
    }

    // True on a "func" that is a method; calling it binds "self" to owner.
    bool is_method = false;
    // The object a method belongs to (set by class and instantiation).
    ValueRef owner;
    // Payload of "bytes".
    std::vector<uint8_t> bytes;
    // Payload of "string" (its characters) and "func" (source, braces included).
    std::string text;
    // Parameter names of a "func", set by setargmap; empty means arg0, arg1, ...
    std::vector<std::string> param_names;
    // Payload of "integer".
    int64_t int_value = 0;
    // Payload of "float", in x87 extended precision.
    long double float_value = 0;
    // Payload of "list": handles to the element Values, in order.
    std::vector<ValueRef> items;
    // Payload of "scaffold": the object's members.
    Scope members;
    // Native code of a "cfunc".
    BuiltinFunction native_fn = nullptr;
    // Source text whose split form `cached_lines` holds (class instantiation).
    std::string cached_source;
    // `cached_source` split into statements; shared, never changed in place.
    std::shared_ptr<const StatementList> cached_lines;
    // The Value whose parse cache instantiation refreshes: empty means this
    // Value itself. Copies of a heap Value link back to it; the link never
    // keeps that Value alive.
    WeakValueRef cache_owner;
    // The type name.
    Type type = Type::Unspecified;

    // Heap Values come from a pool of equal-sized slots: programs make and
    // drop them by the million.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    // Resets every field in place to the destroyed state (type "").
    void destroy();

    // The Value whose parse cache this Value refreshes.
    Value& cache_target();

    // Whether the Value looks exactly like a fresh Value of its type with
    // its payload: no stale fields, no method, owner, parameter names,
    // native code, parse cache or cache link. Writing a new payload of the
    // same kind into such a Value in place equals assigning a fresh Value.
    bool is_plain() const;

private:
    friend void detail::retain(Value*) noexcept;
    friend void detail::release(Value*) noexcept;
    friend void detail::retain_weak(Value*) noexcept;
    friend void detail::release_weak(Value*) noexcept;
    friend bool detail::is_alive(const Value*) noexcept;
    friend bool detail::is_global(const Value*) noexcept;
    friend void mark_global(Value& v);
    friend void drain_released();
    friend void note_if_abnormal(Value& v);
    friend void unlist_abnormal(Value* v);
    friend void normalise(Value& v);
    friend void normalise_visible(const Scope& view);

    // The cache link a copy of this Value gets.
    WeakValueRef link_for_copy() const;

    // Handles that keep this Value alive; 0 for a Value held by value.
    uint32_t strong_refs_ = 0;
    // Parse-cache links that point at this Value.
    uint32_t weak_refs_ = 0;
    // Set once the last handle is gone and only links keep the storage.
    bool released_ = false;
    // While this heap Value is in the list of Values that may carry payload
    // fields of another type: its position there plus one; else 0.
    uint32_t abnormal_slot_ = 0;
    // Set on the Values the registry binds in the global scope.
    bool global_ = false;
};

// Creates a new heap Value (a copy of `v`, or a fresh "unspecified" one).
ValueRef make_value();
ValueRef make_value(Value v);

bool is_numeric(const Value& v);

// Drops the payload fields that do not belong to the Value's type; object
// members carried by a non-object are dropped (the member Values stay).
void normalise(Value& v);

// The executor normalises every visible Value before every statement. Most
// Values already hold only the fields of their type, so heap Values that may
// not are listed when they change (assignment, creation from a temporary,
// an element added to a non-list), and only listed Values that are visible
// are normalised: the same effect as normalising every visible Value.
void note_if_abnormal(Value& v);

// Marks a Value as bound in the global scope (done once, by the registry).
void mark_global(Value& v);
void normalise_visible(const Scope& view);

// Equality of the == operator and the where statement.
bool values_equal(const Value& left, const Value& right);

}  // namespace drav
