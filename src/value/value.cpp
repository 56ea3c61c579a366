#include "value/value.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "value/convert.h"
#include "value/free_list.h"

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
    type = other.type;
    is_method = other.is_method;
    float_in_slot_ = other.float_in_slot_;
    std::memcpy(slot_, other.slot_, sizeof slot_);
    std::swap(text_, other.text_);
    std::swap(items_, other.items_);
    std::swap(extra_, other.extra_);
    if (strong_refs_ > 0) note_if_abnormal(*this);
    return *this;
}

void Value::drop_payloads() noexcept {
    release_payload(text_);
    release_payload(items_);
    release_payload(extra_);
}

void Value::destroy() {
    // Take the payloads out before dropping them: releasing them may
    // release Values that refer back to this one.
    SharedText* old_text = std::exchange(text_, nullptr);
    SharedItems* old_items = std::exchange(items_, nullptr);
    ValueExtra* old_extra = std::exchange(extra_, nullptr);
    type = Type::Destroyed;
    is_method = false;
    float_in_slot_ = false;
    std::memset(slot_, 0, sizeof slot_);
    release_payload(old_text);
    release_payload(old_items);
    release_payload(old_extra);
}


const ValueExtra& Value::empty_extra() {
    static const ValueExtra none;
    return none;
}

// ---- Storage of heap Values -------------------------------------------------
//
// Freed slots are kept on a list and handed out again; new slots are cut
// from blocks of many at a time. The extras of objects and other rare
// Values are kept on a list of their own. Builds with AddressSanitizer use
// the general allocator so that it can check every Value.

#if defined(__SANITIZE_ADDRESS__)
void* Value::operator new(size_t size) { return ::operator new(size); }
void Value::operator delete(void* p, size_t) noexcept { ::operator delete(p); }
void* ValueExtra::operator new(size_t size) { return ::operator new(size); }
void ValueExtra::operator delete(void* p, size_t) noexcept { ::operator delete(p); }
#else
namespace {
FreeList g_free_slots;
char* g_block_next = nullptr;
char* g_block_end = nullptr;
constexpr size_t kSlotsPerBlock = 256;
FreeList g_free_extras;
}  // namespace

void* Value::operator new(size_t size) {
    if (size != sizeof(Value)) return ::operator new(size);
    if (void* slot = g_free_slots.take()) return slot;
    if (g_block_next == g_block_end) {
        g_block_next = static_cast<char*>(::operator new(sizeof(Value) * kSlotsPerBlock));
        g_block_end = g_block_next + sizeof(Value) * kSlotsPerBlock;
    }
    void* slot = g_block_next;
    g_block_next += sizeof(Value);
    return slot;
}

void Value::operator delete(void* p, size_t size) noexcept { g_free_slots.give_or_free(p, size, sizeof(Value)); }

void* ValueExtra::operator new(size_t size) { return g_free_extras.take_or_allocate(size, sizeof(ValueExtra)); }

void ValueExtra::operator delete(void* p, size_t size) noexcept {
    g_free_extras.give_or_free(p, size, sizeof(ValueExtra));
}
#endif

// ---- Reference counting -------------------------------------------------
//
// Releasing the last handle of a Value releases the handles it holds. To
// keep that from recursing as deep as the data (a list nested a million
// times), released Values are queued and their handles dropped one Value at
// a time. The queue is linked through the released Values themselves (their
// number slot, which nothing reads any more), so releasing never allocates:
// near the end of memory a million elements are freed as cheaply as ever.

static Value* g_release_queue = nullptr;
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
    if (v->name_refs_ != 0) --detail::g_named_abnormal;
}
static bool g_draining = false;

void drain_released() {
    g_draining = true;
    while (g_release_queue) {
        Value* v = g_release_queue;
        std::memcpy(&g_release_queue, v->slot_, sizeof g_release_queue);
        if (v->abnormal_slot_ != 0) unlist_abnormal(v);
        // Dropping its payloads may queue further Values.
        delete v;
    }
    g_draining = false;
}

