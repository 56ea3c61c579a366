// A list of freed blocks of one size, kept for reuse: the interpreter makes
// and drops Values and scope layers by the million, and taking a block back
// from here costs less than the general allocator. Blocks are never given
// back to it. Single-threaded, as Values and Scopes are.
#pragma once

#include <cstddef>
#include <new>

namespace drav {

class FreeList {
public:
    // A freed block, or null when there is none.
    void* take() noexcept {
        Node* node = head_;
        if (node) head_ = node->next;
        return node;
    }
    // Keeps a block (at least the size of a pointer) for a later `take`.
    void give(void* block) noexcept {
        Node* node = static_cast<Node*>(block);
        node->next = head_;
        head_ = node;
    }

    // The operator new and delete of a class whose blocks of `pooled`
    // bytes come from this list: blocks of another size (a derived class)
    // go to the general allocator.
    void* take_or_allocate(size_t size, size_t pooled) {
        if (size == pooled) {
            if (void* block = take()) return block;
        }
        return ::operator new(size);
    }
    void give_or_free(void* block, size_t size, size_t pooled) noexcept {
        if (size == pooled) give(block);
        else ::operator delete(block);
    }

private:
    struct Node {
        Node* next;
    };
    Node* head_ = nullptr;
};

}  // namespace drav
