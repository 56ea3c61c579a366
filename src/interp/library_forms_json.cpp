// Native form of stdlib/json.DRAV's _json_quote: a text in double quotes
// with JSON's escapes, by the module's tables.
#include <string>

#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

// Whether the module's escape tables are visible as it builds them.
bool escape_tables(const Scope& scope) {
    const Value* ctrl = scope.get("_json_ctrl");
    if (!ctrl || ctrl->type != Type::List || ctrl->items().size() != 32) return false;
    for (size_t k = 0; k < 32; ++k) {
        const Value& e = *ctrl->items()[k];
        if (e.type != Type::String || e.text() != std::string(1, static_cast<char>(k))) return false;
    }
    return forms::table_is(scope, "_json_escfrom", {"\"", "\\", "/", "b", "f", "n", "r", "t"}) &&
           forms::table_is(scope, "_json_escto", {"\"", "\\", "/", "\b", "\f", "\n", "\r", "\t"});
}

std::optional<Value> json_quote(const NativeCall& call) {
    const std::string s = text_form(forms::arg(call, 0));
    if (!s.empty() && !escape_tables(call.scope)) return std::nullopt;
    std::string out = "\"";
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') out += '\\';
        if (u >= 32) {
            out += c;
            continue;
        }
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += "0123456789abcdef"[u / 16];
                out += "0123456789abcdef"[u % 16];
        }
    }
    out += '"';
    return Value::string(std::move(out));
}

constexpr LibraryForm kForms[] = {
    {"json", "_json_quote", 0x81b03b6c6ab0b8ffull, json_quote},
};

}  // namespace

std::span<const LibraryForm> json_forms() { return kForms; }

}  // namespace drav
