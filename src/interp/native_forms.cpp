#include "interp/native_forms.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "interp/compiled.h"
#include "interp/interp.h"

namespace drav {

namespace {

std::unordered_map<std::string, std::unique_ptr<const NativeForm>>& registry() {
    static std::unordered_map<std::string, std::unique_ptr<const NativeForm>> forms;
    return forms;
}

// Whether the text calls the name: "$" and the name, then the end of the
// call's callee part.
bool calls(std::string_view text, std::string_view name) {
    const std::string needle = "$" + std::string(name);
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        const size_t after = at + needle.size();
        if (after == text.size()) return true;
        const char c = text[after];
        if (c == '$' || c == ' ' || c == '\n' || c == '\t' || c == ')' || c == '}') return true;
    }
    return false;
}

bool still_registered(const NativeForm& form) {
    for (const auto& [value, fn] : form.builtins) {
        if (value->type != Type::CFunc || value->native_fn() != fn || value->is_method ||
            !value->param_names().empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

void register_native_form(NativeForm form) {
    form.builtins.clear();
    for (const auto& entry : global_scope()) {
        if (entry.value->type == Type::CFunc && calls(form.body, entry.name)) {
            form.builtins.emplace_back(&*entry.value, entry.value->native_fn());
        }
    }
    std::string key = form.body;
    registry()[std::move(key)] = std::make_unique<const NativeForm>(std::move(form));
}

bool run_native_form(const CompiledBody& body, std::string_view source, Scope& call_scope, Value& result) {
    if (!body.native_form_checked) {
        body.native_form_checked = true;
        const std::string_view inner =
            source.size() >= 2 ? source.substr(1, source.size() - 2) : std::string_view();
        auto it = registry().find(std::string(inner));
        if (it != registry().end()) body.native_form = it->second.get();
    }
    if (!body.native_form || !still_registered(*body.native_form)) return false;
    result = body.native_form->run(call_scope);
    return true;
}

}  // namespace drav