namespace detail {

void retain(Value* v) noexcept { ++v->strong_refs_; }

void release(Value* v) noexcept {
    if (--v->strong_refs_ != 0) return;
    static_assert(sizeof v->slot_ >= sizeof g_release_queue);
    std::memcpy(v->slot_, &g_release_queue, sizeof g_release_queue);
    g_release_queue = v;
    if (!g_draining) drain_released();
}

}  // namespace detail

// ---- Cycles through objects' methods ------------------------------------------
//
// See watch_record in value.h. Both passes are trial deletion: every
// handle one node of a part of the graph holds to another is counted, and
// a node whose handles outnumber those counted is held from outside. Every
// count is of a real handle (a Value's extra, an owner, a Scope's newest
// layer, a layer's layer below, an entry's Value), so nothing held from
// outside is ever taken for dead; a handle not looked through only keeps
// more alive.
//
// The first pass takes each record alone: the record, its extra, the
// layers of its members and the member Values that hold watched extras
// (its methods, copies of other objects), each held once. When every
// handle to these comes from among them, the whole of it goes. That is
// the common case, and costs no more than the record's members.
//
// The second pass, run when the records the first one kept have doubled,
// looks through everything the kept records reach (records that hold each
// other, an object held by its own member): what is held from outside is
// alive, and so is all it reaches; the rest is reachable only from itself.

namespace {

// Never destroyed: records may be let go while the program ends.
std::vector<ValueRef>& watched_records() {
    static auto* records = new std::vector<ValueRef>();
    return *records;
}

// The records from `g_old` on are young: made since the last first pass,
// which takes them every kLeastRecords records. The records kept by a pass
// are old; the first pass takes them again when they have grown fourfold,
// the second pass when the records kept by the last one have grown
// eightfold. So each pass costs no more than the records made since paid
// for, and a record let go young goes soon whatever else lives.
constexpr size_t kLeastRecords = 1024;
size_t g_old = 0;
size_t g_old_at = 4 * kLeastRecords;
size_t g_second_at = 8 * kLeastRecords;

}  // namespace

class CycleCheck {
public:
    // Lets go of every watched record from `first` on that nothing
    // outside holds, taken alone.
    static void free_alone_records(size_t first = 0);
    // Breaks the cycles that nothing outside holds among everything the
    // watched records reach; gives the number of records kept.
    size_t run();

private:
    static bool alone(const Value* record);

    enum class Kind : uint8_t { Value, Extra, Layer };
    struct Node {
        const void* at;
        uint32_t handles;
        uint32_t inner;
        // Its handles to other nodes: edges_[first, first + count).
        uint32_t first;
        uint32_t count;
        Kind kind;
        bool live;
    };

    // One handle from inside to `at`; a node not seen before is added and
    // queued for its own handles. Gives the node's number.
    uint32_t reach(const void* at, Kind kind, uint32_t handles) {
        Slot& slot = slot_of(at);
        if (slot.at == nullptr) {
            slot = Slot{at, static_cast<uint32_t>(nodes_.size())};
            nodes_.push_back(Node{at, handles, 0, 0, 0, kind, false});
            work_.push_back(slot.node);
            if (2 * nodes_.size() > slots_.size()) grow();
            ++nodes_.back().inner;
            return static_cast<uint32_t>(nodes_.size() - 1);
        }
        ++nodes_[slot.node].inner;
        return slot.node;
    }

