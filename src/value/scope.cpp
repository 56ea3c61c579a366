// The layers of a Scope: binding, merging, overlaying and flattening.

#include "value/scope.h"

#include <algorithm>

#include "value/free_list.h"
#include "value/value.h"

namespace drav {

namespace {

// Names a new top layer holds before a further name starts a layer of its
// own.
constexpr size_t kMaxTop = 8;
// A few names bound at once go on top without merging while the Scope has
// fewer layers than this.
constexpr uint32_t kMaxUnsettledDepth = Scope::kMaxUnsettledFrameDepth;

size_t lower_index(const Scope::Entries& entries, std::string_view name) {
    size_t lo = 0, hi = entries.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (Scope::compare_names(entries[mid].name, name) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Merges two sorted layers into `out`; `over` wins on equal names. Entries
// of a layer about to be dropped are moved rather than copied.
void merge_into(Scope::Entries& out, Scope::Entries& under, bool move_under, Scope::Entries& over,
                bool move_over) {
    auto take = [&out](Scope::Entry& e, bool move) {
        if (move) out.push_back(std::move(e));
        else out.push_back(e);
    };
    auto a = under.begin();
    auto b = over.begin();
    while (a != under.end() || b != over.end()) {
        if (b == over.end() || (a != under.end() && a->name < b->name)) {
            take(*a++, move_under);
        } else {
            if (a != under.end() && a->name == b->name) ++a;
            take(*b++, move_over);
        }
    }
}

// A filter over the names that were ever bound to one of the global
// scope's own Values: a name it does not hold was never one of them, so
// rebinding it cannot replace a global entry. Two bits per name in a table
// of 2048; a name it wrongly holds only costs the full check.
constexpr unsigned kGlobalNameBits = 2048;
uint64_t g_global_name_bits[kGlobalNameBits / 64] = {};

std::pair<unsigned, unsigned> global_name_bits(std::string_view name) {
    // The first two bytes, the last one and the length, mixed two ways.
    const auto byte = [&name](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(name[i])); };
    const size_t n = name.size();
    const uint32_t key = n == 0 ? 0 : byte(0) | byte(n > 1 ? 1 : 0) << 8 | byte(n - 1) << 16 | static_cast<uint32_t>(n) << 24;
    return {(key * 0x9E3779B1u) >> 21, (key * 0x85EBCA77u) >> 21};
}

// How many times a name was bound to a global Value: while it stays the
// same, no entry of any layer was rebound to one (a layer made with them,
// by an overlay, is a new layer with an id of its own).
uint64_t g_global_bindings = 1;

void note_global_name(std::string_view name) {
    const auto [a, b] = global_name_bits(name);
    g_global_name_bits[a / 64] |= uint64_t{1} << (a % 64);
    g_global_name_bits[b / 64] |= uint64_t{1} << (b % 64);
    ++g_global_bindings;
}

bool may_be_global_name(std::string_view name) {
    const auto [a, b] = global_name_bits(name);
    return (g_global_name_bits[a / 64] >> (a % 64) & 1) && (g_global_name_bits[b / 64] >> (b % 64) & 1);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
void* Scope::Layer::operator new(size_t size) { return ::operator new(size); }
void Scope::Layer::operator delete(void* p, size_t) noexcept { ::operator delete(p); }
#else
namespace {
FreeList g_free_layers;
}  // namespace

void* Scope::Layer::operator new(size_t size) {
    if (size == sizeof(Layer)) {
        if (void* slot = g_free_layers.take()) return slot;
    }
    return ::operator new(size);
}

void Scope::Layer::operator delete(void* p, size_t size) noexcept {
    if (size != sizeof(Layer)) {
        ::operator delete(p);
        return;
    }
    g_free_layers.give(p);
}
#endif

namespace {

// The room of dropped layers, kept for new ones: a call makes and drops a
// small layer or two, and taking a vector with room from here saves the
// allocator a round trip. Bounded in count and in the room kept.
constexpr size_t kSpareCount = 32;
constexpr size_t kSpareRoom = 16;
Scope::Entries g_spare_entries[kSpareCount];
size_t g_spare_count = 0;

}  // namespace

Scope::Entries Scope::take_entries(size_t room) {
    if (g_spare_count > 0 && room <= kSpareRoom) return std::move(g_spare_entries[--g_spare_count]);
    Entries fresh;
    fresh.reserve(room);
    return fresh;
}

void Scope::give_entries(Entries& entries) noexcept {
    entries.clear();
    const size_t room = entries.capacity();
    if (room == 0 || room > kSpareRoom || g_spare_count == kSpareCount) return;
    g_spare_entries[g_spare_count++] = std::move(entries);
}

const Scope::Entries& Scope::empty_entries() {
    static const Entries none;
    return none;
}

void Scope::free_layers(Layer* layer) noexcept {
    // `layer` is counted no more; so may be the layers below it.
    for (;;) {
        Layer* parent = layer->parent;
        give_entries(layer->entries);
        delete layer;
        if (!parent || --parent->refs != 0) return;
        layer = parent;
    }
}

// Merges the newest layer with the layers below it while it holds at
// least half as many entries as the one below.
void Scope::settle_head() {
    while (head_->parent && 2 * head_->entries.size() >= head_->parent->entries.size()) {
        Layer* below = head_->parent;
        // Two layers counted once die with this merge: their entries can
        // move (which cannot fail once the room is reserved).
        const bool move = head_->refs == 1 && below->refs == 1;
        Layer* next = new Layer{1, below->depth, below->parent, {}};
        try {
            next->entries.reserve(below->entries.size() + head_->entries.size());
            merge_into(next->entries, below->entries, move, head_->entries, move);
        } catch (...) {
            delete next;
            throw;
        }
        if (next->parent) ++next->parent->refs;
        release(std::exchange(head_, next));
    }
}

// Makes the newest layer this Scope's own, copying it when shared.
void Scope::own_head(size_t room) {
    if (head_->refs == 1) return;
    Layer* copy = new Layer{1, head_->depth, head_->parent, {}};
    try {
        copy->entries = take_entries(head_->entries.size() + room);
        copy->entries.insert(copy->entries.end(), head_->entries.begin(), head_->entries.end());
    } catch (...) {
        delete copy;
        throw;
    }
    if (copy->parent) ++copy->parent->refs;
    --head_->refs;  // still held by the others
    head_ = copy;
}

// Puts a new sorted layer of distinct names on top.
void Scope::push_layer(Entries entries) {
    if (head_) settle_head();
    // The count held on the old head passes to the new layer.
    head_ = new Layer{1, head_ ? head_->depth + 1 : 1, head_, std::move(entries)};
    settle_head();
}

void Scope::bind(std::string_view name, ValueRef value, bool alias) {
    if (detail::is_global(value.get())) note_global_name(name);
    // Where the name stands in the newest layer: nothing below changes it.
    const size_t size = head_ ? head_->entries.size() : 0;
    const size_t at = head_ ? lower_index(head_->entries, name) : 0;
    const bool found = at < size && head_->entries[at].name == name;
    if (found && head_->refs == 1) {
        // A name already bound here (so noted already) is replaced in
        // place; the entry found is the one a lookup finds.
        Entry& e = head_->entries[at];
        if (globals_intact_ && detail::is_global(e.value.get())) globals_intact_ = false;
        e.value = std::move(value);
        e.alias = alias;
        return;
    }
    note_bound_name(name);
    if (globals_intact_ && may_be_global_name(name)) {
        const Entry* old = found ? &head_->entries[at] : head_ ? find_from(head_->parent, name) : nullptr;
        if (old && detail::is_global(old->value.get())) globals_intact_ = false;
    }
    if (head_) {
        if (found && (head_->refs == 1 || size <= kMaxTop)) {
            // The entry stays where it is: lookups cached under this
            // layer's id still find it, now with the new Value.
            own_head();
            Entry& e = head_->entries[at];
            e.value = std::move(value);
            e.alias = alias;
            return;
        }
        if (!found && head_->refs > 1 && head_->depth < kMaxUnsettledDepth) {
            // A new name over a shared layer (an argument or "self" over
            // the caller's view): a layer of its own on top, rather than a
            // copy of the shared one. The next layer pushed settles it.
            Entries single = take_entries(1);
            single.push_back(Entry{std::string(name), std::move(value), alias});
            // The count held on the old head passes to the new layer.
            head_ = new Layer{1, head_->depth + 1, head_, std::move(single)};
            return;
        }
        if (!found && size < kMaxTop) {
            own_head(1);
            // Entries move: lookups cached under the old id are void.
            head_->renew_id();
            Entries& entries = head_->entries;
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at),
                           Entry{std::string(name), std::move(value), alias});
            return;
        }
    }
    // Room from a dropped layer, so that the next few names added in place
    // need no new allocation.
    Entries single = take_entries(1);
    single.push_back(Entry{std::string(name), std::move(value), alias});
    push_layer(std::move(single));
}

void Scope::bind_kept(std::string_view name, ValueRef value, bool alias, KeptLayer& kept) {
    Layer* below = head_;
    if (!below || below->refs == 1 || below->depth >= kMaxUnsettledDepth || detail::is_global(value.get())) {
        return bind(name, std::move(value), alias);
    }
    Layer* layer = kept.layer_;
    // Held elsewhere (the block is running already): the general way.
    if (layer && layer->refs != 1) return bind(name, std::move(value), alias);
    // The kept layer binds the name over this very layer below (the same
    // id: the same names) only when that layer did not bind it.
    const bool same = layer && kept.below_id_ == below->id && layer->entries.size() == 1 &&
                      layer->entries[0].name == name;
    if (!same && find_in(below->entries, name)) return bind(name, std::move(value), alias);
    // As bind does for a new name over a shared layer.
    note_bound_name(name);
    if (globals_intact_ && may_be_global_name(name)) {
        const Entry* old = find_from(below, name);
        if (old && detail::is_global(old->value.get())) globals_intact_ = false;
    }
    if (layer) {
        // The entry stays where it is, with the new Value; the count held
        // on the old head passes to the layer.
        if (!same) {
            // Another name or another layer below: refilled, with a new id
            // that voids the lookups cached under the old one.
            layer->entries.clear();
            layer->entries.push_back(Entry{std::string(name), NamedRef(), false});
            layer->renew_id();
            kept.below_id_ = below->id;
        }
        release(std::exchange(layer->parent, below));
        layer->entries[0].value = std::move(value);
        layer->entries[0].alias = alias;
        layer->depth = below->depth + 1;
        ++layer->refs;
        head_ = layer;
        return;
    }
    Entries single = take_entries(1);
    single.push_back(Entry{std::string(name), std::move(value), alias});
    head_ = new Layer{1, below->depth + 1, below, std::move(single)};
    kept.layer_ = head_;
    kept.below_id_ = below->id;
    ++head_->refs;
}

void Scope::KeptLayer::drop_values() noexcept {
    if (!layer_ || layer_->refs != 1) return;
    for (Entry& e : layer_->entries) e.value = NamedRef();
    release(std::exchange(layer_->parent, nullptr));
}

namespace {

// A Value that may stay in a kept layer between calls: a plain number held
// by nothing else.
bool stays_as_room(const Value& v) {
    return v.handles() == 1 && (v.type == Type::Integer || v.type == Type::Float) && v.is_plain();
}

// The owner of a method, bound as "self", may stay as well while something
// else holds it (it is alive anyway): the next call from the site is most
// often one on the same object, which then finds it in place.
bool stays_as_self(const Scope::Entry& e) {
    return e.name.size() == 4 && e.value->type == Type::Scaffold && e.value->handles() > 1 && e.name == "self";
}

}  // namespace

void Scope::KeptLayer::end_call() noexcept {
    if (!layer_ || layer_->refs != 1) return;
    for (Entry& e : layer_->entries) {
        if (e.value && !stays_as_room(*e.value) && !stays_as_self(e)) e.value = NamedRef();
    }
    release(std::exchange(layer_->parent, nullptr));
}

Scope::KeptLayer& Scope::KeptFrames::deeper(uint32_t depth) {
    // Past the deepest kept, the deepest: in use, so the call gets a layer
    // of its own.
    const size_t at = (depth < kMaxKeptDepth ? depth : kMaxKeptDepth) - 1;
    while (deeper_.size() <= at) deeper_.push_back(std::make_unique<KeptLayer>());
    return *deeper_[at];
}

ValueRef Scope::KeptLayer::spare(size_t i) const noexcept {
    if (!layer_ || layer_->refs != 1 || i >= layer_->entries.size()) return ValueRef();
    const NamedRef& held = layer_->entries[i].value;
    if (!held || held->handles() != 1) return ValueRef();
    return held;
}

Value* Scope::KeptLayer::slot(size_t i) const noexcept {
    Value* held = layer_->entries[i].value.get();
    return held && held->handles() == 1 ? held : nullptr;
}

void Scope::put_slot(Entry& e, ValueRef value) noexcept {
    if (detail::is_global(value.get())) [[unlikely]] note_global_name(e.name);
    e.value = std::move(value);
}

void Scope::KeptLayer::put(size_t i, ValueRef value) noexcept { put_slot(layer_->entries[i], std::move(value)); }

void Scope::bind_ready_frame(const Scope& base, KeptLayer& kept, std::span<const std::string* const> names,
                             bool over_globals, bool base_lacks_names) {
    Layer* layer = kept.layer_;
    Layer* parent = const_cast<Layer*>(frame_below(base.head_, kept));
    bool intact = over_globals || base.globals_intact_;
    if (intact && over_globals && !base_lacks_names) {
        // The run overlays the globals over a name of theirs.
        for (const std::string* name : names) {
            if (base.find_entry(*name)) intact = false;
        }
    } else if (intact && !over_globals) {
        // Whether the base binds one of the names to a global Value, kept
        // while nothing was bound to one since: the layers below the base's
        // newest are never changed, and that one is the same layer (the
        // same id) with the same names.
        if (kept.global_bindings_ != g_global_bindings) {
            kept.names_global_ = false;
            for (const std::string* name : names) {
                const Entry* old = may_be_global_name(*name) ? base.find_entry(*name) : nullptr;
                if (old && detail::is_global(old->value.get())) kept.names_global_ = true;
            }
            kept.global_bindings_ = g_global_bindings;
        }
        if (kept.names_global_) intact = false;
    }
    for (Entry& e : layer->entries) e.alias = false;
    // The id stays: lookups cached under it hold.
    if (parent) ++parent->refs;
    release(std::exchange(layer->parent, parent));
    layer->depth = parent ? parent->depth + 1 : 1;
    ++layer->refs;
    release(std::exchange(head_, layer));
    globals_intact_ = intact;
}

void Scope::rebind_ready_frame(const Scope& base, KeptLayer& kept, std::span<const std::string* const> names,
                               std::span<ValueRef> values, bool over_globals, bool base_lacks_names) {
    // The entries stay where they are, with the new Values.
    Layer* layer = kept.layer_;
    for (size_t i = 0; i < names.size(); ++i) {
        Entry& e = layer->entries[i];
        // (The Value may be the one the entry holds, reused in place.)
        if (e.value.get() != values[i].get()) put_slot(e, std::move(values[i]));
        else values[i] = ValueRef();
    }
    bind_ready_frame(base, kept, names, over_globals, base_lacks_names);
}

bool Scope::bind_frame(const Scope& base, KeptLayer& kept, std::span<const std::string* const> names,
                       std::span<ValueRef> values, bool over_globals, bool base_lacks_names, uint64_t names_stamp) {
    Layer* parent = base.head_;
    Layer* layer = kept.layer_;
    if (frame_ready(base, kept, names_stamp, names.size())) [[likely]] {
        rebind_ready_frame(base, kept, names, values, over_globals, base_lacks_names);
        return true;
    }
    // Layers of one shared layout bind the same names (see shared_layout):
    // a base layer of the layout of this site's own layer, when that holds
    // these names (the stamp says so), binds these very names.
    const bool same_stamp = layer && names_stamp != 0 && kept.names_stamp_ == names_stamp;
    const bool same_names_below =
        parent && same_stamp && parent->layout == layer->layout && parent->entries.size() == names.size();
    const uint64_t base_id = parent ? parent->id : 0;
    if (same_names_below) {
        parent = parent->parent;
    } else if (parent && parent->entries.size() <= names.size()) {
        // The newest layer of `base` binds only names bound here too (the
        // caller is a call of the same shape, as in recursion): it is
        // hidden entirely, and left out so that nested calls do not pile
        // up layers.
        size_t k = 0;
        for (const Entry& e : parent->entries) {
            while (k < names.size() && compare_names(*names[k], e.name) < 0) ++k;
            if (k == names.size() || *names[k] != e.name) {
                k = names.size() + 1;
                break;
            }
        }
        if (k <= names.size()) parent = parent->parent;
    }
    const uint32_t depth = parent ? parent->depth + 1 : 1;
    if (depth > kMaxUnsettledDepth || names.size() > kMaxFrameNames) return false;
    bool intact = over_globals || base.globals_intact_;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string* name = names[i];
        if (detail::is_global(values[i].get())) note_global_name(*name);
        note_bound_name(*name);
        if (!intact) continue;
        if (over_globals) {
            // The run overlays the globals over a name of theirs.
            if (!base_lacks_names && base.find_entry(*name)) intact = false;
        } else if (may_be_global_name(*name)) {
            const Entry* old = base.find_entry(*name);
            if (old && detail::is_global(old->value.get())) intact = false;
        }
    }
    if (names.empty()) {
        *this = base;
        globals_intact_ = intact;
        return true;
    }
    if (layer && layer->refs == 1) {
        kept.names_stamp_ = names_stamp;
        kept.global_bindings_ = 0;
        kept.base_id_ = base_id;
        kept.left_out_ = parent != base.head_;
        // (The same stamp: the layer holds these very names.)
        bool same = kept.below_id_ == (parent ? parent->id : 0) && layer->entries.size() == names.size();
        for (size_t i = 0; same && !same_stamp && i < names.size(); ++i) same = layer->entries[i].name == *names[i];
        // The layer below is held again (drop_values let go of it).
        if (parent) ++parent->refs;
        release(std::exchange(layer->parent, parent));
        layer->depth = depth;
        kept.below_id_ = parent ? parent->id : 0;
        if (same) {
            // The entries stay where they are, with the new Values.
            for (size_t i = 0; i < names.size(); ++i) {
                layer->entries[i].value = std::move(values[i]);
                layer->entries[i].alias = false;
            }
        } else {
            // Other names or another base: the layer is refilled and gets a
            // new id, which voids the lookups cached under the old one.
            layer->entries.clear();
            for (size_t i = 0; i < names.size(); ++i) layer->entries.push_back(Entry{*names[i], std::move(values[i])});
            layer->renew_id();
            layer->layout = shared_layout(*layer);
        }
    } else {
        // A call from this site is still running (recursion): a layer of
        // this call's own. The first layer made is kept for later calls.
        Entries entries = take_entries(names.size());
        for (size_t i = 0; i < names.size(); ++i) entries.push_back(Entry{*names[i], std::move(values[i])});
        if (parent) ++parent->refs;
        layer = new Layer{0, depth, parent, std::move(entries)};
        // Lookups cached under the layout of the layers of the same names
        // (the other calls of a recursion) hold. Most often that is the
        // site's own kept layer.
        // (The stamp of its names, when it is this call's, says so at once.)
        const Layer* own = kept.layer_;
        bool like_own = own && own->entries.size() == names.size();
        if (!(like_own && names_stamp != 0 && kept.names_stamp_ == names_stamp)) {
            for (size_t i = 0; like_own && i < names.size(); ++i) like_own = own->entries[i].name == *names[i];
        }
        layer->layout = like_own ? own->layout : shared_layout(*layer);
        if (!kept.layer_) {
            kept.layer_ = layer;
            kept.below_id_ = parent ? parent->id : 0;
            kept.names_stamp_ = names_stamp;
            kept.global_bindings_ = 0;
            kept.base_id_ = base_id;
            kept.left_out_ = parent != base.head_;
            ++layer->refs;
        }
    }
    ++layer->refs;
    release(std::exchange(head_, layer));
    globals_intact_ = intact;
    return true;
}

namespace {

// The NameSets that take their layers back, by layout: a set that finds
// its slot taken by another only makes every layer anew.
constexpr size_t kSetSlots = 16;
const Scope::NameSet* g_sets[kSetSlots] = {};

}  // namespace

Scope::NameSet::NameSet(NameSet&& other) noexcept
    : names_(std::move(other.names_)),
      layout_(std::exchange(other.layout_, 0)),
      spare_(std::exchange(other.spare_, nullptr)) {
    if (layout_ != 0 && g_sets[layout_ % kSetSlots] == &other) g_sets[layout_ % kSetSlots] = this;
}

Scope::NameSet::~NameSet() {
    if (layout_ != 0 && g_sets[layout_ % kSetSlots] == this) g_sets[layout_ % kSetSlots] = nullptr;
    // No Scope holds it; it holds only plain numbers.
    delete spare_;
}

void Scope::give_layer_back() noexcept {
    Layer* layer = head_;
    if (!layer || layer->refs != 1 || layer->parent) return clear();
    const NameSet* set = g_sets[layer->layout % kSetSlots];
    if (!set || set->layout_ != layer->layout || set->spare_) return clear();
    // Kept by the set before the Values go: letting go of one may drop
    // another object of the set, whose layer then goes the general way.
    set->spare_ = layer;
    head_ = nullptr;
    globals_intact_ = false;
    for (Entry& e : layer->entries) {
        const Value& v = *e.value;
        if (e.value->handles() != 1 || !v.is_plain() || (v.type != Type::Integer && v.type != Type::Float)) {
            e.value = NamedRef();
        }
        e.alias = false;
    }
}

void Scope::bind_set(const NameSet& set, std::span<ValueRef> values) {
    const std::vector<std::string>& names = set.names_;
    if (head_ || names.empty()) {
        for (size_t i = 0; i < names.size(); ++i) bind(names[i], std::move(values[i]));
        return;
    }
    if (Layer* layer = set.spare_) {
        // The set's names in place: a new id, the same layout.
        set.spare_ = nullptr;
        for (size_t i = 0; i < names.size(); ++i) {
            if (detail::is_global(values[i].get())) note_global_name(names[i]);
            layer->entries[i].value = std::move(values[i]);
        }
        layer->id = new_layer_id();
        head_ = layer;
        return;
    }
    // The names are noted once, with the first layer: a name noted stays
    // noted.
    if (set.layout_ == 0) {
        for (const std::string& name : names) note_bound_name(name);
    }
    Entries entries = take_entries(names.size());
    if (entries.capacity() < names.size()) entries.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (detail::is_global(values[i].get())) note_global_name(names[i]);
        entries.push_back(Entry{names[i], std::move(values[i])});
    }
    head_ = new Layer{1, 1, nullptr, std::move(entries)};
    // (An empty Scope holds no global entry: nothing to clear.)
    if (set.layout_ == 0) {
        set.layout_ = head_->layout;
        g_sets[set.layout_ % kSetSlots] = &set;
    } else {
        head_->layout = set.layout_;
    }
}

