// The window layer over GLFW and legacy OpenGL.
//
// Pixels are not drawn by the graphics card one by one: each frame writes
// them into a CPU-side canvas of the window's size, and the end of the
// frame uploads the whole canvas as one texture, draws it as a single quad
// covering the window and swaps the buffers. The canvas outlives the frame,
// so earlier pixels stay visible until drawn over.
//
// The libraries are opened when the first window opens (see
// glfw_library.h), and every call goes through their table of functions.
// GLFW is started when a window opens and shut down when it closes. Its
// errors never reach the terminal on their own: a callback keeps the last
// message, and a failed open hands it back to the caller. Key presses
// arrive through a key callback while events are polled, which happens at
// the end of every frame and whenever the key queue is read empty, so a
// script that only polls keys still keeps its window responsive.
#include <cstdio>

#include "window/backend.h"
#include "window/canvas.h"
#include "window/glfw_library.h"
#include "window/key_queue.h"

namespace drav::window {

namespace {

// Larger sides than this are refused: the canvas would need more than a
// gigabyte, and common drivers cannot hold the texture anyway.
constexpr int kMaxSide = 16384;

// The colour of a canvas before anything has been drawn on it.
constexpr Color kBackground{0, 0, 0, 255};

struct OpenWindow {
    // The GLFW window with its GL context; null while no window is open.
    GLFWwindow* handle = nullptr;
    // The texture the canvas is uploaded into once per frame.
    GLuint texture = 0;
    // What the window shows, kept between frames.
    Canvas canvas;
    // Key codes of presses not yet read by the script.
    KeyQueue keys;
};

OpenWindow current;

// GLFW and OpenGL, filled by the first window that opens.
WindowApi api;
bool api_loaded = false;

// The last message GLFW reported; filled from inside GLFW, so fixed-size.
char glfw_message[512];
// The reason handed back by a failed init_window.
char failure[640];

void record_glfw_error(int, const char* description) {
    std::snprintf(glfw_message, sizeof glfw_message, "%s", description ? description : "");
}

void on_key(GLFWwindow*, int key, int, int action, int) {
    if (action == GLFW_PRESS && key != GLFW_KEY_UNKNOWN) {
        current.keys.push(key);
    }
}

// Fills `failure` from the last GLFW message, or from `fallback` when GLFW
// said nothing, and returns it.
const char* fail_with(const char* fallback) {
    std::snprintf(failure, sizeof failure, "%s", glfw_message[0] ? glfw_message : fallback);
    return failure;
}

// Creates the texture and the fixed GL state every frame relies on.
bool prepare_drawing(int width, int height) {
    GLint max_side = 0;
    api.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (width > max_side || height > max_side) {
        std::snprintf(failure, sizeof failure,
                      "window size %d x %d is larger than the graphics driver allows (%d a side)",
                      width, height, static_cast<int>(max_side));
        return false;
    }
    while (api.glGetError() != GL_NO_ERROR) {
    }
    api.glGenTextures(1, &current.texture);
    api.glBindTexture(GL_TEXTURE_2D, current.texture);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 current.canvas.data());
    if (api.glGetError() != GL_NO_ERROR) {
        std::snprintf(failure, sizeof failure, "cannot create a %d x %d texture", width, height);
        return false;
    }
    api.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    api.glEnable(GL_TEXTURE_2D);
    api.glDisable(GL_BLEND);
    api.glDisable(GL_DEPTH_TEST);
    api.glMatrixMode(GL_PROJECTION);
    api.glLoadIdentity();
    api.glMatrixMode(GL_MODELVIEW);
    api.glLoadIdentity();
    return true;
}

void release_window() {
    if (current.texture != 0) {
        api.glDeleteTextures(1, &current.texture);
        current.texture = 0;
    }
    api.glfwDestroyWindow(current.handle);
    current.handle = nullptr;
    api.glfwTerminate();
    current.canvas.release();
    current.keys.clear();
}

}  // namespace

bool init_window(int width, int height, const char* title, const char** error) {
    if (current.handle) {
        close_window();
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        std::snprintf(failure, sizeof failure, "window size %d x %d is outside 1 to %d pixels a side",
                      width, height, kMaxSide);
        *error = failure;
        return false;
    }
    if (!api_loaded) {
        api_loaded = load_window_api(system_library_names(), api, error);
        if (!api_loaded) {
            return false;
        }
    }
    glfw_message[0] = '\0';
    api.glfwSetErrorCallback(record_glfw_error);
    if (!api.glfwInit()) {
        *error = fail_with("the window system cannot be started");
        return false;
    }
    api.glfwDefaultWindowHints();
    api.glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    api.glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    current.handle = api.glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (!current.handle) {
        *error = fail_with("the window cannot be created");
        api.glfwTerminate();
        return false;
    }
    api.glfwMakeContextCurrent(current.handle);
    // One frame per __winupdate, shown at once: no waiting for the display.
    api.glfwSwapInterval(0);
    current.canvas.reset(width, height, kBackground);
    if (!prepare_drawing(width, height)) {
        release_window();
        *error = failure;
        return false;
    }
    api.glfwSetKeyCallback(current.handle, on_key);
    std::printf("INFO: window opened (%d x %d)\n", width, height);
    return true;
}

void close_window() {
    if (!current.handle) {
        return;
    }
    release_window();
    std::printf("INFO: window closed\n");
}

bool window_is_open() { return current.handle != nullptr; }

int get_key_pressed() {
    if (!current.handle) {
        return 0;
    }
    if (current.keys.empty()) {
        api.glfwPollEvents();
    }
    return current.keys.pop();
}

void begin_drawing() {
    if (current.handle) {
        api.glfwMakeContextCurrent(current.handle);
    }
}

void draw_pixel(int x, int y, Color colour) { current.canvas.set(x, y, colour); }

void end_drawing() {
    if (!current.handle) {
        return;
    }
    int fb_width = 0, fb_height = 0;
    api.glfwGetFramebufferSize(current.handle, &fb_width, &fb_height);
    api.glViewport(0, 0, fb_width, fb_height);
    api.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, current.canvas.width(), current.canvas.height(),
                    GL_RGBA, GL_UNSIGNED_BYTE, current.canvas.data());
    // Canvas row 0 is the top of the window; texture row 0 is the first
    // row uploaded, so the top corners take texture row 0.
    api.glBegin(GL_QUADS);
    api.glTexCoord2f(0.0f, 0.0f);
    api.glVertex2f(-1.0f, 1.0f);
    api.glTexCoord2f(1.0f, 0.0f);
    api.glVertex2f(1.0f, 1.0f);
    api.glTexCoord2f(1.0f, 1.0f);
    api.glVertex2f(1.0f, -1.0f);
    api.glTexCoord2f(0.0f, 1.0f);
    api.glVertex2f(-1.0f, -1.0f);
    api.glEnd();
    api.glfwSwapBuffers(current.handle);
    api.glfwPollEvents();
}

}  // namespace drav::window
