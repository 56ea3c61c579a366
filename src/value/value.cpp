#include "value/value.h"

#include <algorithm>

#include "value/convert.h"

namespace drav {

std::string_view type_name(Type t) {
    switch (t) {
        case Type::Unspecified: return "unspecified";
        case Type::String: return "string";
        case Type::Integer: return "integer";
        case Type::Float: return "float";
        case Type::List: return "list";
        case Type::Func: return "func";
        case Type::CFunc: return "cfunc";
        case Type::Bytes: return "bytes";
        case Type::Scaffold: return "scaffold";
        case Type::Destroyed: return "";
    }
    return "";
}

// A copy keeps the original's cache link; when the original links to
// itself and lives on the heap, the copy links to the original.
WeakValueRef Value::link_for_copy() const {
    if (!cache_owner.empty() || strong_refs_ == 0) return cache_owner;
    return WeakValueRef(const_cast<Value*>(this));
}

Value::Value(const Value& other)
    : is_method(other.is_method),
      owner(other.owner),
      bytes(other.bytes),
      text(other.text),
      param_names(other.param_names),
      int_value(other.int_value),
      float_value(other.float_value),
      items(other.items),
      members(other.members),
      native_fn(other.native_fn),
      cached_source(other.cached_source),
      cached_lines(other.cached_lines),
      cache_owner(other.link_for_copy()),
      type(other.type) {}

Value::Value(Value&& other) noexcept
    : is_method(other.is_method),
      owner(std::move(other.owner)),
      bytes(std::move(other.bytes)),
      text(std::move(other.text)),
      param_names(std::move(other.param_names)),
      int_value(other.int_value),
      float_value(other.float_value),
      items(std::move(other.items)),
      members(std::move(other.members)),
      native_fn(other.native_fn),
      cached_source(std::move(other.cached_source)),
      cached_lines(std::move(other.cached_lines)),
      cache_owner(other.strong_refs_ > 0 ? other.link_for_copy() : std::move(other.cache_owner)),
      type(other.type) {}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    return *this = Value(other);
}

Value& Value::operator=(Value&& other) {
    if (this == &other) return *this;
    if (other.strong_refs_ > 0) {
        // A shared Value keeps its contents: assign from a copy of it.
        Value copy(other);
        return *this = std::move(copy);
    }
    // `other` is a temporary: trade contents with it, so this Value's old
    // handles are dropped when the temporary goes.
    std::swap(is_method, other.is_method);
    std::swap(owner, other.owner);
    std::swap(bytes, other.bytes);
    std::swap(text, other.text);
    std::swap(param_names, other.param_names);
    int_value = other.int_value;
    float_value = other.float_value;
    std::swap(items, other.items);
    std::swap(members, other.members);
    native_fn = other.native_fn;
    std::swap(cached_source, other.cached_source);
    std::swap(cached_lines, other.cached_lines);
    type = other.type;
    if (other.cache_owner.get() == this) {
        cache_owner = WeakValueRef();
    } else {
        std::swap(cache_owner, other.cache_owner);
    }
    if (strong_refs_ > 0) note_if_abnormal(*this);
    return *this;
}

void Value::destroy() {
    // Move the handles out before dropping them: releasing them may release
    // Values that refer back to this one.
    std::vector<ValueRef> old_items = std::move(items);
    Scope old_members = std::move(members);
    ValueRef old_owner = std::move(owner);
    type = Type::Destroyed;
    text.clear();
    int_value = 0;
    float_value = 0;
    items.clear();
    members.clear();
    bytes.clear();
    param_names.clear();
    is_method = false;
    native_fn = nullptr;
    cached_lines.reset();
    cached_source.clear();
}

// ---- Storage of heap Values -------------------------------------------------
//
// Freed slots are kept on a list and handed out again; new slots are cut
// from blocks of many at a time. Builds with AddressSanitizer use the
// general allocator so that it can check every Value.

#if defined(__SANITIZE_ADDRESS__)
void* Value::operator new(size_t size) { return ::operator new(size); }
void Value::operator delete(void* p, size_t) noexcept { ::operator delete(p); }
#else
namespace {
struct FreeSlot {
    FreeSlot* next;
};
FreeSlot* g_free_slots = nullptr;
char* g_block_next = nullptr;
char* g_block_end = nullptr;
constexpr size_t kSlotsPerBlock = 256;
}  // namespace

void* Value::operator new(size_t size) {
    if (size != sizeof(Value)) return ::operator new(size);
    if (g_free_slots) {
        FreeSlot* slot = g_free_slots;
        g_free_slots = slot->next;
        return slot;
    }
    if (g_block_next == g_block_end) {
        g_block_next = static_cast<char*>(::operator new(sizeof(Value) * kSlotsPerBlock));
        g_block_end = g_block_next + sizeof(Value) * kSlotsPerBlock;
    }
    void* slot = g_block_next;
    g_block_next += sizeof(Value);
    return slot;
}

void Value::operator delete(void* p, size_t size) noexcept {
    if (size != sizeof(Value)) {
        ::operator delete(p);
        return;
    }
    FreeSlot* slot = static_cast<FreeSlot*>(p);
    slot->next = g_free_slots;
    g_free_slots = slot;
}
#endif

Value& Value::cache_target() {
    Value* target = cache_owner.get();
    return target ? *target : *this;
}

