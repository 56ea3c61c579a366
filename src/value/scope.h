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
// The interpreter copies scopes at every run, call and block, and most
// copies are never changed, so the entries (a sorted vector) are shared
// between copies and cloned only when a shared Scope is about to change.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/value_ref.h"

namespace drav {

class Scope {
public:
    struct Entry {
        std::string name;
        ValueRef value;
    };
    using const_iterator = std::vector<Entry>::const_iterator;

private:
    // The sorted entries, shared between copies. `holds_globals` is set
    // once every global entry is known to be bound here unchanged.
    struct Storage : std::vector<Entry> {
        bool holds_globals = false;
    };

public:

    // The handle bound to the name, or null when the name is not bound.
    const ValueRef* find(std::string_view name) const {
        if (!entries_) return nullptr;
        auto it = lower(*entries_, name);
        return it != entries_->end() && it->name == name ? &it->value : nullptr;
    }
    Value* get(std::string_view name) const {
        const ValueRef* r = find(name);
        return r ? r->get() : nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    // Binds the name to the Value, replacing any previous binding.
    void bind(std::string_view name, ValueRef value) {
        Storage& entries = writable();
        auto it = lower(entries, name);
        if (it != entries.end() && it->name == name) {
            if (detail::is_global(entries[it - entries.cbegin()].value.get())) entries.holds_globals = false;
            entries[it - entries.cbegin()].value = std::move(value);
        } else {
            entries.insert(it, Entry{std::string(name), std::move(value)});
        }
    }

    // Writes the global scope over this Scope, as every run does at its
    // start. A Scope shared with one that already holds every global entry
    // unchanged is left as it is without comparing names again.
    void overlay_globals(const Scope& globals) {
        if (entries_ && entries_->holds_globals) return;
        overlay(globals);
        if (entries_) entries_->holds_globals = true;
    }

    // Writes every entry of `other` over this Scope (other's bindings win).
    void overlay(const Scope& other) {
        if (!other.entries_ || other.entries_ == entries_) return;
        if (!entries_ || entries_->empty()) {
            entries_ = other.entries_;
            return;
        }
        if (holds_all_of(other)) return;
        std::vector<Entry> merged;
        merged.reserve(entries_->size() + other.entries_->size());
        const std::vector<Entry>& mine = *entries_;
        const std::vector<Entry>& theirs = *other.entries_;
        auto a = mine.begin();
        auto b = theirs.begin();
        while (a != mine.end() || b != theirs.end()) {
            if (b == theirs.end() || (a != mine.end() && a->name < b->name)) {
                merged.push_back(*a++);
            } else {
                if (a != mine.end() && a->name == b->name) ++a;
                merged.push_back(*b++);
            }
        }
        entries_ = std::make_shared<Storage>();
        entries_->assign(std::make_move_iterator(merged.begin()), std::make_move_iterator(merged.end()));
    }

    const_iterator begin() const { return entries_ ? entries_->cbegin() : empty_entries().cbegin(); }
    const_iterator end() const { return entries_ ? entries_->cend() : empty_entries().cend(); }
    size_t size() const { return entries_ ? entries_->size() : 0; }
    bool empty() const { return size() == 0; }
    void clear() { entries_.reset(); }

private:
    static std::vector<Entry>::const_iterator lower(const std::vector<Entry>& entries, std::string_view name) {
        return std::lower_bound(entries.begin(), entries.end(), name,
                                [](const Entry& e, std::string_view n) { return e.name < n; });
    }

    static const std::vector<Entry>& empty_entries() {
        static const std::vector<Entry> none;
        return none;
    }

    // The entries, unshared, ready to change.
    Storage& writable() {
        if (!entries_) {
            entries_ = std::make_shared<Storage>();
        } else if (entries_.use_count() > 1) {
            entries_ = std::make_shared<Storage>(*entries_);
        }
        return *entries_;
    }

    // Whether every entry of `other` is already bound here to the same Value.
    bool holds_all_of(const Scope& other) const {
        const std::vector<Entry>& mine = *entries_;
        auto a = mine.begin();
        for (const Entry& e : *other.entries_) {
            while (a != mine.end() && a->name < e.name) ++a;
            if (a == mine.end() || a->name != e.name || !(a->value == e.value)) return false;
        }
        return true;
    }

    std::shared_ptr<Storage> entries_;
};

}  // namespace drav
