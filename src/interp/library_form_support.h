// What the standard library's native forms share: reading arguments as
// the bodies read them, and checking that the module tables and helper
// functions a body relies on are still the shipped ones.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interp/interp.h"
#include "interp/native_forms.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/value.h"

namespace drav::forms {

// Reading a name that is bound nowhere: the body reads it as a number
// literal, which fails.
[[noreturn]] inline void unbound_name() { throw DravError(kInvalidArgument, "stoi"); }

// Argument i as the body reads it ("argI").
inline const Value& arg(const NativeCall& call, size_t i) {
    const Value* v = call.arg(i);
    if (!v) unbound_name();
    return *v;
}

inline bool is_number(const Value& v) { return v.type == Type::Integer || v.type == Type::Float; }

// What `size` gives for a Value bound to a name (normalised): the bytes
// of a string, the elements of a list, else 0; a signed 32-bit count.
inline int64_t size_of(const Value& v) {
    size_t n = v.type == Type::String ? v.text().size() : v.type == Type::List ? v.items().size() : 0;
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

// The bodies' arithmetic and conditions, through the operators themselves.
inline Value op(const Value& a, const char* o, const Value& b) { return apply_operator(a, b, o); }
inline Value op(const Value& a, const char* o, int64_t b) { return apply_operator(a, Value::integer(b), o); }
inline bool holds(const Value& v) { return integer_form(v) != 0; }

// A list of new Values.
inline Value list_of(std::vector<Value> elements) {
    Value out;
    out.type = Type::List;
    std::vector<ValueRef>& items = out.items_mut();
    items.reserve(elements.size());
    for (Value& e : elements) items.push_back(make_value(std::move(e)));
    return out;
}

// Before a form writes in place into `element`, a Value it reached through
// `list` rather than through a name, and that may be a text (a form that
// writes only into a Value it has just found to be a number or a list
// needs no note: every element of a byte table is a text until one is
// changed). When the element may be seen through another list or
// anything else, the write counts as a name bound to it would
// (detail::g_shared_namings), so that the byte tables' check keeps no
// answer across it: nothing but this list holds an element held once by
// a list no other Value shares.
inline void note_element_write(const Value& list, const Value& element) {
    if (list.items_shared() || element.handles() > 1) ++detail::g_shared_namings;
}

// Whether `name` is visible as a list of exactly these one-element texts,
// as a module builds its tables.
inline bool table_is(const Scope& scope, std::string_view name, std::initializer_list<std::string_view> texts) {
    const Value* t = scope.get(name);
    if (!t || t->type != Type::List || t->items().size() != texts.size()) return false;
    size_t i = 0;
    for (std::string_view text : texts) {
        const Value& e = *t->items()[i++];
        if (e.type != Type::String || e.text() != text) return false;
    }
    return true;
}

// Whether `name` is visible as the table of the 256 one-byte texts, byte k
// at position k (so `where` on it gives a byte's value).
bool byte_table(const Scope& scope, std::string_view name);
// The same as far as the bytes 0 to `upto`, which is all that `where` on
// the table tells of a byte up to `upto`: the first element equal to it.
bool byte_table_upto(const Scope& scope, std::string_view name, unsigned char upto);

// The blanks of those tables: blank, tab, line feed, carriage return.
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text without blanks at either end.
inline std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The first seven bytes of a text as one integer, as sort and the maps
// module key texts: each byte plus one, times 257 to the power of its
// place, 0 past the end (so prefixes order as their texts do).
inline int64_t seven_byte_prefix(std::string_view text) {
    int64_t p = 0;
    for (size_t i = 0; i < 7; ++i) p = p * 257 + (i < text.size() ? static_cast<unsigned char>(text[i]) + 1 : 0);
    return p;
}

// The tables of blanks the strings and checks modules build.
inline bool blanks_table(const Scope& scope, std::string_view name) {
    return table_is(scope, name, {" ", "\t", "\n", "\r"});
}

// Whether `name` is visible as a library function that is still shipped
// (the text of `module`'s function of that name, with its native form in
// force): a body calling it would run exactly that text.
bool shipped_function(const Scope& scope, std::string_view module, std::string_view name);

// What the checks keep under a name (library_forms.cpp).
struct KnownFunction;
struct KnownTable;

// The checks of shipped_function and byte_table_upto for a form that
// makes them on every call with the same literals: a static of the form,
// which finds what is kept under the name once.
class ShippedHelper {
public:
    ShippedHelper(std::string_view module, std::string_view name);
    bool visible_in(const Scope& scope) const;

private:
    std::string_view module_;
    std::string_view name_;
    KnownFunction* kept_;
};

class ByteTableHelper {
public:
    explicit ByteTableHelper(std::string_view name);
    bool visible_upto(const Scope& scope, unsigned char upto) const;

private:
    std::string_view name_;
    KnownTable* kept_;
};

// The native forms of the maps module's mapnew and mapset (for the forms
// that call them while they are the shipped ones); for mapset `checked`
// when the caller has found _maps_chars whole and _maps_hash and
// _maps_find shipped since the last script code ran.
Value map_new();
std::optional<Value> map_set(const NativeCall& call, bool checked);

// Whether a function Value is that shipped function.
bool is_shipped(const Value& f, std::string_view module, std::string_view name);

}  // namespace drav::forms
