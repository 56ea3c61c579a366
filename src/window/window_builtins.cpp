// The five window built-ins: the mapping from script values to the window
// layer, and the pending pixel list between __setpixel and __winupdate.
//
// The window layer is called only while a window is open. Without one,
// __winupdate still empties the pending list, __getkey reads 0 and
// __closewin does nothing; __initwin on an open window closes it first, so
// a script always has at most one window.
#include <string>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "value/convert.h"
#include "value/error.h"
#include "window/backend.h"
#include "window/pending_pixels.h"

namespace drav {

namespace window {

namespace {
// Constant-initialised, so it exists before any other static object of the
// interpreter is built and stays valid until the process ends.
std::vector<QueuedPixel> pending;
}  // namespace

std::vector<QueuedPixel>& pending_pixels() { return pending; }

}  // namespace window

void builtin_initwin(Value& result, Scope& scope) {
    std::string title = text_form(required_arg(scope, 2, "__initwin"));
    // The window layer takes a zero-terminated title, so it ends at the
    // first zero byte of the text.
    if (size_t zero = title.find('\0'); zero != std::string::npos) {
        title.resize(zero);
    }
    int32_t height = window::low32(integer_form(required_arg(scope, 1, "__initwin")));
    int32_t width = window::low32(integer_form(required_arg(scope, 0, "__initwin")));

    if (window::window_is_open()) {
        window::close_window();
    }
    const char* reason = nullptr;
    if (!window::init_window(width, height, title.c_str(), &reason)) {
        throw DravError(kScriptError, std::string("__initwin: cannot open a window: ") +
                                          (reason ? reason : "unknown reason"));
    }
    result = Value();
}

void builtin_closewin(Value& result, Scope&) {
    if (window::window_is_open()) {
        window::close_window();
    }
    result = Value();
}

void builtin_getkey(Value& result, Scope&) {
    int key = window::window_is_open() ? window::get_key_pressed() : 0;
    result = Value::integer(key);
}

void builtin_setpixel(Value& result, Scope& scope) {
    window::QueuedPixel p{};
    p.x = integer_form(required_arg(scope, 0, "__setpixel"));
    p.y = integer_form(required_arg(scope, 1, "__setpixel"));
    p.red = integer_form(required_arg(scope, 2, "__setpixel"));
    p.green = integer_form(required_arg(scope, 3, "__setpixel"));
    p.blue = integer_form(required_arg(scope, 4, "__setpixel"));
    window::pending_pixels().push_back(p);
    result = Value();
}

void builtin_winupdate(Value& result, Scope&) {
    std::vector<window::QueuedPixel>& queue = window::pending_pixels();
    if (window::window_is_open()) {
        window::begin_drawing();
        for (const window::QueuedPixel& p : queue) {
            window::draw_pixel(window::low32(p.x), window::low32(p.y), window::pixel_colour(p));
        }
        window::end_drawing();
    }
    queue.clear();
    result = Value();
}

}  // namespace drav
