// The standard library carried by the interpreter: the modules of stdlib/,
// embedded at build time. `also "strings"` runs the built-in copy when no
// file of that name is found, and the first start in a folder writes them
// into lib/.
#pragma once

#include <span>
#include <string_view>

namespace drav {

struct LibraryModule {
    std::string_view name;  // "strings" for stdlib/strings.DRAV
    std::string_view text;
};

// A function a module defines at its top level (`NAME = {` ... `}`).
struct LibraryFunction {
    std::string_view module;
    std::string_view name;
    std::string_view body;  // the text between its braces
};

// Defined by the generated source (tools/embed_stdlib.cpp).
std::span<const LibraryModule> library_modules();
// Every module's functions, module by module, in text order.
std::span<const LibraryFunction> library_functions();

// The module of that name, or nullptr.
inline const LibraryModule* find_library_module(std::string_view name) {
    for (const LibraryModule& module : library_modules()) {
        if (module.name == name) return &module;
    }
    return nullptr;
}

}  // namespace drav
