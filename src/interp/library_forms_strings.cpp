// Native forms of stdlib/strings.DRAV.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

using forms::arg;
using forms::size_of;

std::optional<Value> text(std::string s) { return Value::string(std::move(s)); }

// `$str$(argI)`.
std::string str_arg(const NativeCall& call, size_t i) { return text_form(arg(call, i)); }
// `$int$(argI)`.
int64_t int_arg(const NativeCall& call, size_t i) { return integer_form(arg(call, i)); }

// The positions of the occurrences of `p` (not empty) in `s`, from the
// left without overlapping; only the first when `all` is false.
std::vector<size_t> occurrences(const std::string& s, const std::string& p, bool all) {
    std::vector<size_t> at;
    // The search resumes after the whole match, so "aa" in "aaaa" is found at 0 and 2. An empty p
    // would not move i forward and the loop would not end, so callers deal with that case first.
    for (size_t i = s.find(p); i != std::string::npos; i = s.find(p, i + p.size())) {
        at.push_back(i);
        if (!all) break;
    }
    return at;
}

// The forms that search directly skip the nested call to _strings_search. They ask here whether
// the module still has the shipped one, and leave the call to the body if not.
bool search_shipped(const NativeCall& call) { return forms::shipped_function(call.scope, "strings", "_strings_search"); }

std::optional<Value> strings_search(const NativeCall& call) {
    const Value* s = call.arg(0);
    const Value* p = call.arg(1);
    const Value* all = call.arg(2);
    // Nothing is converted here: a missing argument or one of another type leaves the call to the
    // body, as does the empty pattern that occurrences cannot take.
    if (!s || !p || !all || s->type != Type::String || p->type != Type::String || all->type != Type::Integer) {
        return std::nullopt;
    }
    if (p->text().empty()) return std::nullopt;
    std::vector<Value> at;
    for (size_t i : occurrences(s->text(), p->text(), all->int_value() != 0)) {
        at.push_back(Value::integer(static_cast<int64_t>(i)));
    }
    return forms::list_of(std::move(at));
}

std::optional<Value> substr(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    const int64_t n = static_cast<int64_t>(s.size());
    int64_t b = int_arg(call, 1);
    // A negative start counts from the end, and the result is then held within the string: for
    // "abcdef" with -3 and 2, b is 3 and e is 5, giving "de".
    if (b < 0) b += n;
    b = std::clamp<int64_t>(b, 0, n);
    const int64_t e = std::min(b + int_arg(call, 2), n);
    // A zero or negative length puts e at or before b and gives the empty string, as does a start
    // at the end.
    return text(e > b ? s.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)) : std::string());
}

std::optional<Value> find(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    const std::string p = str_arg(call, 1);
    // Answered before the check for _strings_search, because an empty pattern needs no search.
    if (p.empty()) return Value::integer(0);
    if (!search_shipped(call)) return std::nullopt;
    const size_t at = s.find(p);
    return Value::integer(at == std::string::npos ? -1 : static_cast<int64_t>(at));
}

// The pieces of `s` between the occurrences of `p`; its characters when
// `p` is empty.
std::vector<Value> pieces(const std::string& s, const std::string& p) {
    std::vector<Value> out;
    if (p.empty()) {
        for (char c : s) out.push_back(Value::string(std::string(1, c)));
        // An empty string still yields one empty piece, so the list has at least one element with
        // or without a separator.
        if (s.empty()) out.push_back(Value::string(std::string()));
        return out;
    }
    size_t from = 0;
    // Matches split the text into one more piece than there are matches, and neighbouring ones
    // leave an empty piece: "a,,b" by "," gives "a", "" and "b". A separator at the end leaves an
    // empty last piece.
    for (size_t at : occurrences(s, p, true)) {
        out.push_back(Value::string(s.substr(from, at - from)));
        from = at + p.size();
    }
    out.push_back(Value::string(s.substr(from)));
    return out;
}

std::optional<Value> split(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    const std::string p = str_arg(call, 1);
    // The check applies only when there is a pattern to look for; splitting into characters does
    // no search.
    if (!p.empty() && !search_shipped(call)) return std::nullopt;
    return forms::list_of(pieces(s, p));
}

// Joins the elements of a list by their text, or the characters of a string, so "abc" with "-"
// becomes "a-b-c". The separator is put before all items but the first, and any other type is left
// to the body.
std::optional<Value> join(const NativeCall& call) {
    const std::string sep = str_arg(call, 1);
    const Value& l = arg(call, 0);
    std::string out;
    if (l.type == Type::List) {
        bool first = true;
        for (const ValueRef& e : l.items()) {
            if (!first) out += sep;
            first = false;
            out += text_form(*e);
        }
    } else if (l.type == Type::String) {
        for (size_t i = 0; i < l.text().size(); ++i) {
            if (i > 0) out += sep;
            out += l.text()[i];
        }
    } else {
        return std::nullopt;
    }
    return text(std::move(out));
}

