// Handles to heap Values.
//
// Every Value that a Scope, a list, an object or a method owner refers to
// lives on the heap and is shared through ValueRef, an intrusive reference
// count. Writes through one handle are seen through every other, and a
// Value stays valid as long as any handle reaches it, so a destroyed Value
// (type "") remains usable wherever it is still referenced.
//
// Reference cycles (an object's methods point back to the object through
// their owner) are found and broken by the cycle check of value.h
// (watch_record). The counts are not atomic: Values live on the
// interpreter's single thread.
#pragma once

#include <cstdint>
#include <utility>

namespace drav {

struct Value;

namespace detail {
void retain(Value* v) noexcept;
void release(Value* v) noexcept;
// Whether the Value is one of those bound in the global scope. Defined in
// value.h.
inline bool is_global(const Value* v) noexcept;
// A handle of a Scope entry was made or dropped: see NamedRef. Defined
// in value.h, which every user of a Scope includes.
inline void retain_named(Value* v) noexcept;
inline void release_named(Value* v) noexcept;
}  // namespace detail

class ValueRef {
public:
    ValueRef() noexcept = default;
    explicit ValueRef(Value* v) noexcept : ptr_(v) { if (ptr_) detail::retain(ptr_); }
    ValueRef(const ValueRef& o) noexcept : ptr_(o.ptr_) { if (ptr_) detail::retain(ptr_); }
    ValueRef(ValueRef&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
    ~ValueRef() { if (ptr_) detail::release(ptr_); }

    ValueRef& operator=(const ValueRef& o) noexcept {
        ValueRef tmp(o);
        std::swap(ptr_, tmp.ptr_);
        return *this;
    }
    ValueRef& operator=(ValueRef&& o) noexcept {
        ValueRef tmp(std::move(o));
        std::swap(ptr_, tmp.ptr_);
        return *this;
    }

    Value* get() const noexcept { return ptr_; }
    Value& operator*() const noexcept { return *ptr_; }
    Value* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    bool operator==(const ValueRef& o) const noexcept { return ptr_ == o.ptr_; }

protected:
    Value* ptr_ = nullptr;
};

// The handle a Scope entry holds. Besides keeping the Value alive it counts
// the entries naming the Value, so that a Value no Scope names (a list
// element, say) is known to be invisible to every statement.
class NamedRef : public ValueRef {
public:
    NamedRef() noexcept = default;
    NamedRef(ValueRef r) noexcept : ValueRef(std::move(r)) { if (ptr_) detail::retain_named(ptr_); }
    NamedRef(const NamedRef& o) noexcept : ValueRef(o) { if (ptr_) detail::retain_named(ptr_); }
    NamedRef(NamedRef&& o) noexcept : ValueRef(std::move(o)) {}
    ~NamedRef() { if (ptr_) detail::release_named(ptr_); }

    NamedRef& operator=(const NamedRef& o) noexcept {
        NamedRef tmp(o);
        std::swap(ptr_, tmp.ptr_);
        return *this;
    }
    NamedRef& operator=(NamedRef&& o) noexcept {
        NamedRef tmp(std::move(o));
        std::swap(ptr_, tmp.ptr_);
        return *this;
    }
    NamedRef& operator=(ValueRef r) noexcept { return *this = NamedRef(std::move(r)); }
};

}  // namespace drav
