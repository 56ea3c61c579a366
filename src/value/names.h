// Facts about variable names kept for the whole process.
//
// The evaluator reads a token as a variable first, so a token that looks
// like a literal ("5", "-3", a quoted string, a call) is a variable when a
// name of exactly that text is bound. Such names are rare: every name that
// does not start like a name (a letter or "_") is noted here, once, when
// it is first bound anywhere; a token whose text was never noted cannot be
// a variable and is read as the literal it looks like, without a lookup.
// Binding `~ = 0` therefore slows no other token.
//
// The set only grows. Tokens keep their answer (OddNameFact), voided by
// the count of noted names: a token asks the set again only after a new
// name was noted.
#pragma once

#include <cstdint>
#include <string_view>

namespace drav {

// Whether a token's first character is that of a name: a letter or "_".
constexpr bool starts_like_name(std::string_view token) {
    if (token.empty()) return false;
    const char c = token[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// How many names that do not start like a name were ever bound.
inline uint64_t g_odd_names_noted = 0;

// Whether the name, which does not start like a name, was ever bound.
bool odd_name_bound(std::string_view name);
void note_odd_name(std::string_view name);

// Called with every name a Scope binds.
inline void note_bound_name(std::string_view name) {
    if (!starts_like_name(name)) note_odd_name(name);
}

// Whether any Scope can hold a name of this exact text.
inline bool may_be_bound(std::string_view text) {
    return starts_like_name(text) || (g_odd_names_noted != 0 && odd_name_bound(text));
}

// A token's answer to odd_name_bound, asked again only after a new name
// was noted.
struct OddNameFact {
    uint64_t noted = 0;  // g_odd_names_noted when `bound` was found
    bool bound = false;

    bool bound_now(std::string_view text) {
        if (g_odd_names_noted == 0) return false;
        if (noted != g_odd_names_noted) {
            bound = odd_name_bound(text);
            noted = g_odd_names_noted;
        }
        return bound;
    }
};

}  // namespace drav
