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

// Defined by the generated source (tools/embed_stdlib.cpp).
std::span<const LibraryModule> library_modules();

// The module of that name, or nullptr.
inline const LibraryModule* find_library_module(std::string_view name) {
    for (const LibraryModule& module : library_modules()) {
        if (module.name == name) return &module;
    }
    return nullptr;
}

}  // namespace drav