inline Scope::Entry* Scope::own_head_entry(const Entry* at) {
    if (!head_ || head_->refs != 1) return nullptr;
    Entries& entries = head_->entries;
    const auto address = reinterpret_cast<uintptr_t>(at);
    const auto first = reinterpret_cast<uintptr_t>(entries.data());
    if (address < first || address >= first + entries.size() * sizeof(Entry)) return nullptr;
    return &entries[(address - first) / sizeof(Entry)];
}

inline void Scope::replace_entry(Entry& e, ValueRef& value, bool alias) {
    if (detail::is_global(value.get())) note_global_name(e.name);
    if (globals_intact_ && detail::is_global(e.value.get())) globals_intact_ = false;
    e.value = std::move(value);
    e.alias = alias;
}

bool Scope::rebind_found(const Entry* at, ValueRef& value, bool alias) {
    Entry* e = own_head_entry(at);
    if (!e) return false;
    replace_entry(*e, value, alias);
    return true;
}

bool Scope::rebind_at(const Entry* at, std::string_view name, ValueRef& value, bool alias) {
    Entry* e = own_head_entry(at);
    if (!e || e->name != name) return false;
    replace_entry(*e, value, alias);
    return true;
}

bool Scope::holds_entry(const Entry* at) const {
    if (!head_ || head_->refs != 1) return false;
    const Entries& entries = head_->entries;
    // Compared as addresses only, as in rebind_at.
    const auto address = reinterpret_cast<uintptr_t>(at);
    const auto first = reinterpret_cast<uintptr_t>(entries.data());
    return address >= first && address < first + entries.size() * sizeof(Entry) &&
           (address - first) % sizeof(Entry) == 0;
}

