// Handles to heap Values.
//
// Every Value that a Scope, a list, an object or a method owner refers to
// lives on the heap and is shared through ValueRef, an intrusive reference
// count. Writes through one handle are seen through every other, and a
// Value stays valid as long as any handle reaches it, so a destroyed Value
// (type "") remains usable wherever it is still referenced.
//
// Reference cycles (an object's methods point back to the object through
// their owner) keep their Values alive; that is accepted. The counts are
// not atomic: Values live on the interpreter's single thread.
//
// WeakValueRef is used for the parse-cache link between a copy and the
// Value it was copied from; it never keeps that Value alive.
#pragma once

#include <cstdint>
#include <utility>

namespace drav {

struct Value;

namespace detail {
void retain(Value* v) noexcept;
void release(Value* v) noexcept;
void retain_weak(Value* v) noexcept;
void release_weak(Value* v) noexcept;
bool is_alive(const Value* v) noexcept;
// Whether the Value is one of those bound in the global scope.
bool is_global(const Value* v) noexcept;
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

private:
    Value* ptr_ = nullptr;
};

class WeakValueRef {
public:
    WeakValueRef() noexcept = default;
    explicit WeakValueRef(Value* v) noexcept : ptr_(v) { if (ptr_) detail::retain_weak(ptr_); }
    WeakValueRef(const WeakValueRef& o) noexcept : ptr_(o.ptr_) { if (ptr_) detail::retain_weak(ptr_); }
    WeakValueRef(WeakValueRef&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
    ~WeakValueRef() { if (ptr_) detail::release_weak(ptr_); }

    WeakValueRef& operator=(const WeakValueRef& o) noexcept {
        WeakValueRef tmp(o);
        std::swap(ptr_, tmp.ptr_);
        return *this;
    }
    WeakValueRef& operator=(WeakValueRef&& o) noexcept {
        WeakValueRef tmp(std::move(o));
        std::swap(ptr_, tmp.ptr_);
        return *this;
    }

    // The Value, or null when no link is set or the Value is gone.
    Value* get() const noexcept { return ptr_ && detail::is_alive(ptr_) ? ptr_ : nullptr; }
    bool empty() const noexcept { return ptr_ == nullptr; }

private:
    Value* ptr_ = nullptr;
};

}  // namespace drav