    // Calls `to(at, kind, handles)` for every handle the node holds to
    // another node.
    template <class To>
    static void handles_of(const Node& n, To to) {
        auto value = [&to](const Value* v) {
            if (v && v->extra_ && v->extra_->watched) to(v, Kind::Value, v->strong_refs_);
        };
        auto layer = [&to](const void* l) {
            if (l) to(l, Kind::Layer, Scope::layer_parts(l).handles);
        };
        switch (n.kind) {
            case Kind::Value: {
                const ValueExtra* x = static_cast<const Value*>(n.at)->extra_;
                if (x && x->watched) to(x, Kind::Extra, x->refs);
                break;
            }
            case Kind::Extra: {
                const ValueExtra* x = static_cast<const ValueExtra*>(n.at);
                if (const Value* owner = x->owner.get()) to(owner, Kind::Value, owner->strong_refs_);
                layer(x->members.newest_layer());
                break;
            }
            case Kind::Layer: {
                const Scope::LayerParts parts = Scope::layer_parts(n.at);
                for (const Scope::Entry& e : *parts.entries) value(e.value.get());
                layer(parts.below);
                break;
            }
        }
    }

    std::vector<Node> nodes_;
    std::vector<uint32_t> edges_;
    // The node of an address: open addressing, at most half full.
    struct Slot {
        const void* at;
        uint32_t node;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(size_t{1} << 12);
    Slot& slot_of(const void* at) {
        const size_t mask = slots_.size() - 1;
        size_t i = (reinterpret_cast<uintptr_t>(at) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
        while (slots_[i].at != nullptr && slots_[i].at != at) i = (i + 1) & mask;
        return slots_[i];
    }
    void grow() {
        slots_.assign(slots_.size() * 2, Slot{nullptr, 0});
        for (uint32_t n = 0; n < nodes_.size(); ++n) slot_of(nodes_[n].at) = Slot{nodes_[n].at, n};
    }
    Node& node_of(const void* at) { return nodes_[slot_of(at).node]; }
    std::vector<uint32_t> work_;
};

bool CycleCheck::alone(const Value* record) {
    const ValueExtra* x = record->extra_;
    if (!x || !x->watched) return false;
    uint32_t record_inner = 1;  // the watch's handle
    uint32_t extra_inner = 1;   // the record's
    if (x->owner.get() == record) ++record_inner;
    for (const void* l = x->members.newest_layer(); l;) {
        const Scope::LayerParts parts = Scope::layer_parts(l);
        // Held by the extra's Scope or by the layer above.
        if (parts.handles != 1) return false;
        for (const Scope::Entry& e : *parts.entries) {
            const Value* v = e.value.get();
            if (!v || !v->extra_ || !v->extra_->watched) continue;
            if (v == record) {
                ++record_inner;
                continue;
            }
            if (v->strong_refs_ != 1) return false;
            if (v->extra_ == x) {
                ++extra_inner;
                continue;
            }
            if (v->extra_->refs != 1) return false;
            if (v->extra_->owner.get() == record) ++record_inner;
        }
        l = parts.below;
    }
    return record->strong_refs_ == record_inner && x->refs == extra_inner;
}

void CycleCheck::free_alone_records(size_t first) {
    std::vector<ValueRef>& records = watched_records();
    size_t kept = first;
    for (size_t i = first; i < records.size(); ++i) {
        ValueRef& r = records[i];
        // Held by the watch alone (it has no members of its own any more).
        if (r->strong_refs_ == 1) {
            r = ValueRef();
            continue;
        }
        if (!alone(r.get())) {
            records[kept++] = std::move(r);
            continue;
        }
        // Its members go, and with them its methods, which let go of it;
        // the extra is held meanwhile.
        ValueExtra* x = r->extra_;
        ++x->refs;
        x->members.give_layer_back();
        r = ValueRef();
        if (--x->refs == 0) delete x;
    }
    records.resize(kept);
}

size_t CycleCheck::run() {
    std::vector<ValueRef>& records = watched_records();
    // Room for a few nodes a record.
    size_t room = slots_.size();
    while (room < 16 * records.size()) room *= 2;
    if (room != slots_.size()) slots_.assign(room, Slot{nullptr, 0});
    nodes_.reserve(room / 2);
    // Count the handles inside, the watch's own included.
    for (const ValueRef& r : records) reach(r.get(), Kind::Value, r->strong_refs_);
    while (!work_.empty()) {
        const uint32_t i = work_.back();
        work_.pop_back();
        const uint32_t first = static_cast<uint32_t>(edges_.size());
        handles_of(nodes_[i], [this](const void* at, Kind kind, uint32_t handles) {
            edges_.push_back(reach(at, kind, handles));
        });
        nodes_[i].first = first;
        nodes_[i].count = static_cast<uint32_t>(edges_.size()) - first;
    }
    // Held from outside, and what that reaches.
    size_t live = 0;
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].handles > nodes_[i].inner) {
            nodes_[i].live = true;
            work_.push_back(i);
        }
    }
    while (!work_.empty()) {
        const uint32_t i = work_.back();
        work_.pop_back();
        ++live;
        for (uint32_t e = nodes_[i].first; e < nodes_[i].first + nodes_[i].count; ++e) {
            if (!nodes_[edges_[e]].live) {
                nodes_[edges_[e]].live = true;
                work_.push_back(edges_[e]);
            }
        }
    }
    if (live == nodes_.size()) return records.size();
    // The rest: its methods let go of their owners and its objects of their
    // members, the extras held meanwhile so that none goes before its turn.
    std::vector<ValueExtra*> dead;
    for (const Node& n : nodes_) {
        if (n.live || n.kind != Kind::Extra) continue;
        ValueExtra* x = const_cast<ValueExtra*>(static_cast<const ValueExtra*>(n.at));
        ++x->refs;
        dead.push_back(x);
    }
    for (ValueExtra* x : dead) {
        ValueRef owner = std::move(x->owner);
        x->members.give_layer_back();
    }
    std::erase_if(records, [this](const ValueRef& r) { return !node_of(r.get()).live; });
    for (ValueExtra* x : dead) {
        if (--x->refs == 0) delete x;
    }
    return records.size();
}