void Scope::bind_all(Entries entries) {
    if (entries.empty()) return;
    for (const Entry& e : entries) {
        note_bound_name(e.name);
        if (detail::is_global(e.value.get())) note_global_name(e.name);
    }
    // Names given in order and distinct (the default argument names are)
    // need no sorting.
    bool ordered = true;
    for (size_t i = 1; i < entries.size() && ordered; ++i) {
        ordered = compare_names(entries[i - 1].name, entries[i].name) < 0;
    }
    if (!ordered) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        // Keep the last binding of each name.
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && entries[i + 1].name == entries[i].name) continue;
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
        entries.resize(kept);
    }
    if (globals_intact_) {
        for (const Entry& e : entries) {
            if (!may_be_global_name(e.name)) continue;
            const ValueRef* old = find(e.name);
            if (old && !(*old == e.value) && detail::is_global(old->get())) {
                globals_intact_ = false;
                break;
            }
        }
    }
    if (head_ && entries.size() <= kMaxTop && head_->depth < kMaxUnsettledDepth) {
        // A few names (the arguments of a call) go on top as they are:
        // settling now would merge them down through the layers of the
        // caller's view, copying every entry, on every call. The next
        // layer pushed settles this one.
        head_ = new Layer{1, head_->depth + 1, head_, std::move(entries)};
        return;
    }
    push_layer(std::move(entries));
}

