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
// The interpreter copies scopes at every run, call and block and then binds
// a few names in the copy (the arguments of a call, a block's new
// variables). So a Scope is two sorted layers: a base shared between copies
// and never changed while shared, and a small top layer of its own bindings,
// which win over the base. When the top grows, or when the Scope is walked
// in order, the two are merged into a new base.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/value_ref.h"

namespace drav {

// Whether a name could not be told from a literal by its first character
// (it does not start with a letter or "_"). The evaluator reads a token as a
// variable first; while no such name was ever bound anywhere, a token that
// starts like a literal is read as one without a lookup.
inline bool g_odd_names_bound = false;
inline void note_bound_name(std::string_view name) {
    if (g_odd_names_bound) return;
    const char c = name.empty() ? ' ' : name[0];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) g_odd_names_bound = true;
}

// A list of scope entries shared between Scopes with a plain (not atomic)
// count: Values and Scopes live on the interpreter's one thread. A shared
// list is never changed; `write` copies it first.
template <class Entries>
class SharedEntries {
public:
    SharedEntries() noexcept = default;
    SharedEntries(const SharedEntries& o) noexcept : b_(o.b_) { if (b_) ++b_->refs; }
    SharedEntries(SharedEntries&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    ~SharedEntries() { reset(); }
    SharedEntries& operator=(const SharedEntries& o) noexcept {
        SharedEntries tmp(o);
        std::swap(b_, tmp.b_);
        return *this;
    }
    SharedEntries& operator=(SharedEntries&& o) noexcept {
        SharedEntries tmp(std::move(o));
        std::swap(b_, tmp.b_);
        return *this;
    }

    static SharedEntries make() {
        SharedEntries h;
        h.b_ = new Block();
        return h;
    }
    explicit operator bool() const noexcept { return b_ != nullptr; }
    bool operator==(const SharedEntries& o) const noexcept { return b_ == o.b_; }
    const Entries& operator*() const noexcept { return b_->entries; }
    const Entries* operator->() const noexcept { return &b_->entries; }
    void reset() noexcept {
        if (b_ && --b_->refs == 0) delete b_;
        b_ = nullptr;
    }
    // The entries for changing: a list of this handle's own.
    Entries& write() {
        if (!b_) {
            b_ = new Block();
        } else if (b_->refs > 1) {
            Block* own = new Block{1, b_->entries};
            --b_->refs;
            b_ = own;
        }
        return b_->entries;
    }

private:
    struct Block {
        uint32_t refs = 1;
        Entries entries;
    };
    Block* b_ = nullptr;
};

class Scope {
public:
    struct Entry {
        std::string name;
        ValueRef value;
        // Set when the binding is a second name for an element of a list
        // (made by `index`): the end of a run unbinds it without destroying.
        bool alias = false;
    };
    using Entries = std::vector<Entry>;
    using const_iterator = Entries::const_iterator;

    // The handle bound to the name, or null when the name is not bound.
    const ValueRef* find(std::string_view name) const {
        if (top_) {
            if (const Entry* e = find_in(*top_, name)) return &e->value;
        }
        if (base_) {
            if (const Entry* e = find_in(*base_, name)) return &e->value;
        }
        return nullptr;
    }
    Value* get(std::string_view name) const {
        const ValueRef* r = find(name);
        return r ? r->get() : nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    // Binds the name to the Value, replacing any previous binding.
    void bind(std::string_view name, ValueRef value, bool alias = false) {
        note_bound_name(name);
        if (globals_intact_) {
            const ValueRef* old = find(name);
            if (old && detail::is_global(old->get())) globals_intact_ = false;
        }
        Entries& top = top_.write();
        auto it = lower(top, name);
        if (it != top.end() && it->name == name) {
            Entry& e = top[it - top.cbegin()];
            e.value = std::move(value);
            e.alias = alias;
            return;
        }
        top.insert(it, Entry{std::string(name), std::move(value), alias});
        if (top.size() > kMaxTop) flatten();
    }

    // Binds many names at once, as one `bind` each in the order given would
    // (a later binding of the same name wins), in time linear in the sizes.
    void bind_all(Entries entries) {
        if (entries.empty()) return;
        for (const Entry& e : entries) note_bound_name(e.name);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.name < b.name; });
        // Keep the last binding of each name.
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && entries[i + 1].name == entries[i].name) continue;
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
        entries.resize(kept);
        flatten();
        auto merged = Shared::make();
        merged.write().reserve((base_ ? base_->size() : 0) + entries.size());
        bool replaced_global = merge_into(merged.write(), base_ ? *base_ : empty_entries(), entries);
        if (replaced_global) globals_intact_ = false;
        base_ = std::move(merged);
    }

    // Writes the global scope over this Scope, as every run does at its
    // start. A Scope copied from one that holds every global entry, and that
    // has not rebound a global name since, is left as it is.
    void overlay_globals(const Scope& globals) {
        if (globals_intact_) return;
        overlay(globals);
        globals_intact_ = true;
    }

    // Writes every entry of `other` over this Scope (other's bindings win).
    void overlay(const Scope& other) {
        if (other.empty()) return;
        if (empty()) {
            *this = other;
            return;
        }
        if (base_ && base_ == other.base_) {
            overlay_same_base(other);
            return;
        }
        flatten();
        other.flatten();
        if (base_ == other.base_ || holds_all_of(other)) return;
        const Entries& mine = *base_;
        const Entries& theirs = *other.base_;
        auto merged = Shared::make();
        merged.write().reserve(mine.size() + theirs.size());
        bool replaced_global = merge_into(merged.write(), mine, theirs);
        base_ = std::move(merged);
        // The globals stand here unchanged if they did in `other`, whose
        // entries all won, or if they did here and none was replaced.
        globals_intact_ = other.globals_intact_ || (globals_intact_ && !replaced_global);
    }

    // Walking a Scope merges its layers first.
    const_iterator begin() const {
        flatten();
        return base_ ? base_->cbegin() : empty_entries().cbegin();
    }
    const_iterator end() const {
        flatten();
        return base_ ? base_->cend() : empty_entries().cend();
    }
    size_t size() const {
        flatten();
        return base_ ? base_->size() : 0;
    }
    bool empty() const { return (!top_ || top_->empty()) && (!base_ || base_->empty()); }
    void clear() {
        base_.reset();
        top_.reset();
        globals_intact_ = false;
    }