void watch_record(const ValueRef& record) {
    record->extra().watched = true;
    std::vector<ValueRef>& records = watched_records();
    records.push_back(record);
    if (records.size() - g_old < kLeastRecords) return;
    const bool old_too = records.size() >= g_old_at;
    CycleCheck::free_alone_records(old_too ? 0 : g_old);
    if (records.size() >= g_second_at) g_second_at = std::max(8 * kLeastRecords, 8 * CycleCheck().run());
    g_old = records.size();
    if (old_too) g_old_at = std::max(4 * kLeastRecords, 4 * g_old);
}

void check_watched_records() {
    CycleCheck::free_alone_records();
    CycleCheck().run();
    g_old = watched_records().size();
}

void mark_global(Value& v) { v.global_ = true; }

ValueRef make_value() { return ValueRef(new Value()); }
ValueRef make_value(Value v) {
    ValueRef r(new Value(std::move(v)));
    note_if_abnormal(*r);
    return r;
}

bool is_normal(const Value& v) {
    const Type t = v.type;
    if (!(t == Type::String || t == Type::Func || v.text().empty())) return false;
    if (!(t == Type::List || v.items().empty())) return false;
    if (v.float_in_slot_ ? t != Type::Float && !v.slot_is_zero() : t != Type::Integer && v.load_int() != 0) {
        return false;
    }
    if (!v.extra_) return true;
    const ValueExtra& x = *v.extra_;
    return (t == Type::Bytes || x.bytes.empty()) && (t == Type::Integer || x.spilled_int == 0) &&
           (t == Type::Float || x.spilled_float == 0) && (t == Type::Scaffold || x.members.empty());
}

bool Value::is_plain_in_general() const {
    if (abnormal_slot_ != 0 || is_method || !is_normal(*this)) return false;
    return !extra_ || (!extra_->owner && extra_->param_names.empty() && extra_->native_fn == nullptr);
}