namespace {

using EntryList = std::vector<const Scope::Entry*>;

bool same_binding(const Scope::Entry& a, const Scope::Entry& b) {
    return a.value == b.value && a.alias == b.alias;
}

bool by_name(const Scope::Entry* a, const Scope::Entry* b) { return a->name < b->name; }

Scope::Entries sorted_copy(EntryList entries) {
    std::sort(entries.begin(), entries.end(), by_name);
    Scope::Entries out;
    out.reserve(entries.size());
    for (const Scope::Entry* e : entries) out.push_back(*e);
    return out;
}

}  // namespace

void Scope::fill_cache(std::string_view name, LookupCache& cache) const {
    const Layer* head = head_;
    const Entry* e;
    if (head->layout == cache.layout) {
        // The same names in the same order: the position holds (what lies
        // below is checked by its own id).
        e = cache.slot >= 0 ? &head->entries[static_cast<size_t>(cache.slot)] : nullptr;
    } else {
        e = find_in(head->entries, name);
        cache.layout = head->layout;
        cache.slot = e ? static_cast<int32_t>(e - head->entries.data()) : -1;
    }
    if (!e && head->parent) {
        if (head->parent->id != cache.below) {
            cache.below = head->parent->id;
            cache.below_entry = find_from(head->parent, name);
        }
        e = cache.below_entry;
    }
    cache.head = head->id;
    cache.entry = e;
}

