// Opening GLFW and OpenGL with the dynamic loader.
//
// GLFW comes first: opening it also opens what it depends on (the X client
// libraries). The OpenGL 1.1 entry points are exported by the system's GL
// library, the one GLFW itself opens for its contexts; they act on whichever
// context is current.
#include "window/glfw_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace drav::window {

namespace {

// The reason handed back by a failed load.
char failure[768];

const char* fail(const char* what, const char* detail) {
    std::snprintf(failure, sizeof failure, "%s%s%s", what, detail ? ": " : "", detail ? detail : "");
    return failure;
}

// Opens the first library of `names` that the loader can open. On failure
// the loader's message for the first name is kept in `failure`, after
// "cannot load the <what> library".
void* open_first(const char* const* names, const char* what) {
    const char* first_message = nullptr;
    char message[512] = "";
    for (const char* const* name = names; *name; ++name) {
        if (void* handle = dlopen(*name, RTLD_NOW | RTLD_LOCAL)) {
            return handle;
        }
        if (!first_message) {
            const char* reason = dlerror();
            std::snprintf(message, sizeof message, "%s", reason ? reason : *name);
            first_message = message;
        }
    }
    char heading[64];
    std::snprintf(heading, sizeof heading, "cannot load the %s library", what);
    fail(heading, first_message);
    return nullptr;
}

// Looks `name` up in `library`, returning it in the type of `slot`.
template <typename Function>
bool find(void* library, const char* name, Function& slot) {
    void* address = dlsym(library, name);
    if (!address) {
        return false;
    }
    slot = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

const LibraryNames& system_library_names() {
    static const char* const glfw[] = {"libglfw.so.3", nullptr};
    static const char* const gl[] = {"libGL.so.1", "libOpenGL.so.0", nullptr};
    static const LibraryNames names{glfw, gl};
    return names;
}

bool load_window_api(const LibraryNames& names, WindowApi& api, const char** error) {
    api = WindowApi{};
    void* glfw = nullptr;
    void* gl = nullptr;
    const char* missing = nullptr;
    // Closes what was opened and leaves the table empty.
    auto give_up = [&] {
        if (gl) dlclose(gl);
        if (glfw) dlclose(glfw);
        api = WindowApi{};
        *error = failure;
        return false;
    };

    glfw = open_first(names.glfw, "window");
    if (!glfw) return give_up();
#define DRAV_FIND_GLFW(name) \
    if (!missing && !find(glfw, #name, api.name)) missing = #name;
    DRAV_GLFW_FUNCTIONS(DRAV_FIND_GLFW)
#undef DRAV_FIND_GLFW
    if (missing) {
        fail("the window library lacks", missing);
        return give_up();
    }

    gl = open_first(names.gl, "OpenGL");
    if (!gl) return give_up();
#define DRAV_FIND_GL(name) \
    if (!missing && !find(gl, #name, api.name)) missing = #name;
    DRAV_GL_FUNCTIONS(DRAV_FIND_GL)
#undef DRAV_FIND_GL
    if (missing) {
        fail("the OpenGL library lacks", missing);
        return give_up();
    }
    return true;
}

}  // namespace drav::window
