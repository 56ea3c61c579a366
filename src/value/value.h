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

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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

// The fields no common Value needs: the payloads of "bytes", "scaffold"
// and "cfunc", the method and parameter fields of a "func", and a number
// payload that went stale while the Value's slot held the other number
// kind. Shared between copies and copied before a change.
struct ValueExtra {
    uint32_t refs = 1;
    ValueRef owner;
    std::vector<uint8_t> bytes;
    std::vector<std::string> param_names;
    Scope members;
    BuiltinFunction native_fn = nullptr;
    int64_t spilled_int = 0;
    long double spilled_float = 0;
    // Set on the extras of objects that have methods and of the methods
    // themselves (copies keep it): the check of reference cycles
    // (watch_record) looks through these, and only these.
    bool watched = false;

    bool empty() const {
        return !owner && bytes.empty() && param_names.empty() && members.empty() && native_fn == nullptr &&
               spilled_int == 0 && spilled_float == 0;
    }

    // An object let go gives the layer of its members back to the class
    // that made it, when nothing else holds it (Scope::give_layer_back).
    ~ValueExtra() { members.give_layer_back(); }
    ValueExtra() = default;
    ValueExtra(const ValueExtra&) = default;
    ValueExtra& operator=(const ValueExtra&) = delete;

    // Every object has one: freed ones are kept for reuse, as heap Values
    // are.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
};

// A payload shared between copies of Values and copied before a change.
template <class T>
struct SharedPayload {
    uint32_t refs = 1;
    T data;
};
using SharedText = SharedPayload<std::string>;
using SharedItems = SharedPayload<std::vector<ValueRef>>;