std::optional<Value> replace(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    const std::string p = str_arg(call, 1);
    const std::string with = str_arg(call, 2);
    std::string out;
    // An empty pattern matches before each character and at the end, so "ab" with "-" becomes
    // "-a-b-".
    if (p.empty()) {
        out = with;
        for (char c : s) {
            out += c;
            out += with;
        }
        return text(std::move(out));
    }
    if (!search_shipped(call)) return std::nullopt;
    size_t from = 0;
    // The positions refer to s, so inserted text is not searched again: replacing "aa" by "a" in
    // "aaa" gives "aa". The tail after the last match is appended below, which is the whole of s
    // when nothing matched.
    for (size_t at : occurrences(s, p, true)) {
        out.append(s, from, at - from);
        out += with;
        from = at + p.size();
    }
    out.append(s, from, std::string::npos);
    return text(std::move(out));
}

std::optional<Value> trim(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    // The table is checked only when there are characters to test against it; an empty string
    // needs none.
    if (!s.empty() && !forms::blanks_table(call.scope, "_strings_blanks")) return std::nullopt;
    return text(std::string(forms::without_blanks(s)));
}

// change_case computes letters by their distance from 'a' or 'A' instead of looking them up, which
// is right only if both tables hold the 26 letters in this order.
bool letter_tables(const Scope& scope) {
    return forms::table_is(scope, "_strings_lower",
                           {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
                            "s", "t", "u", "v", "w", "x", "y", "z"}) &&
           forms::table_is(scope, "_strings_upper",
                           {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                            "S", "T", "U", "V", "W", "X", "Y", "Z"});
}

std::optional<Value> change_case(const NativeCall& call, char from, char to) {
    std::string s = str_arg(call, 0);
    if (!s.empty() && !letter_tables(call.scope)) return std::nullopt;
    for (char& c : s) {
        // Moves a letter by its offset within the alphabet: 'h' is 7 past 'a' and becomes the
        // letter 7 past 'A'. Bytes outside the 26 letters stay as they are, including those beyond
        // ASCII.
        if (c >= from && c < from + 26) c = static_cast<char>(c - from + to);
    }
    return text(std::move(s));
}

std::optional<Value> upper(const NativeCall& call) { return change_case(call, 'a', 'A'); }
std::optional<Value> lower(const NativeCall& call) { return change_case(call, 'A', 'a'); }

std::optional<Value> startswith(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    const std::string p = str_arg(call, 1);
    // The comparison becomes the integer 1 or 0. An empty prefix gives 1, and endswith treats an
    // empty suffix likewise.
    return Value::integer(p.size() <= s.size() && s.compare(0, p.size(), p) == 0);
}

std::optional<Value> endswith(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    const std::string p = str_arg(call, 1);
    // The size test must come first: with a suffix longer than s the unsigned subtraction would
    // wrap to a huge position.
    return Value::integer(p.size() <= s.size() && s.compare(s.size() - p.size(), p.size(), p) == 0);
}

std::optional<Value> repeat(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    const int64_t k = int_arg(call, 1);
    std::string out;
    // Skipped for a count of zero or less, since a negative one cast to size_t would ask for an
    // enormous buffer. The loop then does not run, and the result is empty.
    if (k > 0) out.reserve(s.size() * static_cast<size_t>(k));
    for (int64_t i = 0; i < k; ++i) out += s;
    return text(std::move(out));
}

std::optional<Value> ord(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    if (s.empty()) return Value::integer(-1);
    if (!forms::byte_table(call.scope, "_strings_chars")) return std::nullopt;
    // The cast keeps bytes from 128 up positive where char is signed. Only the first byte counts,
    // and an empty string has already returned -1.
    return Value::integer(static_cast<unsigned char>(s[0]));
}

std::optional<Value> padleft(const NativeCall& call) {
    const std::string s = str_arg(call, 0);
    // k is the number of spaces missing. Text already as wide as asked, or wider, is returned
    // uncut; padright works the same way on the other side.
    const int64_t k = int_arg(call, 1) - size_of(Value::string(s));
    return text(std::string(k > 0 ? static_cast<size_t>(k) : 0, ' ') + s);
}

std::optional<Value> padright(const NativeCall& call) {
    std::string s = str_arg(call, 0);
    const int64_t k = int_arg(call, 1) - size_of(Value::string(s));
    if (k > 0) s.append(static_cast<size_t>(k), ' ');
    return text(std::move(s));
}

std::optional<Value> order(const NativeCall& call) {
    const std::string a = str_arg(call, 0);
    const std::string b = str_arg(call, 1);
    // Equal strings need no table, so this is answered before the check. Otherwise the result is
    // -1 or 1, and a string sorts before any longer one it begins.
    if (a == b) return Value::integer(0);
    if (!forms::byte_table(call.scope, "_strings_chars")) return std::nullopt;
    const int c = a.compare(b) < 0 ? -1 : 1;
    // std::string compares bytes as unsigned char, as the body does.
    return Value::integer(c);
}

