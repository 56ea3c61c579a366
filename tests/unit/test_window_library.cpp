// Loading GLFW and OpenGL at the first window: every function found in the
// system's libraries, and an orderly reason when a library is missing or is
// not the one expected. Needs no display: nothing is started, only loaded.
#ifdef DRAV_WINDOW_GLFW

#include <gtest/gtest.h>

#include <string>

#include "window/glfw_library.h"

namespace {

using drav::window::LibraryNames;
using drav::window::load_window_api;
using drav::window::WindowApi;

// True only when every pointer in both function lists is null. The failure test uses it to check
// that a failed load leaves nothing behind, not even GLFW functions found before OpenGL failed.
bool empty(const WindowApi& api) {
    bool all_null = true;
#define DRAV_CHECK_NULL(name) all_null = all_null && api.name == nullptr;
    DRAV_GLFW_FUNCTIONS(DRAV_CHECK_NULL)
    DRAV_GL_FUNCTIONS(DRAV_CHECK_NULL)
#undef DRAV_CHECK_NULL
    return all_null;
}

TEST(WindowLibrary, SystemLibrariesProvideEveryFunction) {
    WindowApi api;
    const char* error = nullptr;
    if (!load_window_api(drav::window::system_library_names(), api, &error)) {
        GTEST_SKIP() << "window libraries not installed: " << error;
    }
// EXPECT rather than ASSERT, so one run reports every absent function, each by its stringized
// name.
#define DRAV_CHECK_FOUND(name) EXPECT_NE(api.name, nullptr) << #name;
    DRAV_GLFW_FUNCTIONS(DRAV_CHECK_FOUND)
    DRAV_GL_FUNCTIONS(DRAV_CHECK_FOUND)
#undef DRAV_CHECK_FOUND
}

TEST(WindowLibrary, FailuresNameTheLibraryOrFunction) {
    static const char* const missing[] = {"libdrav-no-such-library.so.9", nullptr};
    // The C math library opens normally but exports no GLFW or OpenGL functions, so the load gets
    // past opening and fails at the first lookup.
    static const char* const not_glfw[] = {"libm.so.6", nullptr};
    const char* const* system_glfw = drav::window::system_library_names().glfw;
    const char* const* system_gl = drav::window::system_library_names().gl;
    struct Case {
        LibraryNames names;
        const char* reason;
        // Set for the OpenGL failures, which are reached only once GLFW has loaded completely.
        bool needs_system_glfw;
    };
    const Case cases[] = {
        {{missing, system_gl}, "cannot load the window library: libdrav-no-such-library.so.9", false},
        {{not_glfw, system_gl}, "the window library lacks: glfwSetErrorCallback", false},
        {{system_glfw, missing}, "cannot load the OpenGL library: libdrav-no-such-library.so.9", true},
        {{system_glfw, not_glfw}, "the OpenGL library lacks: glGetIntegerv", true},
    };
    WindowApi probe;
    const char* error = nullptr;
    // True only if both libraries load, so a missing OpenGL also skips the last two cases.
    const bool have_glfw = load_window_api(drav::window::system_library_names(), probe, &error);
    for (const Case& c : cases) {
        if (c.needs_system_glfw && !have_glfw) continue;
        WindowApi api;
        // Clears the reason left by the probe or the previous case, which would otherwise satisfy
        // the null check below.
        error = nullptr;
        EXPECT_FALSE(load_window_api(c.names, api, &error)) << c.reason;
        ASSERT_NE(error, nullptr) << c.reason;
        // Searching backwards from position 0 can match only there, making this a prefix test:
        // text after the expected reason is accepted.
        EXPECT_EQ(std::string(error).rfind(c.reason, 0), 0u) << "got: " << error;
        EXPECT_TRUE(empty(api)) << c.reason;
    }
}

}  // namespace

#endif