struct Value {
    Value() = default;
    // A copy shares the payloads: each is copied only before a change.
    Value(const Value& other) noexcept
        : type(other.type),
          is_method(other.is_method),
          float_in_slot_(other.float_in_slot_),
          text_(other.text_),
          items_(other.items_),
          extra_(other.extra_) {
        std::memcpy(slot_, other.slot_, sizeof slot_);
        if (text_) ++text_->refs;
        if (items_) ++items_->refs;
        if (extra_) ++extra_->refs;
    }
    // A move takes the payload handles; the source is left empty.
    Value(Value&& other) noexcept
        : type(other.type),
          is_method(other.is_method),
          float_in_slot_(other.float_in_slot_),
          text_(std::exchange(other.text_, nullptr)),
          items_(std::exchange(other.items_, nullptr)),
          extra_(std::exchange(other.extra_, nullptr)) {
        std::memcpy(slot_, other.slot_, sizeof slot_);
    }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other);
    ~Value() {
        if (text_ || items_ || extra_) drop_payloads();
    }

    static Value integer(int64_t v) {
        Value r;
        r.type = Type::Integer;
        r.store_int(v);
        return r;
    }
    static Value floating(long double v) {
        Value r;
        r.type = Type::Float;
        r.float_in_slot_ = true;
        r.store_float(v);
        return r;
    }
    static Value string(std::string s) {
        Value r;
        r.type = Type::String;
        r.set_text(std::move(s));
        return r;
    }

    // ---- Payload of "integer" and "float" ----------------------------------
    // One slot holds one number kind; the other kind, when a conversion left
    // it set, waits in the extra fields until `normalise` clears it.
    int64_t int_value() const {
        if (!float_in_slot_) return load_int();
        return extra_ ? extra_->spilled_int : 0;
    }
    long double float_value() const {
        if (float_in_slot_) return load_float();
        return extra_ ? extra_->spilled_float : 0;
    }
    // (Inline always, as is_plain: the statement loop's short paths write
    // integers in place through them, and a large loop body must not make
    // the compiler call them.)
    [[gnu::always_inline]] void set_int(int64_t v) {
        if (!float_in_slot_) return store_int(v);
        if (slot_is_zero() && (!extra_ || extra_->spilled_int == 0)) {
            float_in_slot_ = false;
            return store_int(v);
        }
        extra().spilled_int = v;
    }
    void set_float(long double v) {
        if (float_in_slot_) return store_float(v);
        if (slot_is_zero() && (!extra_ || extra_->spilled_float == 0)) {
            float_in_slot_ = true;
            return store_float(v);
        }
        extra().spilled_float = v;
    }

    // ---- Payload of "string" (its characters) and "func" (source, braces
    // included).
    const std::string& text() const { return text_ ? text_->data : empty_text(); }
    std::string& text_mut() { return own(text_); }
    void set_text(std::string s) {
        if (text_ && text_->refs == 1) {
            text_->data = std::move(s);
        } else if (!s.empty()) {
            release_payload(text_);
            text_ = new SharedText{1, std::move(s)};
        } else {
            release_payload(text_);
        }
    }

    // Whether both Values hold the very same shared text (then they hold
    // equal texts: a text held by two Values is copied before a change).
    bool shares_text_with(const Value& other) const { return text_ != nullptr && text_ == other.text_; }
    // Makes this Value's text the one `other` holds, shared.
    void share_text_of(const Value& other) {
        if (other.text_) ++other.text_->refs;
        release_payload(text_);
        text_ = other.text_;
    }

    // ---- Payload of "list": handles to the element Values, in order -------
    const std::vector<ValueRef>& items() const { return items_ ? items_->data : empty_items(); }
    std::vector<ValueRef>& items_mut() { return own(items_); }

    // ---- Rarely used fields --------------------------------------------------
    // Payload of "bytes".
    const std::vector<uint8_t>& bytes() const { return extra_ ? extra_->bytes : empty_extra().bytes; }
    std::vector<uint8_t>& bytes_mut() { return extra().bytes; }
    // Payload of "scaffold": the object's members.
    const Scope& members() const { return extra_ ? extra_->members : empty_extra().members; }
    Scope& members_mut() { return extra().members; }
    // Parameter names of a "func", set by setargmap; empty means arg0, arg1, ...
    const std::vector<std::string>& param_names() const {
        return extra_ ? extra_->param_names : empty_extra().param_names;
    }
    std::vector<std::string>& param_names_mut() { return extra().param_names; }
    // The object a method belongs to (set by class and instantiation).
    const ValueRef& owner() const { return extra_ ? extra_->owner : empty_extra().owner; }
    void set_owner(ValueRef o) {
        if (!o && !extra_) return;
        ValueExtra& x = extra();
        if (o) x.watched = true;
        x.owner = std::move(o);
    }
    // Native code of a "cfunc".
    BuiltinFunction native_fn() const { return extra_ ? extra_->native_fn : nullptr; }
    void set_native_fn(BuiltinFunction f) {
        if (f || extra_) extra().native_fn = f;
    }

    // The type name.
    Type type = Type::Unspecified;
    // True on a "func" that is a method; calling it binds "self" to owner.
    bool is_method = false;

    // Heap Values come from a pool of equal-sized slots: programs make and
    // drop them by the million.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

    // Resets every field in place to the destroyed state (type "").
    void destroy();

    // How many handles keep this heap Value alive, and whether its list of
    // elements is shared with a copy: from these a native form that moves
    // element handles from one list to another tells that nothing else can
    // see the move.
    uint32_t handles() const { return strong_refs_; }
    bool items_shared() const { return items_ && items_->refs > 1; }

    // Whether the Value looks exactly like a fresh Value of its type with
    // its payload: no stale fields, no method, owner, parameter names or
    // native code. Writing a new payload of the same kind into such a Value
    // in place equals assigning a fresh Value.
    [[gnu::always_inline]] bool is_plain() const {
        if (abnormal_slot_ != 0 || is_method) return false;
        if (!extra_) {
            // The common kinds, without stale payloads of another kind.
            switch (type) {
                case Type::Integer: return !text_ && !items_ && !float_in_slot_;
                case Type::Float: return !text_ && !items_ && float_in_slot_;
                case Type::String: return !items_ && slot_is_zero();
                default: break;
            }
        }
        return is_plain_in_general();
    }

