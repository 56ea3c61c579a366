// Scope: the map from a variable name to the Value it refers to.
//
// A Scope never owns Values; it holds handles to shared heap Values. Names
// are byte strings ordered byte by byte, which is the order in which
// _getvars lists them and the order normalise walks object members in.
//
// Copying a Scope is the language's "shallow copy": the copy binds the same
// names to the same Values, so a write into a Value is seen through both,
// while binding a name in one leaves the other untouched.
//
// The interpreter copies scopes at every run, call and block, binds a few
// names in the copy and often writes the copy back. So a Scope is a stack
// of sorted layers, newest first, each pointing to the one below it; the
// layers are shared between copies and never changed while shared. A name
// is looked up from the newest layer down. New bindings go into a small
// newest layer; when it is full a new one is started, and a layer merges
// with the one below it while it holds at least half as many entries, so
// the sizes shrink geometrically towards the top and a scope of n names
// has about log2(n) layers. Two Scopes copied from one share the layers
// below their own changes, so an overlay between them only looks at the
// layers that differ. Walking a Scope in order merges its layers first.
//
// Caches kept here and what voids them: a token's LookupCache and
// HeadCache hold where a name was found under a newest layer's id (an id
// changes whenever a name is added to the layer in place, never when a
// binding is replaced); both also hold what was found below the newest
// layer under the id of the layer below, and the name's position under
// the newest layer's layout, which argument layers of the same names share
// and which changes with the id otherwise; a call site's KeptLayer holds
// the layer its calls bind their arguments in, one for each depth of
// recursion through the site (KeptFrames), reused with the same id
// while no Scope holds it and it binds the same names over the same layer
// (the same stamp spares comparing the names; a caller's layer of the same
// names is left out below it, and a frame over such a caller is ready
// when the layer below that one is the same; whether the layer below
// binds one to a global Value is kept under the count of bindings to
// global Values, which any such binding raises), and between calls the
// plain numbers nothing else holds, as room for the next arguments, which
// a call that finds it ready (frame_ready) writes in place, and a "self"
// something else holds, which the next call on it finds in place;
// a compare block's KeptLayer (bind_kept) holds the layer of its first new
// name the same way, reused while no Scope holds it, with the same id for
// the same name over the same layer;
// a NameSet holds the layout its layers share (bind_set), the layout of its
// first layer: a layer that gains or loses a name gets a layout of its own;
// it keeps one layer given back (give_layer_back) for its next bind_set,
// which gives that layer a new id, with the plain numbers nothing else held
// for the next object to write into (kept_value);
// `globals_intact_` is cleared by a binding that replaces a global Value.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/names.h"
#include "value/value_ref.h"

namespace drav {

class Scope {
    struct Layer;

public:
    struct Entry {
        std::string name;
        NamedRef value;
        // Set when the binding is a second name for an element of a list
        // (made by `index`): the end of a run unbinds it without destroying.
        bool alias = false;
    };
    using Entries = std::vector<Entry>;
    using const_iterator = Entries::const_iterator;

    // Where one name was last found, kept by the token that reads it. Every
    // layer has an id that no other layer ever gets again and that changes
    // whenever a name is added to the layer in place; only a Scope's newest
    // layer is ever changed in place, and a binding replaced in place keeps
    // its entry where it was. So a lookup under the same newest layer id
    // finds the same entry. A call pushes a fresh newest layer every time:
    // the result found below it is kept by the id of the layer below, which
    // the calls share.
    //
    // Argument layers that bind the same names in the same order share a
    // layout (Layer::layout), whichever call site made them, recursion
    // included: under a known layout a name is found by its position,
    // `slot` (-1: not in the newest layer), without a search; what lies
    // below is still checked by the id of the layer below.
    struct LookupCache {
        uint64_t head = 0;
        const Entry* entry = nullptr;
        uint64_t below = 0;
        const Entry* below_entry = nullptr;
        uint64_t layout = 0;
        int32_t slot = -1;
    };
    // The same cache for the targets of assignments, `index` and `where`
    // and for list names: these too are found by position under a shared
    // layout and below it by the id of the layer below, so that a body run
    // at several depths of a recursion (each depth's frame its own newest
    // layer) finds its targets without a search.
    struct HeadCache : LookupCache {};

