// The queue of pressed keys between the window's event handling and
// __getkey: key codes in the order the keys went down, read one at a time.
//
// It holds a fixed number of codes and never allocates, so it can be filled
// from inside the window library's event callbacks. A script that does not
// read its keys loses the presses beyond that number, not memory.
#pragma once

#include <array>
#include <cstddef>

namespace drav::window {

class KeyQueue {
public:
    static constexpr size_t kCapacity = 64;

    // Appends a code; drops it when the queue is full.
    void push(int code) {
        if (count_ == kCapacity) {
            return;
        }
        codes_[(first_ + count_) % kCapacity] = code;
        ++count_;
    }

    // The oldest code, removed from the queue, or 0 when it is empty.
    int pop() {
        if (count_ == 0) {
            return 0;
        }
        int code = codes_[first_];
        first_ = (first_ + 1) % kCapacity;
        --count_;
        return code;
    }

    bool empty() const { return count_ == 0; }
    void clear() { first_ = count_ = 0; }

private:
    std::array<int, kCapacity> codes_{};
    size_t first_ = 0;
    size_t count_ = 0;
};

}  // namespace drav::window
