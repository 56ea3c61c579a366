// Native forms of stdlib/json.DRAV: _json_quote, a text in double quotes
// with JSON's escapes by the module's tables, and jsonformat, whose walk
// over the value is native while the functions it calls (mapkeys,
// mapvalues, _json_quote) are called as its body calls them.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "interp/compiled.h"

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

// A float as jsonformat writes it: its text form, NaN and Infinity for
// what JSON cannot hold, and ".0" after a number written without a point
// or an exponent.
std::string json_float(const Value& v) {
    const long double x = v.float_value();
    std::string t = text_form(v);
    if (x != x) t = "NaN";
    if (x != 0 && x == x * 2) t = x < 0 ? "-Infinity" : "Infinity";
    if (t.find_first_of(".eNI") == std::string::npos) t += ".0";
    return t;
}

// Whether the body takes the list for a map: ten elements, the first the
// string "map".
bool looks_like_map(const Value& v) {
    if (v.type != Type::List || v.items().size() != 10) return false;
    const Value& first = *v.items()[0];
    return first.type == Type::String && first.text() == "map";
}

std::optional<Value> jsonformat(const NativeCall& call) {
    Scope scope = call.scope;
    static const std::shared_ptr<const CompiledCall> values_call = compile_call("$mapvalues$(_v)$L()");
    static const std::shared_ptr<const CompiledCall> keys_call = compile_call("$mapkeys$(_v)$L()");
    static const std::shared_ptr<const CompiledCall> quote_call =
        compile_call("$_json_quote$(_v)$L(_json_ctrl _json_escfrom _json_escto)");
    // The body's calls, on the Value bound to `_v`.
    auto quoted = [&scope](const Value& v) {
        scope.bind("_v", make_value(v));
        return text_form(call_compiled(*quote_call, scope));
    };
    struct Level {
        Value items;
        Value names;
        bool map;
        size_t pos = 0;
        const void* list;  // the list walked, to tell a list that holds itself
    };
    std::vector<Level> stack;
    std::unordered_set<const void*> open;
    std::string out;
    Value v = forms::arg(call, 0);
    normalise(v);
    bool have = true;
    while (have || !stack.empty()) {
        if (have) {
            have = false;
            if (v.type == Type::List) {
                const void* id = &v.items();
                if (!v.items().empty() && !open.insert(id).second) return std::nullopt;
                if (looks_like_map(v)) {
                    scope.bind("_v", make_value(v));
                    Value items = call_compiled(*values_call, scope);
                    Value names = call_compiled(*keys_call, scope);
                    stack.push_back({std::move(items), std::move(names), true, 0, v.items().empty() ? nullptr : id});
                    out += '{';
                } else {
                    stack.push_back({v, Value(), false, 0, v.items().empty() ? nullptr : id});
                    out += '[';
                }
            } else if (v.type == Type::Integer) {
                out += text_form(v);
            } else if (v.type == Type::Float) {
                out += json_float(v);
            } else if (v.type == Type::Unspecified) {
                out += "null";
            } else {
                out += quoted(v);
            }
            continue;
        }
        Level& top = stack.back();
        if (top.items.type != Type::List || (top.map && top.names.type != Type::List)) return std::nullopt;
        if (top.pos < top.items.items().size()) {
            if (top.pos > 0) out += ", ";
            if (top.map) {
                if (top.pos >= top.names.items().size()) return std::nullopt;
                const Value name = *top.names.items()[top.pos];
                out += quoted(name);
                out += ": ";
            }
            v = *stack.back().items.items()[stack.back().pos];
            normalise(v);
            ++stack.back().pos;
            have = true;
        } else {
            out += top.map ? '}' : ']';
            if (top.list) open.erase(top.list);
            stack.pop_back();
        }
    }
    return Value::string(std::move(out));
}

constexpr LibraryForm kForms[] = {
    {"json", "_json_quote", 0x81b03b6c6ab0b8ffull, json_quote},
    {"json", "jsonformat", 0xa615289a551ef6d1ull, jsonformat},
};

}  // namespace

std::span<const LibraryForm> json_forms() { return kForms; }

}  // namespace drav