void note_if_abnormal(Value& v) {
    if (v.abnormal_slot_ != 0) return;
    // A plain integer, the commonest Value made, is normal; so is an
    // object that carries nothing but its members.
    if (v.type == Type::Integer && !v.float_in_slot_ && !v.text_ && !v.items_ && !v.extra_) return;
    if (v.type == Type::Scaffold && !v.float_in_slot_ && !v.text_ && !v.items_ && v.load_int() == 0 && v.extra_ &&
        v.extra_->bytes.empty() && v.extra_->spilled_int == 0 && v.extra_->spilled_float == 0) {
        return;
    }
    if (is_normal(v)) return;
    g_abnormal.push_back(&v);
    v.abnormal_slot_ = static_cast<uint32_t>(g_abnormal.size());
    if (v.name_refs_ != 0) ++detail::g_named_abnormal;
}

void normalise_listed(const Scope& view) {
    // Normalising may destroy member Values and so change the list; collect
    // the visible listed Values first.
    std::vector<ValueRef> due;
    auto take = [&due](const Scope::Entry& entry) { due.push_back(entry.value); };
    if (g_abnormal.size() <= 16) {
        // Compare handles with the short list instead of touching every Value.
        view.visit_visible(
            [](const Scope::Entry& entry) {
                return std::find(g_abnormal.begin(), g_abnormal.end(), entry.value.get()) != g_abnormal.end();
            },
            take);
    } else {
        view.visit_visible([](const Scope::Entry& entry) { return entry.value->abnormal_slot_ != 0; }, take);
    }
    for (const ValueRef& v : due) normalise(*v);
}

bool is_numeric(const Value& v) { return v.type == Type::Integer || v.type == Type::Float; }

void normalise(Value& v) {
    if (v.abnormal_slot_ != 0) unlist_abnormal(&v);
    const Type t = v.type;
    if (t != Type::String && t != Type::Func) Value::release_payload(v.text_);
    if (t != Type::List) Value::release_payload(v.items_);
    if (v.float_in_slot_ ? t != Type::Float : t != Type::Integer) std::memset(v.slot_, 0, sizeof v.slot_);
    if (!v.extra_) return;
    const ValueExtra& x = *v.extra_;
    if (t != Type::Bytes && !x.bytes.empty()) v.bytes_mut().clear();
    if (t != Type::Integer && x.spilled_int != 0) v.extra().spilled_int = 0;
    if (t != Type::Float && x.spilled_float != 0) v.extra().spilled_float = 0;
    // Members carried by a non-object are dropped, not destroyed: they
    // still belong to the object they came from.
    if (t != Type::Scaffold && !x.members.empty()) v.members_mut().clear();
    // The number of the Value's own type moves into the slot.
    if (t == Type::Integer && v.float_in_slot_) {
        const int64_t i = v.extra_->spilled_int;
        v.extra().spilled_int = 0;
        v.float_in_slot_ = false;
        v.store_int(i);
    } else if (t == Type::Float && !v.float_in_slot_) {
        const long double f = v.extra_->spilled_float;
        v.extra().spilled_float = 0;
        v.float_in_slot_ = true;
        v.store_float(f);
    }
    if (v.extra_->empty()) Value::release_payload(v.extra_);
}

bool values_equal(const Value& left, const Value& right) {
    if (left.type == Type::Scaffold && right.type == Type::Scaffold) {
        if (left.members().size() != right.members().size()) return false;
        auto a = left.members().begin();
        for (auto b = right.members().begin(); b != right.members().end(); ++a, ++b) {
            if (a->name != b->name || a->value != b->value) return false;
        }
        return true;
    }
    if (is_numeric(left) || is_numeric(right)) {
        return float_form(left) == float_form(right);
    }
    // A string's or a function's text form is its text: compared where it lies.
    const bool left_text = left.type == Type::String || left.type == Type::Func;
    const bool right_text = right.type == Type::String || right.type == Type::Func;
    if (left_text && right_text) return left.text() == right.text();
    return text_form(left) == text_form(right);
}

}  // namespace drav
