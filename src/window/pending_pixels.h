// The pending pixel list: pixels a script has queued with __setpixel and
// that the next __winupdate draws, in queue order, and then forgets.
//
// The list lives for the whole process, independent of any window, so
// pixels queued before a window opens are drawn by the first frame after
// it opens. Entries keep the script's numbers whole; they are cut only on
// the way to the window layer: coordinates to their low 32 bits, colour
// components to their low 8 bits, always fully opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "window/backend.h"

namespace drav::window {

struct QueuedPixel {
    // Window coordinates: x rightward, y downward.
    int64_t x, y;
    // Colour components as the script gave them.
    int64_t red, green, blue;
};

// The process-wide list, in the order the pixels were queued.
std::vector<QueuedPixel>& pending_pixels();

// The low 32 bits of a number, as a signed coordinate or size.
inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The colour a queued pixel is drawn in: each component cut to its low
// 8 bits (256 gives 0, -1 gives 255), alpha 255.
inline Color pixel_colour(const QueuedPixel& p) {
    return Color{static_cast<uint8_t>(p.red), static_cast<uint8_t>(p.green),
                 static_cast<uint8_t>(p.blue), 255};
}

}  // namespace drav::window