// ---- Reference counting -------------------------------------------------
//
// Releasing the last handle of a Value releases the handles it holds. To
// keep that from recursing as deep as the data (a list nested a million
// times), released Values are queued and their handles dropped one Value at
// a time.

static std::vector<Value*> g_release_queue;
static std::vector<Value*> g_abnormal;

// Takes a listed Value out of the list in constant time: the last entry
// moves into its place.
void unlist_abnormal(Value* v) {
    const uint32_t slot = v->abnormal_slot_ - 1;
    Value* last = g_abnormal.back();
    g_abnormal[slot] = last;
    last->abnormal_slot_ = slot + 1;
    g_abnormal.pop_back();
    v->abnormal_slot_ = 0;
}
static bool g_draining = false;

void drain_released() {
    g_draining = true;
    while (!g_release_queue.empty()) {
        Value* v = g_release_queue.back();
        g_release_queue.pop_back();
        // Dropping these may queue further Values.
        std::vector<ValueRef> items = std::move(v->items);
        Scope members = std::move(v->members);
        ValueRef owner = std::move(v->owner);
        items.clear();
        members.clear();
        owner = ValueRef();
        if (v->abnormal_slot_ != 0) unlist_abnormal(v);
        if (v->weak_refs_ == 0) {
            delete v;
        } else {
            v->type = Type::Destroyed;  // kept only for its cache links
            v->released_ = true;
        }
    }
    g_draining = false;
}

namespace detail {

void retain(Value* v) noexcept { ++v->strong_refs_; }

void release(Value* v) noexcept {
    if (--v->strong_refs_ != 0) return;
    try {
        g_release_queue.push_back(v);
    } catch (...) {
        return;  // out of memory even for the queue: the Value is left unfreed
    }
    if (!g_draining) drain_released();
}

void retain_weak(Value* v) noexcept { ++v->weak_refs_; }

void release_weak(Value* v) noexcept {
    // A Value released while links still pointed at it goes with the last link.
    if (--v->weak_refs_ == 0 && v->released_) delete v;
}

bool is_alive(const Value* v) noexcept { return v->strong_refs_ > 0; }

bool is_global(const Value* v) noexcept { return v && v->global_; }

}  // namespace detail

void mark_global(Value& v) { v.global_ = true; }

ValueRef make_value() { return ValueRef(new Value()); }
ValueRef make_value(Value v) {
    ValueRef r(new Value(std::move(v)));
    note_if_abnormal(*r);
    return r;
}

static bool is_normal(const Value& v) {
    const Type t = v.type;
    return (t == Type::Bytes || v.bytes.empty()) &&
           (t == Type::String || t == Type::Func || v.text.empty()) &&
           (t == Type::Integer || v.int_value == 0) && (t == Type::Float || v.float_value == 0) &&
           (t == Type::List || v.items.empty()) && (t == Type::Scaffold || v.members.empty());
}

bool Value::is_plain() const {
    return abnormal_slot_ == 0 && is_normal(*this) && !is_method && !owner && param_names.empty() &&
           native_fn == nullptr && cached_source.empty() && !cached_lines && cache_owner.empty();
}

void note_if_abnormal(Value& v) {
    if (v.abnormal_slot_ != 0 || is_normal(v)) return;
    g_abnormal.push_back(&v);
    v.abnormal_slot_ = static_cast<uint32_t>(g_abnormal.size());
}

void normalise_visible(const Scope& view) {
    if (g_abnormal.empty()) return;
    // Normalising may destroy member Values and so change the list; collect
    // the visible listed Values first.
    std::vector<ValueRef> due;
    if (g_abnormal.size() <= 16) {
        // Compare handles with the short list instead of touching every Value.
        for (const auto& entry : view) {
            if (std::find(g_abnormal.begin(), g_abnormal.end(), entry.value.get()) != g_abnormal.end()) {
                due.push_back(entry.value);
            }
        }
    } else {
        for (const auto& entry : view) {
            if (entry.value->abnormal_slot_ != 0) due.push_back(entry.value);
        }
    }
    for (const ValueRef& v : due) normalise(*v);
}

bool is_numeric(const Value& v) { return v.type == Type::Integer || v.type == Type::Float; }

void normalise(Value& v) {
    if (v.abnormal_slot_ != 0) unlist_abnormal(&v);
    const Type t = v.type;
    if (t != Type::Bytes && !v.bytes.empty()) v.bytes.clear();
    if (t != Type::String && t != Type::Func && !v.text.empty()) v.text.clear();
    if (t != Type::Integer) v.int_value = 0;
    if (t != Type::Float) v.float_value = 0;
    if (t != Type::List && !v.items.empty()) v.items.clear();
    // Members carried by a non-object are dropped, not destroyed: they
    // still belong to the object they came from.
    if (t != Type::Scaffold && !v.members.empty()) v.members.clear();
}

bool values_equal(const Value& left, const Value& right) {
    if (left.type == Type::Scaffold && right.type == Type::Scaffold) {
        if (left.members.size() != right.members.size()) return false;
        auto a = left.members.begin();
        for (auto b = right.members.begin(); b != right.members.end(); ++a, ++b) {
            if (a->name != b->name || a->value != b->value) return false;
        }
        return true;
    }
    if (is_numeric(left) || is_numeric(right)) {
        return float_form(left) == float_form(right);
    }
    return text_form(left) == text_form(right);
}

}  // namespace drav
