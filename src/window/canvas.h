// The picture of a window as the CPU sees it: width x height pixels of four
// bytes each (red, green, blue, alpha), row by row from the top.
//
// Frames draw into the canvas and the whole canvas is shown at the end of
// each frame, so what one frame drew stays visible in the next: a frame is
// never cleared. Pixels outside the canvas are ignored, which is how
// coordinates beyond the window edges come to have no visible effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "window/backend.h"

namespace drav::window {

class Canvas {
public:
    // Sizes the canvas and fills every pixel with `fill`.
    void reset(int width, int height, Color fill) {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
        for (size_t i = 0; i < pixels_.size(); i += 4) {
            store(i, fill);
        }
    }

    // Frees the pixels; the canvas is then 0 x 0.
    void release() {
        width_ = height_ = 0;
        pixels_ = {};
    }

    void set(int x, int y, Color c) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return;
        }
        store(offset(x, y), c);
    }

    // The pixel at (x, y), which must lie inside the canvas.
    Color at(int x, int y) const {
        const uint8_t* p = &pixels_[offset(x, y)];
        return Color{p[0], p[1], p[2], p[3]};
    }

    int width() const { return width_; }
    int height() const { return height_; }
    // The rows from the top, each width * 4 bytes, with no padding.
    const uint8_t* data() const { return pixels_.data(); }

private:
    size_t offset(int x, int y) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    }
    void store(size_t i, Color c) {
        pixels_[i] = c.r;
        pixels_[i + 1] = c.g;
        pixels_[i + 2] = c.b;
        pixels_[i + 3] = c.a;
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace drav::window
