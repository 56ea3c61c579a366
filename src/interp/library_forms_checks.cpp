// Native forms of stdlib/checks.DRAV.
#include <string>

#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

using forms::arg;

// _checks_int's reading of a text: whether it is an integer of 64 bits,
// and the number read (as far as it got when it is not).
struct Reading {
    // 1 or 0 rather than a bool, since the forms below hand it to scripts unchanged as an integer.
    int64_t ok;
    int64_t value;
};

// Gives nullopt to decline when a module table the body would consult is no longer the shipped
// one. Each table is checked only once it is needed: an empty text needs neither, and a text of
// blanks or a bare sign fails before the digits matter.
std::optional<Reading> read_int(const Scope& scope, const std::string& text) {
    if (!text.empty() && !forms::blanks_table(scope, "_checks_blanks")) return std::nullopt;
    const std::string_view s = forms::without_blanks(text);
    size_t b = 0;
    const size_t e = s.size();
    bool negative = false;
    if (b < e && (s[b] == '-' || s[b] == '+')) {
        negative = s[b] == '-';
        ++b;
    }
    bool ok = b < e;
    if (ok && !forms::table_is(scope, "_checks_digits", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})) {
        return std::nullopt;
    }
    // Read as a negative number, so that the most negative one fits.
    const int64_t limit = -922337203685477580;
    int64_t v = 0;
    for (; ok && b < e; ++b) {
        const int d = s[b] >= '0' && s[b] <= '9' ? s[b] - '0' : -1;
        // Clearing ok here makes the next two lines skip, so the -1 never enters v. The value
        // stays in its negative form: "12a" gives 0 and -12.
        if (d == -1) ok = false;
        if (ok && (v < limit || (v == limit && d > 8))) ok = false;
        if (ok) v = v * 10 - d;
    }
    if (ok && !negative) {
        // The positive counterpart of the most negative integer does not exist, so
        // "9223372036854775808" fails here although the loop accepted it. The negation goes
        // through unsigned arithmetic because negating that value as signed would overflow.
        if (v == INT64_MIN) ok = false;
        v = static_cast<int64_t>(0 - static_cast<uint64_t>(v));
    }
    return Reading{ok ? 1 : 0, v};
}

bool checks_int_shipped(const NativeCall& call) { return forms::shipped_function(call.scope, "checks", "_checks_int"); }

std::optional<Value> checks_int(const NativeCall& call) {
    std::optional<Reading> r = read_int(call.scope, text_form(arg(call, 0)));
    if (!r) return std::nullopt;
    return forms::list_of({Value::integer(r->ok), Value::integer(r->value)});
}

std::optional<Value> isint(const NativeCall& call) {
    // The body relies on _checks_int, so a script's own version of it must be honoured by running
    // the body.
    if (!checks_int_shipped(call)) return std::nullopt;
    std::optional<Reading> r = read_int(call.scope, text_form(arg(call, 0)));
    if (!r) return std::nullopt;
    return Value::integer(r->ok);
}

std::optional<Value> toint(const NativeCall& call) {
    // The fallback is read before anything else, so leaving it out raises the unbound name error
    // even when the first argument is already an integer.
    Value v = arg(call, 1);
    normalise(v);
    const Value& x = arg(call, 0);
    // An integer needs no reading, so this path comes before the check of the helper.
    if (x.type == Type::Integer) {
        Value r = x;
        normalise(r);
        return r;
    }
    if (!checks_int_shipped(call)) return std::nullopt;
    std::optional<Reading> r = read_int(call.scope, text_form(x));
    if (!r) return std::nullopt;
    if (r->ok) return Value::integer(r->value);
    return v;
}

int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

std::optional<Value> isnumber(const NativeCall& call) {
    const std::string text = text_form(arg(call, 0));
    if (!text.empty() && (!forms::blanks_table(call.scope, "_checks_blanks") ||
                          !forms::table_is(call.scope, "_checks_digits",
                                           {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}))) {
        return std::nullopt;
    }
    const std::string_view s = forms::without_blanks(text);
    size_t b = 0;
    const size_t e = s.size();
    if (b < e && (s[b] == '-' || s[b] == '+')) ++b;
    // Digits before and after the point, whether one was not 0, and the
    // decimal magnitude of the first that was not.
    int64_t whole = 0;
    int64_t fraction = 0;
    bool nonzero = false;
    int64_t magnitude = -1;
    for (; b < e && digit(s[b]) != -1; ++b, ++whole) {
        if (nonzero || digit(s[b]) != 0) {
            nonzero = true;
            // Counts up from -1 starting at the first nonzero digit, so "0012.5" gets magnitude 1,
            // as in 1.25e1. When only the fraction has a nonzero digit, its place counts instead:
            // "0.05" gets -2.
            ++magnitude;
        }
    }
    if (b < e && s[b] == '.') {
        for (++b; b < e && digit(s[b]) != -1; ++b) {
            ++fraction;
            if (!nonzero && digit(s[b]) != 0) {
                nonzero = true;
                magnitude = -fraction;
            }
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    bool ok = whole + fraction > 0;
    int64_t exponent = 0;
    if (ok && b < e && (s[b] == 'e' || s[b] == 'E')) {
        ++b;
        bool negative = false;
        if (b < e && (s[b] == '-' || s[b] == '+')) {
            negative = s[b] == '-';
            ++b;
        }
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" fail.
        ok = b < e;
        while (ok && b < e) {
            const int d = digit(s[b]);
            ok = d != -1;
            // Stops growing once it has six digits, so a long exponent cannot overflow.
            if (exponent < 100000) exponent = exponent * 10 + d;
            ++b;
        }
        if (negative) exponent = -exponent;
    }
    if (b < e) ok = false;
    // Zero has no magnitude to test, so "0e99999" is a number. Otherwise "1e4931" passes and
    // "10e4931", with magnitude 4932, does not.
    if (ok && nonzero) {
        magnitude += exponent;
        if (magnitude > 4931 || magnitude < -4931) ok = false;
    }
    return Value::integer(ok ? 1 : 0);
}

constexpr LibraryForm kForms[] = {
    {"checks", "_checks_int", 0x98abb2810fb0062cull, checks_int},
    {"checks", "isint", 0x79def041dba825d1ull, isint},
    {"checks", "toint", 0xc28694a2026006d9ull, toint},
    {"checks", "isnumber", 0xfebd241e1b2b9556ull, isnumber},
};

}  // namespace

std::span<const LibraryForm> checks_forms() { return kForms; }

}  // namespace drav