private:
    static constexpr size_t kMaxTop = 8;

    static Entries::const_iterator lower(const Entries& entries, std::string_view name) {
        return std::lower_bound(entries.begin(), entries.end(), name,
                                [](const Entry& e, std::string_view n) { return e.name < n; });
    }

    static const Entry* find_in(const Entries& entries, std::string_view name) {
        auto it = lower(entries, name);
        return it != entries.end() && it->name == name ? &*it : nullptr;
    }

    static const Entries& empty_entries() {
        static const Entries none;
        return none;
    }

    // Merges two sorted layers; `over` wins on equal names. Returns whether
    // a global Value of `under` was replaced by another Value.
    static bool merge_into(Entries& out, const Entries& under, const Entries& over) {
        bool replaced_global = false;
        auto a = under.begin();
        auto b = over.begin();
        while (a != under.end() || b != over.end()) {
            if (b == over.end() || (a != under.end() && a->name < b->name)) {
                out.push_back(*a++);
            } else {
                if (a != under.end() && a->name == b->name) {
                    if (!(a->value == b->value) && detail::is_global(a->value.get())) replaced_global = true;
                    ++a;
                }
                out.push_back(*b++);
            }
        }
        return replaced_global;
    }

    // Merges the top layer into a new base of this Scope's own.
    void flatten() const {
        if (!top_) return;
        if (top_->empty()) {
            top_.reset();
            return;
        }
        if (base_) {
            auto merged = Shared::make();
            merged.write().reserve(base_->size() + top_->size());
            merge_into(merged.write(), *base_, *top_);
            base_ = std::move(merged);
        } else {
            base_ = std::move(top_);
        }
        top_.reset();
    }

    // Overlay of a Scope sharing this Scope's base: only the top layers
    // differ, so only they are merged. A name of this top that the base
    // also binds takes the other Scope's binding (its top's, else the
    // base's); a name this top alone binds is kept.
    void overlay_same_base(const Scope& other) {
        const Entries& base = *base_;
        const Entries& theirs = other.top_ ? *other.top_ : empty_entries();
        const Entries& mine = top_ ? *top_ : empty_entries();
        bool replaced_global = false;
        Entries kept;
        kept.reserve(mine.size());
        for (const Entry& e : mine) {
            const Entry* in_base = find_in(base, e.name);
            if (!in_base) {
                kept.push_back(e);
                continue;
            }
            const Entry* in_theirs = find_in(theirs, e.name);
            const ValueRef& wins = in_theirs ? in_theirs->value : in_base->value;
            if (!(wins == e.value) && detail::is_global(e.value.get())) replaced_global = true;
        }
        // Base bindings that were not shadowed here and that their top replaces.
        for (const Entry& e : theirs) {
            if (find_in(mine, e.name)) continue;
            const Entry* in_base = find_in(base, e.name);
            if (in_base && !(in_base->value == e.value) && detail::is_global(in_base->value.get())) {
                replaced_global = true;
            }
        }
        Shared merged;
        Entries& out = merged.write();
        out.reserve(kept.size() + theirs.size());
        if (merge_into(out, kept, theirs)) replaced_global = true;
        top_ = std::move(merged);
        globals_intact_ = other.globals_intact_ || (globals_intact_ && !replaced_global);
        if (top_->size() > kMaxTop) flatten();
    }

    // Whether every entry of `other` is already bound here to the same Value
    // (both flattened).
    bool holds_all_of(const Scope& other) const {
        const Entries& mine = *base_;
        auto a = mine.begin();
        for (const Entry& e : *other.base_) {
            while (a != mine.end() && a->name < e.name) ++a;
            if (a == mine.end() || a->name != e.name || !(a->value == e.value)) return false;
        }
        return true;
    }

    // The shared lower layer; never changed once made.
    using Shared = SharedEntries<Entries>;
    mutable Shared base_;
    // This Scope's own bindings since it was copied, sorted; they win.
    mutable Shared top_;
    // Set while every global entry is known to be bound here unchanged.
    bool globals_intact_ = false;
};

}  // namespace drav