std::optional<Value> hex(const NativeCall& call) {
    Value n = arg(call, 0);
    if (n.type != Type::Integer) n = convert_value(n, Type::Integer);
    // The body takes the floored remainder by 16 and divides exactly:
    // the low four bits and a shift that keeps the sign.
    int64_t v = n.int_value();
    std::string out;
    // Digits are produced from the lowest up and put in front. The k == 0 case writes "0" for
    // zero, and the limit of 16 ends the loop for negative numbers, whose shift settles at -1: -1
    // gives sixteen times "f".
    for (int k = 0; k < 16 && (v != 0 || k == 0); ++k) {
        out.insert(out.begin(), "0123456789abcdef"[v & 15]);
        v >>= 4;
    }
    return text(std::move(out));
}

std::optional<Value> format(const NativeCall& call) {
    const std::string t = str_arg(call, 0);
    const Value& values = arg(call, 1);
    // A size below zero counts as no values, so the loop below does not touch the items or text of
    // such a Value.
    const size_t m = static_cast<size_t>(std::max<int64_t>(0, size_of(values)));
    std::string out;
    size_t j = 0;
    for (size_t i = 0; i < t.size();) {
        // A pair of braces is filled only while values remain; later pairs are copied as they
        // stand, so "{}-{}" with the one value 5 gives "5-{}". Inserted text is not scanned, as i
        // moves through the template alone.
        if (t[i] == '{' && j < m && i + 1 < t.size() && t[i + 1] == '}') {
            out += values.type == Type::List ? text_form(*values.items()[j]) : std::string(1, values.text()[j]);
            ++j;
            i += 2;
        } else {
            out += t[i++];
        }
    }
    return text(std::move(out));
}

// fixed: the body writes the exact binary value in decimal and rounds it
// to the nearest, halves to even, as printf does.
std::optional<Value> fixed(const NativeCall& call) {
    int64_t d = std::max<int64_t>(0, int_arg(call, 1));
    const Value& a = arg(call, 0);
    // Integers do not pass through a float, so all their digits are kept, and the decimals are
    // simply zeros: 7 with 2 gives "7.00".
    if (a.type == Type::Integer) {
        std::string out = text_form(a);
        if (d > 0) out += "." + std::string(static_cast<size_t>(d), '0');
        return text(std::move(out));
    }
    const long double x = convert_value(a, Type::Float).float_value();
    const std::string t = format_float(x);
    // A NaN differs from itself and a nonzero value equal to its double is infinite; neither has
    // decimals, so the text of format_float is returned.
    if (x != x || (x != 0 && x == x * 2)) return text(t);
    // Many decimals take the body long; it is left to run them.
    if (d > 5000) return std::nullopt;
    // The sign is taken from the text and the digits from the magnitude, so a negative number that
    // rounds to zero keeps its minus: -0.001 with 2 decimals gives "-0.00".
    const bool negative = !t.empty() && t[0] == '-';
    const long double magnitude = negative ? -x : x;
    // At most 4933 digits before the point, the point and 5000 after it.
    std::array<char, 10000> digits;
    const int size = std::snprintf(digits.data(), digits.size(), "%.*Lf", static_cast<int>(d), magnitude);
    // snprintf returns the length the full text needs, so a value at or above the buffer size
    // means the text was cut; that and an error are left to the body.
    if (size < 0 || static_cast<size_t>(size) >= digits.size()) return std::nullopt;
    return text((negative ? "-" : "") + std::string(digits.data(), static_cast<size_t>(size)));
}

constexpr LibraryForm kForms[] = {
    {"strings", "_strings_search", 0x9fb5c3750b867729ull, strings_search},
    {"strings", "substr", 0x00ed6c0f5bae65feull, substr},
    {"strings", "find", 0xe7ce1bb25085b52eull, find},
    {"strings", "split", 0xd44b48e1ebeb1884ull, split},
    {"strings", "join", 0x7f8929474f1240c9ull, join},
    {"strings", "replace", 0x999718caf9309577ull, replace},
    {"strings", "trim", 0xfe0ae179c37c0ab7ull, trim},
    {"strings", "upper", 0xb618995070f2423cull, upper},
    {"strings", "lower", 0x82fc6722f9b9e0f0ull, lower},
    {"strings", "startswith", 0x0c85bdd2bee0f960ull, startswith},
    {"strings", "endswith", 0xa1bb910abd32b917ull, endswith},
    {"strings", "repeat", 0x2f24a0fbeb65f02cull, repeat},
    {"strings", "ord", 0x8797f1942835db79ull, ord},
    {"strings", "padleft", 0x66bcf37c0ca52fbaull, padleft},
    {"strings", "padright", 0xef791dc6ca2d4b2eull, padright},
    {"strings", "order", 0x68126e9cfd92b62cull, order},
    {"strings", "fixed", 0x6a6e9ff32c41a010ull, fixed},
    {"strings", "hex", 0x12f0ae58c602e3b5ull, hex},
    {"strings", "format", 0x1944f463a94fbd6aull, format},
};

}  // namespace

std::span<const LibraryForm> strings_forms() { return kForms; }

}  // namespace drav
