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
// The entries are kept in a sorted vector: the scopes of a script are small,
// copied far more often than they are searched, and walked in order.
#pragma once

#include <algorithm>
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

    // The handle bound to the name, or null when the name is not bound.
    const ValueRef* find(std::string_view name) const {
        auto it = lower(name);
        return it != entries_.end() && it->name == name ? &it->value : nullptr;
    }
    Value* get(std::string_view name) const {
        const ValueRef* r = find(name);
        return r ? r->get() : nullptr;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    // Binds the name to the Value, replacing any previous binding.
    void bind(std::string_view name, ValueRef value) {
        auto it = lower(name);
        if (it != entries_.end() && it->name == name) {
            entries_[it - entries_.cbegin()].value = std::move(value);
        } else {
            entries_.insert(it, Entry{std::string(name), std::move(value)});
        }
    }

    // Writes every entry of `other` over this Scope (other's bindings win).
    void overlay(const Scope& other) {
        if (entries_.empty()) {
            entries_ = other.entries_;
            return;
        }
        std::vector<Entry> merged;
        merged.reserve(entries_.size() + other.entries_.size());
        auto a = entries_.begin();
        auto b = other.entries_.begin();
        while (a != entries_.end() || b != other.entries_.end()) {
            if (b == other.entries_.end() || (a != entries_.end() && a->name < b->name)) {
                merged.push_back(std::move(*a++));
            } else if (a == entries_.end() || b->name < a->name) {
                merged.push_back(*b++);
            } else {
                merged.push_back(*b++);
                ++a;
            }
        }
        entries_ = std::move(merged);
    }

    // Adds every entry of `other` whose name this Scope does not hold yet.
    void underlay(const Scope& other) {
        Scope merged = other;
        merged.overlay(*this);
        *this = std::move(merged);
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

private:
    std::vector<Entry>::const_iterator lower(std::string_view name) const {
        return std::lower_bound(entries_.begin(), entries_.end(), name,
                                [](const Entry& e, std::string_view n) { return e.name < n; });
    }

    std::vector<Entry> entries_;
};

}  // namespace drav
