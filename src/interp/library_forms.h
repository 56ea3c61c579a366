// Native forms of the standard library's functions.
//
// Each form implements one function of stdlib/*.DRAV, named by module and
// name, and carries the hash of the body text it was written for. At
// start-up every form whose function's shipped text (embedded at build
// time, see library_modules.h) still has that hash is registered as the
// native form of that text (native_forms.h); a form whose function was
// edited since is not, so it can never run for a text it was not written
// for. The unit test of the forms fails when a shipped function has
// neither a form nor a place in the list of functions that run as
// written, and when a form matches no shipped text.
//
// A form reads its arguments by position. It gives the value the body
// would give, raises the errors the body would raise (same kind and
// message), and changes no variable the body would not change; where the
// body would depend on something the form does not model (a module table
// or helper function that was changed, an argument of an unusual type) it
// declines and the body runs as written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "interp/native_forms.h"

namespace drav {

struct LibraryForm {
    std::string_view module;
    std::string_view name;
    uint64_t written_for;  // library_text_hash of the body it implements
    std::optional<Value> (*run)(const NativeCall& call);
    // Whether it reads its arguments by the parameter names the module
    // gives the function (see NativeForm::by_name).
    bool by_name = false;
};

// The hash that pins a form to a body text (64-bit FNV-1a).
constexpr uint64_t library_text_hash(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The forms of each module (one file each).
std::span<const LibraryForm> strings_forms();
std::span<const LibraryForm> lists_forms();
std::span<const LibraryForm> math_forms();
std::span<const LibraryForm> maps_forms();
std::span<const LibraryForm> checks_forms();
std::span<const LibraryForm> csv_forms();
std::span<const LibraryForm> random_forms();
std::span<const LibraryForm> files_forms();
std::span<const LibraryForm> json_forms();

// Every form, and the functions that have none yet ("module.name").
std::span<const std::span<const LibraryForm>> library_form_tables();
std::span<const std::string_view> functions_run_as_written();

// Registers the forms that match their shipped texts; call once, after the
// built-ins are registered. Gives the number registered.
size_t register_library_forms();

}  // namespace drav