    // A layer of bindings that one call site keeps from one call to the
    // next (see bind_frame). Only its call site holds it between calls.
    class KeptLayer {
    public:
        KeptLayer() = default;
        KeptLayer(const KeptLayer&) = delete;
        KeptLayer& operator=(const KeptLayer&) = delete;
        ~KeptLayer() { Scope::release(layer_); }
        // Lets go of the Values the layer binds and of the layer below,
        // once no Scope holds it: nothing stays alive for a call site
        // between its calls.
        void drop_values() noexcept;
        // The same at the end of a call, except that a plain number bound
        // at a position, held by nothing but the layer, stays as room for
        // the next call's argument there (see spare): nothing can reach it
        // but the layer, and it holds no other memory. An object bound as
        // "self" that something else holds too stays as well, for the next
        // call on it.
        void end_call() noexcept;
        // The Value the layer binds at position i, to be assigned the next
        // call's argument in place, when no Scope holds the layer and
        // nothing but the layer holds the Value; null otherwise.
        ValueRef spare(size_t i) const noexcept;
        // For a layer that frame_ready found ready: the slot at position i
        // (its Value, to be written in place, when nothing else holds it;
        // else null), or a Value put there instead. Nothing that can run
        // script code may come between frame_ready and bind_ready_frame.
        Value* slot(size_t i) const noexcept;
        // Whether the layer exists and no Scope holds it (frame_ready asks
        // this first).
        bool free() const noexcept { return layer_ && layer_->refs == 1; }
        bool slot_holds(size_t i, const ValueRef& value) const noexcept {
            return layer_->entries[i].value.get() == value.get();
        }
        void put(size_t i, ValueRef value) noexcept;

    private:
        friend class Scope;
        Layer* layer_ = nullptr;
        // The id of the layer below at the last call (0: none). Ids are
        // never given twice, so the same id is the same layer, alive.
        uint64_t below_id_ = 0;
        // The id of the newest layer of the base at the last call, and
        // whether it was left out below the layer (a caller's layer whose
        // names the layer rebinds all, as in recursion): a base of the same
        // newest layer (the same names over the same layer below it) is
        // left out again.
        uint64_t base_id_ = 0;
        bool left_out_ = false;
        // The stamp of the names the layer was filled with (see
        // bind_frame; 0: not known), and whether the layer below binds one
        // of them to a global Value, as found when `global_bindings_`
        // bindings of a name to a global Value had been made (0: not known).
        uint64_t names_stamp_ = 0;
        uint64_t global_bindings_ = 0;
        bool names_global_ = true;
    };

    // The layers one call site keeps, one for each depth of recursion
    // through the site: a call made while calls from the site are running
    // (the function calling itself through it) takes the layer of its
    // depth, reused by the next call at that depth as the first one is by
    // the calls made while none runs. Calls through a site nest, so the
    // layer of the running count is the one the last call at that depth
    // left. Past kMaxKeptDepth a call finds the deepest layer in use and
    // gets a layer of its own (see bind_frame).
    class KeptFrames {
    public:
        static constexpr uint32_t kMaxKeptDepth = 64;
        KeptFrames() = default;
        KeptFrames(const KeptFrames&) = delete;
        KeptFrames& operator=(const KeptFrames&) = delete;
        // The layer for a call made now.
        KeptLayer& current() {
            if (running_ == 0) [[likely]] return first_;
            if (running_ <= deeper_.size()) return *deeper_[running_ - 1];
            return deeper(running_);
        }
        // Counts a call from the site as running for its lifetime; at its
        // end (however it ends), after the call scope is gone, the layer
        // it was bound in ends the call (KeptLayer::end_call).
        class Running {
        public:
            Running(KeptFrames& frames, KeptLayer& layer) noexcept : frames_(frames), layer_(layer) {
                ++frames_.running_;
            }
            Running(const Running&) = delete;
            Running& operator=(const Running&) = delete;
            ~Running() {
                --frames_.running_;
                layer_.end_call();
            }

        private:
            KeptFrames& frames_;
            KeptLayer& layer_;
        };
        uint32_t running() const { return running_; }

    private:
        KeptLayer& deeper(uint32_t depth);
        KeptLayer first_;
        // The layers of depths 1 and on, made when first reached.
        std::vector<std::unique_ptr<KeptLayer>> deeper_;
        uint32_t running_ = 0;
    };

    Scope() noexcept = default;
    Scope(const Scope& o) noexcept : head_(o.head_), globals_intact_(o.globals_intact_) {
        if (head_) ++head_->refs;
    }
    Scope(Scope&& o) noexcept : head_(std::exchange(o.head_, nullptr)), globals_intact_(o.globals_intact_) {}
    Scope& operator=(const Scope& o) noexcept {
        Scope tmp(o);
        swap(tmp);
        return *this;
    }
    Scope& operator=(Scope&& o) noexcept {
        Scope tmp(std::move(o));
        swap(tmp);
        return *this;
    }
    ~Scope() { release(head_); }

