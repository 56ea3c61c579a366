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

// What a check keeps for one name of a module (a shipped function, a
// table), found without hashing when the check names it with the same
// texts as last time at that place: the checks name them with literals.
template <class T>
class KeptByName {
public:
    T& operator()(std::string_view module, std::string_view name) {
        Recent& r = recent_[(reinterpret_cast<uintptr_t>(name.data()) >> 2) % 16];
        if (!r.kept || r.name != name || r.module != module) {
            std::string key = std::string(module) + "." + std::string(name);
            auto at = kept_.find(key);
            if (at == kept_.end()) at = kept_.emplace(std::move(key), T{}).first;
            r = {std::string(module), std::string(name), &at->second};
        }
        return *r.kept;
    }

private:
    struct Recent {
        std::string module;
        std::string name;
        T* kept = nullptr;
    };
    std::unordered_map<std::string, T> kept_;  // its entries stay where they are
    Recent recent_[16];
};

}  // namespace

// A shipped function as last found: the Value that matched, sharing its
// text (most calls see the module's one function Value and need no
// comparison of texts), and where its name was last found.
struct forms::KnownFunction {
    Value holder;
    const NativeForm* form = nullptr;
    Scope::LookupCache lookup;
};

// A byte table as last found whole, held through copies that share its
// list and each element's text: a change to either copies it first, so
// while they are still shared nothing has changed. The texts are told
// apart by where they lie: a held text stays where it is, and no other
// text can take its place.
//
// An element is changed in place only through a name bound to it or by a
// native form writing into it through a list; both count in
// detail::g_shared_namings when the element may be one a list holds. So
// when the last full check found every element held by the list alone
// (`sole`: no name, no other list, nothing else), under the count that
// still holds (`full_at`), the table is intact without looking at its
// elements. `seen` is the count at the call before, and `quiet` how many
// calls in a row found it as the call before left it: after a rise a call
// looks at the elements it needs, as before, and the whole table is
// checked again only once the count has held for kQuietCalls calls, so a
// loop that binds an element between a few calls never pays more than
// its looks at the elements.
struct forms::KnownTable {
    static constexpr uint32_t kQuietCalls = 8;
    Value list;
    std::vector<Value> elements;
    std::vector<const std::string*> texts;
    Scope::LookupCache lookup;
    uint64_t full_at = 0;
    uint64_t seen = 0;
    uint32_t quiet = 0;
    bool sole = false;
};

namespace {

using forms::KnownFunction;
using forms::KnownTable;

KnownTable& known_table(std::string_view name) {
    static KeptByName<KnownTable> known;
    return known("", name);
}

KnownFunction& known_function(std::string_view module, std::string_view name) {
    static KeptByName<KnownFunction> known;
    return known(module, name);
}

bool shipped_as(KnownFunction& k, const Value& f, std::string_view module, std::string_view name) {
    if (f.type != Type::Func || f.is_method || !f.param_names().empty()) return false;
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
    return shipped_as(known_function(module, name), f, module, name);
}

bool table_upto(KnownTable& k, const Scope& scope, std::string_view name, unsigned char upto) {
    const Value* t = scope.get(name, k.lookup);
    if (!t || t->type != Type::List || t->items().size() != 256) return false;
    const uint64_t namings = detail::g_shared_namings;
    if (&t->items() == &k.list.items()) {
        if (k.full_at == namings && k.sole) return true;
        k.quiet = k.seen == namings ? k.quiet + 1 : 0;
        k.seen = namings;
        if (k.quiet < KnownTable::kQuietCalls || k.full_at == namings) {
            const ValueRef* e = t->items().data();
            const std::string* const* held = k.texts.data();
            size_t i = 0;
            while (i <= upto && e[i]->type == Type::String && &e[i]->text() == held[i]) ++i;
            if (i > upto) return true;
        }
    }
    bool sole = true;
    for (size_t i = 0; i < 256; ++i) {
        const Value& e = *t->items()[i];
        if (e.type != Type::String || e.text().size() != 1 || static_cast<unsigned char>(e.text()[0]) != i) {
            return false;
        }
        sole = sole && e.handles() == 1;
    }
    k.full_at = namings;
    k.seen = namings;
    k.quiet = 0;
    k.sole = sole;
    k.list = *t;
    k.elements.clear();
    k.texts.clear();
    for (const ValueRef& e : t->items()) {
        k.elements.push_back(*e);
        k.texts.push_back(&k.elements.back().text());
    }
    return true;
}

bool byte_table_upto(const Scope& scope, std::string_view name, unsigned char upto) {
    return table_upto(known_table(name), scope, name, upto);
}

bool byte_table(const Scope& scope, std::string_view name) { return byte_table_upto(scope, name, 255); }

bool shipped_function(const Scope& scope, std::string_view module, std::string_view name) {
    KnownFunction& k = known_function(module, name);
    const Value* f = scope.get(name, k.lookup);
    return f && shipped_as(k, *f, module, name);
}

ShippedHelper::ShippedHelper(std::string_view module, std::string_view name)
    : module_(module), name_(name), kept_(&known_function(module, name)) {}

bool ShippedHelper::visible_in(const Scope& scope) const {
    const Value* f = scope.get(name_, kept_->lookup);
    return f && shipped_as(*kept_, *f, module_, name_);
}

ByteTableHelper::ByteTableHelper(std::string_view name) : name_(name), kept_(&known_table(name)) {}

bool ByteTableHelper::visible_upto(const Scope& scope, unsigned char upto) const {
    return table_upto(*kept_, scope, name_, upto);
}

}  // namespace forms

}  // namespace drav
