// The window layer the pixel built-ins draw through: one window, a queue of
// pressed keys, and frames made of single pixels. It offers the six calls
// the built-ins need, with the behaviour they rely on; the implementation is
// raylib when it is installed, or our own layer over GLFW and OpenGL.
#pragma once

#include <cstdint>

namespace drav::window {

struct Color {
    uint8_t r, g, b, a;
};

// Opens a window with the given client size and title. Returns false, with
// a message in `error`, when no window can be opened (no display).
bool init_window(int width, int height, const char* title, const char** error);
void close_window();
bool window_is_open();
// The next key code from the queue of pressed keys, or 0 when it is empty.
int get_key_pressed();
void begin_drawing();
// Draws one pixel at window coordinates (x rightward, y downward).
void draw_pixel(int x, int y, Color colour);
// Finishes the frame and shows it.
void end_drawing();

}  // namespace drav::window
