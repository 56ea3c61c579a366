// The window layer over an installed raylib 5: each call is the raylib
// function of the same purpose. raylib owns the window, its key queue and
// its log lines, which it writes to standard output as windows open and
// close.
#include <raylib.h>

#include "window/backend.h"

namespace drav::window {

bool init_window(int width, int height, const char* title, const char** error) {
    InitWindow(width, height, title);
    if (!IsWindowReady()) {
        *error = "raylib could not open the window";
        return false;
    }
    return true;
}

void close_window() { CloseWindow(); }

bool window_is_open() { return IsWindowReady(); }

int get_key_pressed() { return GetKeyPressed(); }

void begin_drawing() { BeginDrawing(); }

void draw_pixel(int x, int y, Color colour) {
    DrawPixel(x, y, ::Color{colour.r, colour.g, colour.b, colour.a});
}

void end_drawing() { EndDrawing(); }

}  // namespace drav::window
