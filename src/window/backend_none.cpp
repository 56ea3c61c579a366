// The window layer of an interpreter built without any window library: no
// window can be opened, and everything else has nothing to act on.
#include "window/backend.h"

namespace drav::window {

bool init_window(int, int, const char*, const char** error) {
    *error = "this interpreter was built without window support";
    return false;
}

void close_window() {}

bool window_is_open() { return false; }

int get_key_pressed() { return 0; }

void begin_drawing() {}

void draw_pixel(int, int, Color) {}

void end_drawing() {}

}  // namespace drav::window
