// GLFW and OpenGL, loaded when the first window opens.
//
// The interpreter does not link against the window libraries: a script that
// never opens a window should not pay for loading them at start. The first
// window opens them with the dynamic loader and looks up every function the
// window layer calls; the functions are reached through the pointers of one
// WindowApi, whose members carry the names and the exact types the GLFW and
// OpenGL headers declare. Once loaded, the libraries stay loaded.
#pragma once

#include <GLFW/glfw3.h>

namespace drav::window {

// Every GLFW function the window layer calls.
#define DRAV_GLFW_FUNCTIONS(X)  \
    X(glfwSetErrorCallback)     \
    X(glfwInit)                 \
    X(glfwTerminate)            \
    X(glfwDefaultWindowHints)   \
    X(glfwWindowHint)           \
    X(glfwCreateWindow)         \
    X(glfwDestroyWindow)        \
    X(glfwMakeContextCurrent)   \
    X(glfwSwapInterval)         \
    X(glfwSetKeyCallback)       \
    X(glfwPollEvents)           \
    X(glfwGetFramebufferSize)   \
    X(glfwSwapBuffers)

// Every OpenGL function the window layer calls (all of OpenGL 1.1).
#define DRAV_GL_FUNCTIONS(X) \
    X(glGetIntegerv)         \
    X(glGetError)            \
    X(glGenTextures)         \
    X(glDeleteTextures)      \
    X(glBindTexture)         \
    X(glTexParameteri)       \
    X(glPixelStorei)         \
    X(glTexImage2D)          \
    X(glTexSubImage2D)       \
    X(glTexEnvi)             \
    X(glEnable)              \
    X(glDisable)             \
    X(glMatrixMode)          \
    X(glLoadIdentity)        \
    X(glViewport)            \
    X(glBegin)               \
    X(glEnd)                 \
    X(glTexCoord2f)          \
    X(glVertex2f)

struct WindowApi {
#define DRAV_WINDOW_API_MEMBER(name) decltype(&::name) name = nullptr;
    DRAV_GLFW_FUNCTIONS(DRAV_WINDOW_API_MEMBER)
    DRAV_GL_FUNCTIONS(DRAV_WINDOW_API_MEMBER)
#undef DRAV_WINDOW_API_MEMBER
};

// Where the libraries are looked for, in order; the first that opens wins.
struct LibraryNames {
    const char* const* glfw;
    const char* const* gl;
};

// The names of the libraries of a Linux system with GLFW 3.
const LibraryNames& system_library_names();

// Opens the libraries and fills `api` with every function. Returns false,
// with the reason in `error` (the loader's own message), when a library
// cannot be opened or lacks a function; what the failed attempt opened is
// closed again and `api` is left empty. The caller keeps the table.
bool load_window_api(const LibraryNames& names, WindowApi& api, const char** error);

}  // namespace drav::window