namespace {

// The layouts given out lately, by the names: a few slots, each
// overwritten by the next layout that falls into it (a layer that finds its
// slot taken by other names gets a layout of its own, which is merely
// slower).
struct LayoutSlot {
    std::vector<std::string> names;
    uint64_t layout = 0;
};
constexpr size_t kLayoutSlots = 64;
LayoutSlot g_layouts[kLayoutSlots];

}  // namespace

uint64_t Scope::shared_layout(const Layer& layer) {
    // A cheap mix of each name's length and ends: names that collide only
    // share a slot.
    uint64_t h = 0xCBF29CE484222325ull;
    for (const Entry& e : layer.entries) {
        const std::string& n = e.name;
        const uint64_t ends =
            n.empty() ? 0 : static_cast<unsigned char>(n.front()) | static_cast<unsigned char>(n.back()) << 8;
        h = (h ^ (n.size() << 16 | ends)) * 0x100000001B3ull;
    }
    LayoutSlot& slot = g_layouts[(h >> 32) % kLayoutSlots];
    bool same = slot.layout != 0 && slot.names.size() == layer.entries.size();
    for (size_t i = 0; same && i < layer.entries.size(); ++i) same = slot.names[i] == layer.entries[i].name;
    if (!same) {
        slot.names.clear();
        for (const Entry& e : layer.entries) slot.names.push_back(e.name);
        slot.layout = layer.id;
    }
    return slot.layout;
}