private:
    friend void detail::retain(Value*) noexcept;
    friend void detail::retain_named(Value*) noexcept;
    friend void detail::release_named(Value*) noexcept;
    friend void detail::release(Value*) noexcept;
    friend bool detail::is_global(const Value*) noexcept;
    friend void mark_global(Value& v);
    friend void drain_released();
    friend void watch_record(const ValueRef& record);
    friend class CycleCheck;
    friend void note_if_abnormal(Value& v);
    friend void unlist_abnormal(Value* v);
    friend void normalise(Value& v);
    friend void normalise_listed(const Scope& view);
    friend bool is_normal(const Value& v);

    // x87 extended precision keeps 10 significant bytes in its 16.
    static constexpr size_t kFloatBytes = sizeof(long double) == 16 && LDBL_MANT_DIG == 64 ? 10 : sizeof(long double);
    static constexpr size_t kSlotBytes = kFloatBytes > 8 ? kFloatBytes : 8;

    int64_t load_int() const {
        int64_t v;
        std::memcpy(&v, slot_, sizeof v);
        return v;
    }
    void store_int(int64_t v) { std::memcpy(slot_, &v, sizeof v); }
    long double load_float() const {
        long double v = 0;
        std::memcpy(&v, slot_, kFloatBytes);
        return v;
    }
    void store_float(long double v) { std::memcpy(slot_, &v, kFloatBytes); }
    bool slot_is_zero() const {
        for (unsigned char b : slot_) {
            if (b != 0) return false;
        }
        return true;
    }

    template <class T>
    static T& own(SharedPayload<T>*& p) {
        if (!p) {
            p = new SharedPayload<T>();
        } else if (p->refs > 1) {
            --p->refs;
            p = new SharedPayload<T>{1, p->data};
        }
        return p->data;
    }
    template <class P>
    static void release_payload(P*& p) noexcept {
        if (p && --p->refs == 0) delete p;
        p = nullptr;
    }
    ValueExtra& extra() {
        if (!extra_) {
            extra_ = new ValueExtra();
        } else if (extra_->refs > 1) {
            --extra_->refs;
            extra_ = new ValueExtra(*extra_);
            extra_->refs = 1;
        }
        return *extra_;
    }
    void drop_payloads() noexcept;
    bool is_plain_in_general() const;

    static const std::string& empty_text() {
        static const std::string none;
        return none;
    }
    static const std::vector<ValueRef>& empty_items() {
        static const std::vector<ValueRef> none;
        return none;
    }
    static const ValueExtra& empty_extra();

    // Scope entries naming this Value, up to a ceiling where the count
    // stays (the Value is then taken to be named for good).
    uint16_t name_refs_ = 0;
    // Handles that keep this Value alive; 0 for a Value held by value.
    uint32_t strong_refs_ = 0;
    // While this heap Value is in the list of Values that may carry payload
    // fields of another type: its position there plus one; else 0.
    uint32_t abnormal_slot_ = 0;
    // Set on the Values the registry binds in the global scope.
    bool global_ = false;
    // Whether the number slot holds the float payload (else the integer).
    bool float_in_slot_ = false;
    unsigned char slot_[kSlotBytes] = {};
    SharedText* text_ = nullptr;
    SharedItems* items_ = nullptr;
    ValueExtra* extra_ = nullptr;
};

namespace detail {

// How many listed Values (see note_if_abnormal) some Scope entry names.
// While none is, no Value that needs normalising is visible anywhere (a list
// element whose type changed is not), and statements skip the walk of their
// view.
inline size_t g_named_abnormal = 0;

// The count of names stops at its ceiling and stays there.
constexpr uint16_t kNamedForGood = UINT16_MAX;

// How many times a name was bound to a Value that something besides names
// holds too (a list element, above all), or a native form wrote in place
// into a Value it reached through a list that may be seen elsewhere
// (forms::note_element_write). While it stays the same, an element that
// only its list held and no name bound stays as it was: the byte tables'
// check (forms::table_upto) keeps its answer under it.
inline uint64_t g_shared_namings = 0;

inline void retain_named(Value* v) noexcept {
    if (v->name_refs_ == kNamedForGood) {
        ++g_shared_namings;
        return;
    }
    if (v->name_refs_++ == 0 && v->abnormal_slot_ != 0) ++g_named_abnormal;
    if (v->strong_refs_ > v->name_refs_) ++g_shared_namings;
}

inline bool is_global(const Value* v) noexcept { return v && v->global_; }

inline void release_named(Value* v) noexcept {
    if (v->name_refs_ == kNamedForGood) return;
    if (--v->name_refs_ == 0 && v->abnormal_slot_ != 0) --g_named_abnormal;
}

}  // namespace detail

// An object's record: the heap Value its methods own, which they bind as
// "self". The record holds its members, the members hold the methods, and
// each method holds the record, so a record is never let go by counting
// handles alone. Watched records are checked for such cycles in batches
// (value.cpp says when), by trial deletion over the record's cluster (the
// record, its members' layers, the member Values and methods, the records
// those own, and so on through watched extras): a part of it whose
// handles all come from inside can be reached by no script, list, scope
// or native caller any more; its methods let go of their owners and its
// members are dropped, which frees it. Lists and extras not watched are
// not looked through; a handle from one counts as from outside, so a
// cycle through them stays (as before), never the other way round. The
// watch holds one handle of each record.
void watch_record(const ValueRef& record);
// Runs both passes of the check now, whatever the batches say.
void check_watched_records();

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
// The walk itself, for when some listed Value is named somewhere.
void normalise_listed(const Scope& view);
inline void normalise_visible(const Scope& view) {
    if (detail::g_named_abnormal != 0) [[unlikely]] normalise_listed(view);
}

// Equality of the == operator and the where statement.
bool values_equal(const Value& left, const Value& right);

}  // namespace drav