    // The handle bound to the name, or null when the name is not bound.
    const ValueRef* find(std::string_view name) const {
        const Entry* e = find_entry(name);
        return e ? &e->value : nullptr;
    }
    // The entry of the name, or null.
    const Entry* entry(std::string_view name) const { return find_entry(name); }
    Value* get(std::string_view name) const {
        const ValueRef* r = find(name);
        return r ? r->get() : nullptr;
    }
    // The same lookups through a token's cache.
    const ValueRef* find(std::string_view name, LookupCache& cache) const {
        const Layer* head = head_;
        if (!head) return nullptr;
        if (head->id != cache.head) [[unlikely]] fill_cache(name, cache);
        return cache.entry ? &cache.entry->value : nullptr;
    }
    // (Inline always: the statement loop's short paths and the targets of
    // `index` and `where` look up through it.)
    [[gnu::always_inline]] const ValueRef* find(std::string_view name, HeadCache& cache) const {
        const Layer* head = head_;
        if (!head) return nullptr;
        if (head->id != cache.head) [[unlikely]] fill_cache(name, cache);
        return cache.entry ? &cache.entry->value : nullptr;
    }
    Value* get(std::string_view name, LookupCache& cache) const {
        const ValueRef* r = find(name, cache);
        return r ? r->get() : nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    // Binds the name to the Value, replacing any previous binding.
    void bind(std::string_view name, ValueRef value, bool alias = false);

    // Makes this Scope `base` with names[i] bound to values[i] over it, as
    // a copy of `base` with one `bind` each would be; the names are
    // distinct and in order, and at most kMaxFrameNames; the Values are
    // moved from. With
    // `over_globals`, `base` is the global scope and the result is marked
    // as holding every global entry unless one of the names is a global
    // name. The new bindings go into the layer `kept`, reused while no
    // Scope holds it: when it binds the same names over the same layer as
    // for the last call, it keeps its id, so the lookups cached under it
    // hold from one call to the next. False (nothing done) when `base` has
    // too many unsettled layers for one more.
    static constexpr size_t kMaxFrameNames = 9;
    // A frame goes over a base of fewer layers than this (see scope.cpp).
    static constexpr uint32_t kMaxUnsettledFrameDepth = 24;
    // `base_lacks_names`: the caller knows that `base` binds none of the
    // names (see layout_id), which spares looking them up in it.
    // `names_stamp`: a number the caller gives these very names and no
    // others (0: none), kept with the layer: the next call of the same
    // stamp needs no comparison of the names and no noting of them.
    bool bind_frame(const Scope& base, KeptLayer& kept, std::span<const std::string* const> names,
                    std::span<ValueRef> values, bool over_globals, bool base_lacks_names = false,
                    uint64_t names_stamp = 0);
    // Whether bind_frame of the `count` names of this stamp over `base`
    // would reuse the kept layer as it stands: then the call's arguments
    // can be written into its slots (KeptLayer::slot) and the layer bound
    // with bind_ready_frame, as bind_frame with those Values would.
    static bool frame_ready(const Scope& base, const KeptLayer& kept, uint64_t names_stamp, size_t count) {
        // The call before from this site bound these very names (so they
        // were noted) over the very layer the frame goes over now (see
        // frame_below), and no Scope holds the layer now.
        const Layer* layer = kept.layer_;
        const Layer* parent = base.head_;
        if (names_stamp == 0 || !layer || layer->refs != 1 || kept.names_stamp_ != names_stamp || !parent ||
            parent->depth >= kMaxUnsettledFrameDepth || layer->entries.size() != count) {
            return false;
        }
        const Layer* below = frame_below(parent, kept);
        return (below ? below->id : 0) == kept.below_id_;
    }
    void bind_ready_frame(const Scope& base, KeptLayer& kept, std::span<const std::string* const> names,
                          bool over_globals, bool base_lacks_names);
    // A stamp for bind_frame, never given before.
    static uint64_t new_names_stamp() {
        static uint64_t last = 0;
        return ++last;
    }

    // Binds the name as `bind` would, in the layer `kept` when `bind`
    // would put it in a layer of its own over a shared newest layer (a
    // block's new name over the view around it). The kept layer is reused
    // while no Scope holds it: for the same name over the same layer as
    // last time it keeps its id, so the lookups cached in the block under
    // it hold from one run of the block to the next. After the block, drop
    // its Values with `kept.drop_values()`.
    void bind_kept(std::string_view name, ValueRef value, bool alias, KeptLayer& kept);

    // Names bound together again and again, each time to other Values (the
    // members of the objects made from one class text): every layer made
    // of them by `bind_set` shares one layout, so a lookup cached under one
    // of them finds a name by its position in all the others.
    //
    // A layer of the set dropped by `give_layer_back` (an object let go)
    // is kept by the set, its names in place and its Values let go, for
    // the next `bind_set`, which gives it a new id.
    class NameSet {
    public:
        // The names sorted byte by byte, each once.
        explicit NameSet(std::vector<std::string> names) : names_(std::move(names)) {}
        NameSet(NameSet&& other) noexcept;
        NameSet(const NameSet&) = delete;
        NameSet& operator=(const NameSet&) = delete;
        ~NameSet();
        const std::vector<std::string>& names() const { return names_; }

    private:
        friend class Scope;
        std::vector<std::string> names_;
        // The layout of the first layer made (0: none made yet): a layer
        // id, never given to another layer, and the layout of a layer stays
        // only while its names stay.
        mutable uint64_t layout_ = 0;
        // A layer of the set's names binding nothing, for reuse.
        mutable Layer* spare_ = nullptr;
    };
    // Binds set.names()[i] to values[i] (moved from) in this Scope, as one
    // `bind` each would. An empty Scope gets them as one layer of the set's
    // shared layout.
    void bind_set(const NameSet& set, std::span<ValueRef> values);
    // Empties this Scope as `clear` would. When nothing else holds its one
    // layer and the layer still has the layout of a live NameSet that keeps
    // no layer yet, the set keeps it for its next `bind_set`; it lets go of
    // every Value but a plain number nothing else holds, which nothing can
    // reach any more.
    void give_layer_back() noexcept;
    // Such a number the set's kept layer holds under names()[i], or null:
    // the next object's member of that name may be written into it (a
    // fresh Value for all anyone can tell) and bound by `bind_set`.
    static Value* kept_value(const NameSet& set, size_t i) {
        return set.spare_ ? set.spare_->entries[i].value.get() : nullptr;
    }

    // The id of the newest layer, 0 for an empty Scope. While it stays the
    // same, the Scope binds the same names (a binding replaced in place
    // changes a Value, not the names): a fact about which names a Scope
    // binds can be kept under it.
    uint64_t layout_id() const { return head_ ? head_->id : 0; }

    // Rebinds the name in place through `at`, where a lookup of it found
    // its entry, as `bind` would, when `at` still is the name's entry in
    // this Scope's own newest layer; false, with nothing done, otherwise.
    bool rebind_at(const Entry* at, std::string_view name, ValueRef& value, bool alias);
    // As rebind_at, `at` being what a lookup of the name in this Scope gave
    // with nothing bound since, so that it binds the name: only where it
    // lies is checked.
    bool rebind_found(const Entry* at, ValueRef& value, bool alias);
    // Whether `at` is an entry of this Scope's own newest layer, which no
    // other Scope holds (one rebind_at would rebind).
    bool holds_entry(const Entry* at) const;

    // Binds many names at once, as one `bind` each in the order given would
    // (a later binding of the same name wins), in time linear in their number
    // (plus the occasional merge of layers).
    void bind_all(Entries entries);

    // Writes the global scope over this Scope, as every run does at its
    // start. A Scope copied from one that holds every global entry, and that
    // has not rebound a global name since, is left as it is.
    void overlay_globals(const Scope& globals) {
        if (globals_intact_) return;
        overlay(globals);
        globals_intact_ = true;
    }

    bool globals_intact() const { return globals_intact_; }

    // Writes every entry of `other` over this Scope (other's bindings win).
    void overlay(const Scope& other);

    // Walking a Scope merges its layers first.
    const_iterator begin() const {
        flatten();
        return head_ ? head_->entries.cbegin() : empty_entries().cbegin();
    }
    const_iterator end() const {
        flatten();
        return head_ ? head_->entries.cend() : empty_entries().cend();
    }
    // Calls `visit` with every visible entry that `wanted` accepts, layer by
    // layer, without merging the layers (a walk in order would).
    template <class Wanted, class Visit>
    void visit_visible(Wanted wanted, Visit visit) const {
        for (const Layer* layer = head_; layer; layer = layer->parent) {
            for (const Entry& e : layer->entries) {
                if (wanted(e) && (layer == head_ || find_entry(e.name) == &e)) visit(e);
            }
        }
    }

    // The layers as the check of reference cycles among objects
    // (value.cpp) counts them: the newest layer (null for an empty Scope),
    // and for a layer the handles that keep it (Scopes whose newest layer
    // it is, layers above it), the layer below and its entries, shadowed
    // ones included.
    struct LayerParts {
        uint32_t handles;
        const void* below;
        const Entries* entries;
    };
    const void* newest_layer() const { return head_; }
    static LayerParts layer_parts(const void* layer) {
        const Layer* l = static_cast<const Layer*>(layer);
        return {l->refs, l->parent, &l->entries};
    }

    size_t size() const {
        flatten();
        return head_ ? head_->entries.size() : 0;
    }
    bool empty() const { return head_ == nullptr; }
    void clear() {
        release(std::exchange(head_, nullptr));
        globals_intact_ = false;
    }

private:
    // The entry of the own newest layer `at` points at, or null (an
    // address compared only: `at` may point into a layer since dropped).
    Entry* own_head_entry(const Entry* at);
    void replace_entry(Entry& e, ValueRef& value, bool alias);
    // One sorted layer. Its count is held by the Scopes whose newest layer
    // it is and by the layers above it; a layer counted more than once is
    // never changed. Counts are plain: Scopes live on the interpreter's one
    // thread.
    struct Layer {
        uint32_t refs = 1;
        uint32_t depth = 1;  // layers from this one down, itself included
        Layer* parent = nullptr;
        Entries entries;
        // Unique among all layers ever made; renewed when a name is added
        // in place.
        uint64_t id = new_layer_id();
        // Shared by argument layers that bind the same names in the same
        // order (see shared_layout); the layer's own id otherwise, and
        // renewed with it.
        uint64_t layout = id;
        void renew_id() {
            id = new_layer_id();
            layout = id;
        }

        // Layers are made and dropped at every call and run: freed ones
        // are kept for reuse.
        static void* operator new(size_t size);
        static void operator delete(void* p, size_t size) noexcept;
    };

public:
    // Byte order of two names. Names are short and most differ in their
    // first bytes, so a plain loop beats a call to memcmp.
    static int compare_names(std::string_view a, std::string_view b) {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }

private:
    static uint64_t new_layer_id() {
        static uint64_t last = 0;
        return ++last;
    }
    void fill_cache(std::string_view name, LookupCache& cache) const;
    static const Entry* find_in(const Entries& entries, std::string_view name) {
        size_t lo = 0, hi = entries.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const int c = compare_names(entries[mid].name, name);
            if (c == 0) return &entries[mid];
            if (c < 0) lo = mid + 1;
            else hi = mid;
        }
        return nullptr;
    }
    const Entry* find_entry(std::string_view name) const {
        for (const Layer* layer = head_; layer; layer = layer->parent) {
            if (const Entry* e = find_in(layer->entries, name)) return e;
        }
        return nullptr;
    }
    static const Entry* find_from(const Layer* layer, std::string_view name);
    // The layer a ready frame goes over, for a base of newest layer `head`:
    // `head`, or the layer below it when `head` binds only names the frame
    // rebinds (a caller's frame of the same names, as in recursion), which
    // then hides it whole. Such is a layer of the frame's layout (the same
    // names), or the very layer left out at the last call.
    static const Layer* frame_below(const Layer* head, const KeptLayer& kept) {
        const bool hidden = (head->layout == kept.layer_->layout && head->entries.size() == kept.layer_->entries.size()) ||
                            (kept.left_out_ && kept.base_id_ == head->id);
        return hidden ? head->parent : head;
    }
    static uint64_t shared_layout(const Layer& layer);
    static std::vector<const Entry*> bindings_above(const Layer* top, const Layer* shared);
    static const Entries& empty_entries();
    static void release(Layer* layer) noexcept {
        if (layer && --layer->refs == 0) free_layers(layer);
    }
    static void free_layers(Layer* layer) noexcept;
    static void put_slot(Entry& e, ValueRef value) noexcept;
    [[gnu::noinline]] void rebind_ready_frame(const Scope& base, KeptLayer& kept,
                                              std::span<const std::string* const> names, std::span<ValueRef> values,
                                              bool over_globals, bool base_lacks_names);
    static Entries take_entries(size_t room);
    static void give_entries(Entries& entries) noexcept;

    void swap(Scope& o) noexcept {
        std::swap(head_, o.head_);
        std::swap(globals_intact_, o.globals_intact_);
    }
    void settle_head();
    void own_head(size_t room = 0);
    void push_layer(Entries entries);
    void flatten() const;

    // The newest layer; null when the Scope is empty (no layer is empty).
    mutable Layer* head_ = nullptr;
    // Set while every global entry is known to be bound here unchanged.
    bool globals_intact_ = false;
};

}  // namespace drav