const Scope::Entry* Scope::find_from(const Layer* layer, std::string_view name) {
    for (; layer; layer = layer->parent) {
        if (const Entry* e = find_in(layer->entries, name)) return e;
    }
    return nullptr;
}

// The bindings the layers from `top` down to (not including) `shared`
// make, in name order, newest winning.
std::vector<const Scope::Entry*> Scope::bindings_above(const Layer* top, const Layer* shared) {
    EntryList out;
    for (const Layer* l = top; l != shared; l = l->parent) {
        EntryList merged;
        merged.reserve(out.size() + l->entries.size());
        auto a = l->entries.begin();
        auto b = out.begin();
        while (a != l->entries.end() || b != out.end()) {
            if (b == out.end() || (a != l->entries.end() && a->name < (*b)->name)) {
                merged.push_back(&*a++);
            } else {
                if (a != l->entries.end() && a->name == (*b)->name) ++a;
                merged.push_back(*b++);
            }
        }
        out = std::move(merged);
    }
    return out;
}

// The result binds other's names to other's bindings and keeps the names
// only this Scope binds. Both Scopes share their layers from the deepest
// common one down, so only the names of the layers above it can differ.
// The result is built the cheaper of two ways: `other` with the names only
// this Scope binds put on top, or this Scope with other's differing
// bindings put on top (often none: then this Scope stays as it is).
void Scope::overlay(const Scope& other) {
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    if (head_ == other.head_) {
        globals_intact_ = globals_intact_ || other.globals_intact_;
        return;
    }
    const Layer* mine = head_;
    const Layer* theirs = other.head_;
    while (mine && (!theirs || mine->depth > theirs->depth)) mine = mine->parent;
    while (theirs && (!mine || theirs->depth > mine->depth)) theirs = theirs->parent;
    while (mine != theirs) {
        mine = mine->parent;
        theirs = theirs->parent;
    }
    const Layer* shared = mine;
    size_t my_size = 0, their_size = 0;
    for (const Layer* l = head_; l != shared; l = l->parent) my_size += l->entries.size();
    for (const Layer* l = other.head_; l != shared; l = l->parent) their_size += l->entries.size();

    // Whether a global Value bound here is replaced by a different one; it
    // matters only when the globals stand here and not in `other`.
    const bool check_globals = globals_intact_ && !other.globals_intact_;
    bool replaced_global = false;
    auto note_replaced = [&](const Entry& here, const Entry& there) {
        if (check_globals && !(here.value == there.value) && detail::is_global(here.value.get())) {
            replaced_global = true;
        }
    };
    EntryList kept;   // bound here and not in other
    EntryList fixes;  // other's bindings that differ from these
    if (!shared && 4 * their_size < my_size) {
        // Nothing shared and other is small: other's bindings over these.
        for (const Entry* e : bindings_above(other.head_, nullptr)) {
            const Entry* here = find_entry(e->name);
            if (!here || !same_binding(*here, *e)) fixes.push_back(e);
            if (here) note_replaced(*here, *e);
        }
        if (!fixes.empty()) push_layer(sorted_copy(std::move(fixes)));
        globals_intact_ = other.globals_intact_ || (globals_intact_ && !replaced_global);
        return;
    }
    const EntryList my_bindings = bindings_above(head_, shared);
    // Other's own layers are looked at only when small next to these.
    const bool fixes_known = their_size <= 2 * my_size + kMaxTop;
    if (fixes_known) {
        // Walk both differing parts in name order; a name in only one of
        // them is bound in the other Scope as in the shared layers.
        const EntryList their_bindings = bindings_above(other.head_, shared);
        auto a = my_bindings.begin();
        auto b = their_bindings.begin();
        while (a != my_bindings.end() || b != their_bindings.end()) {
            if (b == their_bindings.end() || (a != my_bindings.end() && (*a)->name < (*b)->name)) {
                const Entry* there = find_from(shared, (*a)->name);
                if (!there) {
                    kept.push_back(*a);
                } else if (!same_binding(**a, *there)) {
                    fixes.push_back(there);
                    note_replaced(**a, *there);
                }
                ++a;
            } else if (a == my_bindings.end() || (*b)->name < (*a)->name) {
                const Entry* here = find_from(shared, (*b)->name);
                if (!here || !same_binding(*here, **b)) fixes.push_back(*b);
                if (here) note_replaced(*here, **b);
                ++b;
            } else {
                if (!same_binding(**a, **b)) fixes.push_back(*b);
                note_replaced(**a, **b);
                ++a;
                ++b;
            }
        }
    } else {
        for (const Entry* e : my_bindings) {
            const Entry* there = other.find_entry(e->name);
            if (!there) kept.push_back(e);
            else note_replaced(*e, *there);
        }
        if (check_globals && !replaced_global) {
            for (const Entry* e : bindings_above(other.head_, shared)) {
                const Entry* here = find_entry(e->name);
                if (here) note_replaced(*here, *e);
                if (replaced_global) break;
            }
        }
    }
    const bool intact = other.globals_intact_ || (globals_intact_ && !replaced_global);
    if (fixes_known && fixes.size() <= kept.size()) {
        if (!fixes.empty()) push_layer(sorted_copy(std::move(fixes)));
    } else {
        Entries top = sorted_copy(std::move(kept));
        *this = other;
        if (!top.empty()) push_layer(std::move(top));
    }
    globals_intact_ = intact;
}

// Merges every layer into one, newest bindings winning.
void Scope::flatten() const {
    if (!head_ || !head_->parent) return;
    Entries merged = head_->entries;
    for (const Layer* l = head_->parent; l; l = l->parent) {
        Entries next;
        next.reserve(l->entries.size() + merged.size());
        // Shared layers are only read: nothing is moved out of them.
        merge_into(next, const_cast<Entries&>(l->entries), false, merged, true);
        merged = std::move(next);
    }
    Layer* layer = new Layer{1, 1, nullptr, std::move(merged)};
    release(std::exchange(head_, layer));
}

}  // namespace drav
