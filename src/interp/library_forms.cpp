#include "interp/library_forms.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp/library_form_support.h"
#include "interp/library_modules.h"

namespace drav {

namespace {

const LibraryFunction* shipped(std::string_view module, std::string_view name) {
    for (const LibraryFunction& f : library_functions()) {
        if (f.module == module && f.name == name) return &f;
    }
    return nullptr;
}

// The shipped functions that have no native form yet: they run as written.
// None at present; a function added to a module goes here until it has one
// (the unit test of the forms asks for one or the other).
constexpr std::array<std::string_view, 0> kRunAsWritten{};

// The modules whose forms only read their arguments: none changes one or
// calls script code (they look helper functions up, never run them).
constexpr std::array<std::string_view, 3> kArgumentKeepingModules{"strings", "math", "checks"};

bool keeps_arguments(std::string_view module) {
    for (std::string_view m : kArgumentKeepingModules) {
        if (m == module) return true;
    }
    return false;
}

}  // namespace

std::span<const std::span<const LibraryForm>> library_form_tables() {
    static const std::array<std::span<const LibraryForm>, 9> tables = {
        strings_forms(), lists_forms(),  math_forms(),  maps_forms(), checks_forms(),
        csv_forms(),     random_forms(), files_forms(), json_forms()};
    return tables;
}

std::span<const std::string_view> functions_run_as_written() { return kRunAsWritten; }

size_t register_library_forms() {
    size_t registered = 0;
    for (std::span<const LibraryForm> table : library_form_tables()) {
        for (const LibraryForm& form : table) {
            const LibraryFunction* f = shipped(form.module, form.name);
            if (!f || library_text_hash(f->body) != form.written_for) continue;
            NativeForm native{};
            native.body = std::string(f->body);
            native.by_position = form.run;
            native.by_name = form.by_name;
            native.keeps_arguments = keeps_arguments(form.module);
            register_native_form(std::move(native));
            ++registered;
        }
    }
    return registered;
}

namespace forms {

bool is_shipped(const Value& f, std::string_view module, std::string_view name) {
    if (f.type != Type::Func || f.is_method || !f.param_names().empty()) return false;
    // The Value that last matched, sharing its text: most calls see the
    // module's one function Value and need no comparison of texts.
    struct Known {
        Value holder;
        const NativeForm* form = nullptr;
    };
    static std::unordered_map<std::string, Known> known;
    Known& k = known[std::string(module) + "." + std::string(name)];
    if (!k.form || !f.shares_text_with(k.holder)) {
        const LibraryFunction* s = shipped(module, name);
        const std::string_view t = f.text();
        if (!s || t.size() != s->body.size() + 2 || t.front() != '{' || t.back() != '}' ||
            t.substr(1, s->body.size()) != s->body) {
            return false;
        }
        const NativeForm* form = native_form_for(t, nullptr);
        if (!form) return false;
        k.holder = f;
        k.form = form;
    }
    return native_form_applies(*k.form);
}

bool byte_table(const Scope& scope, std::string_view name) {
    const Value* t = scope.get(name);
    if (!t || t->type != Type::List || t->items().size() != 256) return false;
    // The table last found whole, held through copies that share its list
    // and each element's text: a change to either copies it first, so while
    // they are still shared nothing has changed.
    struct Known {
        Value list;
        std::vector<Value> elements;
        std::vector<const std::string*> texts;  // where each element's text is
    };
    static std::unordered_map<std::string, Known> known;
    Known& k = known[std::string(name)];
    bool same = &t->items() == &k.list.items();
    for (size_t i = 0; same && i < 256; ++i) {
        const Value& e = *t->items()[i];
        same = e.type == Type::String && &e.text() == k.texts[i];
    }
    if (same) return true;
    for (size_t i = 0; i < 256; ++i) {
        const Value& e = *t->items()[i];
        if (e.type != Type::String || e.text().size() != 1 || static_cast<unsigned char>(e.text()[0]) != i) {
            return false;
        }
    }
    k.list = *t;
    k.elements.clear();
    k.texts.clear();
    for (const ValueRef& e : t->items()) {
        k.elements.push_back(*e);
        k.texts.push_back(&k.elements.back().text());
    }
    return true;
}

bool shipped_function(const Scope& scope, std::string_view module, std::string_view name) {
    const Value* f = scope.get(name);
    return f && is_shipped(*f, module, name);
}

}  // namespace forms

}  // namespace drav
