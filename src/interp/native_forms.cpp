/*
 * Keeps native implementations keyed by the exact text of a function body and decides at each call
 * whether one may stand in. Registration records the built-ins the body calls; a lookup finds the
 * form by text, remembers the answer in the compiled body, then checks those built-ins again. That
 * last check is never cached, since a script can reassign a built-in between two calls.
 */
#include "interp/native_forms.h"

#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "interp/compiled.h"
#include "interp/interp.h"

namespace drav {

namespace {

// Compiled bodies keep plain pointers to these forms, so an entry must stay in place once lookups
// have begun.
std::unordered_map<std::string, std::unique_ptr<const NativeForm>>& registry() {
    static std::unordered_map<std::string, std::unique_ptr<const NativeForm>> forms;
    return forms;
}

// Whether the text calls the name: "$" and the name, then the end of the
// call's callee part.
bool calls(std::string_view text, std::string_view name) {
    const std::string needle = "$" + std::string(name);
    // For "len", "$length" is passed over because "g" follows the needle, while "$len)" counts.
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
    // Copied before the form is moved from, which would leave its body unspecified.
    std::string key = form.body;
    registry()[std::move(key)] = std::make_unique<const NativeForm>(std::move(form));
}

bool native_form_applies(const NativeForm& form) { return still_registered(form); }

const NativeForm* native_form_for(std::string_view source, const CompiledBody* body) {
    if (registry().empty()) return nullptr;
    const NativeForm* form = nullptr;
    if (body && body->native_form_checked) {
        form = body->native_form;
    } else {
        // Drops the braces: "{ab}" has size 4, so substr(1, 2) gives "ab".
        const std::string_view inner =
            source.size() >= 2 ? source.substr(1, source.size() - 2) : std::string_view();
        auto it = registry().find(std::string(inner));
        if (it != registry().end()) form = it->second.get();
        if (body) {
            // A miss is kept too, as null, so the text is hashed once per body.
            body->native_form_checked = true;
            body->native_form = form;
        }
    }
    return form && still_registered(*form) ? form : nullptr;
}

bool run_native_form(const CompiledBody& body, std::string_view source, Scope& call_scope, Value& result) {
    const NativeForm* form = native_form_for(source, &body);
    // A form with only `by_position` has no `run` and is declined here, leaving `result`
    // untouched.
    if (!form || !form->run) return false;
    result = form->run(call_scope);
    return true;
}

const Value* NativeCall::arg(size_t i) const {
    if (i < count) return values[i];
    // Ready-made names spare building a string for the first eight positions.
    static const char* const names[] = {"arg0", "arg1", "arg2", "arg3", "arg4", "arg5", "arg6", "arg7"};
    if (i < std::size(names)) return scope.get(names[i]);
    return scope.get("arg" + std::to_string(i));
}

}  // namespace drav
