// Native forms of stdlib/json.DRAV: _json_quote, a text in double quotes
// with JSON's escapes by the module's tables; jsonformat and jsonparse,
// whose walks are native while the functions they call (mapkeys,
// mapvalues, _json_quote, mapnew, mapset) are called as their bodies call
// them, so the maps they read and make are the module's own.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interp/compiled.h"
#include "interp/interp.h"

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

// Whether the body takes the list for a map: three elements, the first
// the string "map".
bool looks_like_map(const Value& v) {
    if (v.type != Type::List || v.items().size() != 3) return false;
    const Value& first = *v.items()[0];
    return first.type == Type::String && first.text() == "map";
}

std::optional<Value> jsonformat(const NativeCall& call) {
    Scope scope = call.scope;
    static const std::shared_ptr<const CompiledCall> values_call =
        compile_call("$mapvalues$(_v)$L(_maps_chars _maps_entries _maps_sort _maps_before)");
    static const std::shared_ptr<const CompiledCall> keys_call =
        compile_call("$mapkeys$(_v)$L(_maps_chars _maps_entries _maps_sort _maps_before)");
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

// The body's way of ending with a message: asking the integer 0 for a
// member of that name.
[[noreturn]] void fail(const std::string& message) {
    apply_operator(Value::integer(0), Value::string(message), "->");
    throw DravError(kScriptError, message);  // not reached: 0 has no members
}

bool parse_tables(const Scope& scope) {
    return escape_tables(scope) && forms::blanks_table(scope, "_json_blanks") &&
           forms::table_is(scope, "_json_hex", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d",
                                                "e", "f", "A", "B", "C", "D", "E", "F"}) &&
           forms::table_is(scope, "_json_letters",
                           {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
                            "s", "t", "u", "v", "w", "x", "y", "z", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                            "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"});
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void append_utf8(std::string& s, int64_t cp) {
    if (cp < 128) {
        s += static_cast<char>(cp);
    } else if (cp < 2048) {
        s += static_cast<char>(192 + cp / 64);
        s += static_cast<char>(128 + cp % 64);
    } else if (cp < 65536) {
        s += static_cast<char>(224 + cp / 4096);
        s += static_cast<char>(128 + cp / 64 % 64);
        s += static_cast<char>(128 + cp % 64);
    } else {
        s += static_cast<char>(240 + cp / 262144);
        s += static_cast<char>(128 + cp / 4096 % 64);
        s += static_cast<char>(128 + cp / 64 % 64);
        s += static_cast<char>(128 + cp % 64);
    }
}

std::optional<Value> jsonparse(const NativeCall& call) {
    const std::string t = text_form(forms::arg(call, 0));
    if (!parse_tables(call.scope)) return std::nullopt;
    const size_t n = t.size();
    auto at_text = [&](size_t i) { return i < n ? t[i] : '\0'; };
    auto skip_blanks = [&](size_t& i) {
        while (i < n && forms::is_blank(t[i])) ++i;
    };
    Scope scope = call.scope;
    static const std::shared_ptr<const CompiledCall> new_map = compile_call("$mapnew$L()");
    static const std::shared_ptr<const CompiledCall> set_map =
        compile_call("$mapset$(_x _y _v)$L(_maps_chars _maps_hash _maps_find)");
    struct Level {
        ValueRef container;
        bool map;
        std::string key;
    };
    std::vector<Level> stack;
    // What mapset sees by that variable list. With mapnew and mapset the
    // shipped ones no script code can run while the maps are made, so the
    // byte table and the helpers found as shipped now stay so; their forms
    // are then called directly.
    Scope maps_scope;
    bool mapset_shipped = forms::shipped_function(call.scope, "maps", "mapset") &&
                          forms::shipped_function(call.scope, "maps", "mapnew");
    for (const char* name : {"_maps_chars", "_maps_hash", "_maps_find"}) {
        const ValueRef* seen = call.scope.find(name);
        if (seen) maps_scope.bind(name, *seen);
        mapset_shipped = mapset_shipped && seen;
    }
    mapset_shipped = mapset_shipped && forms::byte_table(maps_scope, "_maps_chars") &&
                     forms::shipped_function(maps_scope, "maps", "_maps_hash") &&
                     forms::shipped_function(maps_scope, "maps", "_maps_find");
    std::unordered_map<std::string, Value> keys_seen;
    Value v;
    size_t i = 0;
    int mode = 0;  // 0 a value, 1 a key, 2 after a value
    // The end of the text reads as the empty text, which no test matches.
    while (true) {
        skip_blanks(i);
        const bool end = i >= n;
        const char e = at_text(i);
        if (mode == 1 && (end || e != '"')) fail("jsonparse: expected a key in double quotes at position " + std::to_string(i));
        if (mode == 2) {
            if (stack.empty()) {
                if (!end) fail("jsonparse: unexpected text after the value at position " + std::to_string(i));
                normalise(v);
                return v;
            }
            Level& top = stack.back();
            normalise(v);
            if (!top.map) {
                top.container->items_mut().push_back(make_value(v));
            } else {
                // `$mapset$(_x _y _v)$L(_maps_chars _maps_hash _maps_find)`:
                // natively while mapset is the shipped one, in the scope of
                // that variable list.
                // Objects of a text mostly share their keys: one text each.
                auto seen = keys_seen.find(top.key);
                if (seen == keys_seen.end()) seen = keys_seen.emplace(top.key, Value::string(top.key)).first;
                Value& key = seen->second;
                Value* args[] = {top.container.get(), &key, &v};
                std::optional<Value> done;
                if (mapset_shipped) done = forms::map_set(NativeCall{maps_scope, args, 3}, true);
                if (!done) {
                    scope.bind("_x", top.container);
                    scope.bind("_y", make_value(key));
                    scope.bind("_v", make_value(v));
                    call_compiled(*set_map, scope);
                }
            }
            if (!end && e == ',') {
                ++i;
                mode = top.map ? 1 : 0;
            } else if (!end && ((!top.map && e == ']') || (top.map && e == '}'))) {
                ++i;
                v = *top.container;
                stack.pop_back();
                mode = 2;
            } else {
                fail(std::string("jsonparse: expected a comma or ") + (top.map ? "}" : "]") + " at position " +
                     std::to_string(i));
            }
            continue;
        }
        const size_t at = i;
        const bool is_key = mode == 1;
        mode = 2;
        bool neg = false;
        if (!end && (e == '{' || e == '[')) {
            ++i;
            const bool map = e == '{';
            Value container;
            if (map) {
                container = mapset_shipped ? forms::map_new() : call_compiled(*new_map, scope);
            } else {
                container.type = Type::List;
            }
            stack.push_back({make_value(container), map, std::string()});
            mode = map ? 1 : 0;
            skip_blanks(i);
            if (i < n && ((map && t[i] == '}') || (!map && t[i] == ']'))) {
                ++i;
                v = *stack.back().container;
                stack.pop_back();
                mode = 2;
            }
        } else if (!end && e == '"') {
            ++i;
            std::string s;
            while (true) {
                if (i >= n) fail("jsonparse: the string that opens at position " + std::to_string(at) + " is not closed");
                const char x = t[i++];
                if (x == '"') break;
                if (x == '\\') {
                    const bool has = i < n;
                    const char ec = at_text(i);
                    ++i;
                    const char* from = "\"\\/bfnrt";
                    const char* to = "\"\\/\b\f\n\r\t";
                    const char* hit = has && ec != '\0' ? std::strchr(from, ec) : nullptr;
                    if (hit) {
                        s += to[hit - from];
                    } else if (!has || ec != 'u') {
                        fail("jsonparse: unknown escape at position " + std::to_string(i - 2));
                    } else {
                        auto four = [&](size_t from_at) {
                            int64_t value = 0;
                            for (size_t k = 0; k < 4; ++k) {
                                const int h = from_at + k < n ? hex_digit(t[from_at + k]) : -1;
                                if (h == -1) {
                                    fail("jsonparse: expected four hexadecimal digits at position " +
                                         std::to_string(from_at + k));
                                }
                                value = value * 16 + h;
                            }
                            return value;
                        };
                        int64_t cp = four(i);
                        i += 4;
                        if (cp >= 55296 && cp <= 56319 && i + 6 <= n && t[i] == '\\' && t[i + 1] == 'u') {
                            const int64_t lo = four(i + 2);
                            if (lo >= 56320 && lo <= 57343) {
                                cp = 65536 + (cp - 55296) * 1024 + (lo - 56320);
                                i += 6;
                            }
                        }
                        append_utf8(s, cp);
                    }
                    continue;
                }
                if (static_cast<unsigned char>(x) < 32) {
                    fail("jsonparse: a control character in a string at position " + std::to_string(i - 1));
                }
                s += x;
            }
            if (is_key) {
                stack.back().key = s;
                skip_blanks(i);
                if (i >= n || t[i] != ':') fail("jsonparse: expected : at position " + std::to_string(i));
                ++i;
                mode = 0;
            } else {
                v = Value::string(std::move(s));
            }
        } else {
            char c = e;
            bool has = !end;
            if (has && c == '-') {
                neg = true;
                ++i;
                has = i < n;
                c = at_text(i);
                if (!has || (c != 'I' && !is_digit(c))) fail("jsonparse: expected a digit at position " + std::to_string(i));
            }
            if (has && is_digit(c)) {
                const int64_t limit = -922337203685477580;
                std::string num = neg ? "-" : "";
                int64_t value = 0;
                bool is_int = true;
                bool ok = true;
                bool nonzero = false;
                int64_t digits = 0;
                int last = 0;
                for (; i < n && is_digit(t[i]); ++i) {
                    const int p = t[i] - '0';
                    if (digits == 1 && last == 0) fail("jsonparse: a number starts with 0 at position " + std::to_string(at));
                    num += t[i];
                    if (ok && (value < limit || (value == limit && p > 8))) ok = false;
                    if (ok) value = value * 10 - p;
                    if (p > 0) nonzero = true;
                    last = p;
                    ++digits;
                }
                int64_t exponent = 0;
                if (i < n && t[i] == '.') {
                    is_int = false;
                    num += '.';
                    ++i;
                    const size_t from = i;
                    for (; i < n && is_digit(t[i]); ++i) {
                        num += t[i];
                        if (t[i] != '0') nonzero = true;
                    }
                    if (i == from) fail("jsonparse: expected a digit at position " + std::to_string(i));
                }
                if (i < n && (t[i] == 'e' || t[i] == 'E')) {
                    is_int = false;
                    num += 'e';
                    ++i;
                    bool eneg = false;
                    if (i < n && (t[i] == '+' || t[i] == '-')) {
                        eneg = t[i] == '-';
                        num += t[i];
                        ++i;
                    }
                    const size_t from = i;
                    for (; i < n && is_digit(t[i]); ++i) {
                        num += t[i];
                        if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
                    }
                    if (i == from) fail("jsonparse: expected a digit at position " + std::to_string(i));
                    if (eneg) exponent = -exponent;
                }
                if (is_int && ok && !neg) {
                    if (value == INT64_MIN) ok = false;
                    value = static_cast<int64_t>(0 - static_cast<uint64_t>(value));
                }
                if (!is_int || !ok) {
                    Value f = Value::floating(0.0L);
                    if (nonzero && exponent > 4900) f = convert_value(Value::string("inf"), Type::Float);
                    ok = nonzero && exponent >= -4900 && exponent <= 4900;
                    if (ok) f = convert_value(Value::string(num), Type::Float);
                    if (neg && !ok) f = convert_value(Value::string("-" + text_form(f)), Type::Float);
                    v = f;
                } else {
                    v = Value::integer(value);
                }
                has = false;
            }
            if (has && is_letter(c)) {
                std::string w = neg ? "-" : "";
                for (; i < n && is_letter(t[i]); ++i) w += t[i];
                if (w == "true") v = Value::integer(1);
                else if (w == "false") v = Value::integer(0);
                else if (w == "null") v = Value();
                else if (w == "NaN") v = convert_value(Value::string("nan"), Type::Float);
                else if (w == "Infinity") v = convert_value(Value::string("inf"), Type::Float);
                else if (w == "-Infinity") v = convert_value(Value::string("-inf"), Type::Float);
                else fail("jsonparse: unknown word " + w + " at position " + std::to_string(at));
            }
        }
        if (i == at) fail("jsonparse: expected a value at position " + std::to_string(i));
    }
}

constexpr LibraryForm kForms[] = {
    {"json", "_json_quote", 0x81b03b6c6ab0b8ffull, json_quote},
    {"json", "jsonformat", 0x5ae5810ec9d006b1ull, jsonformat},
    {"json", "jsonparse", 0xc9dc095f0ce20cbdull, jsonparse},
};

}  // namespace

std::span<const LibraryForm> json_forms() { return kForms; }

}  // namespace drav
