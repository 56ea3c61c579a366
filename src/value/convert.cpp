/*
 * Turns script values into text, integers, floats or empty bytes in two ways: by rewriting a value
 * and its type tag, or by computing a form from a const value. The as_ functions other than
 * as_list take the first way and store the result back into their argument; the _form functions
 * take the second. Both ways share the same readers and formatters, so they agree on the result.
 * Reading a number from text that does not start with one throws a DravError.
 */
#include "value/convert.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "value/error.h"
#include "value/nesting.h"

namespace drav {

namespace {

// Lists can be made to contain themselves (an element assigned its own
// list); their text forms would never end, so nesting is bounded.
void check_nesting(int depth) {
    // The outermost list is depth 0, and a list at exactly max_nesting() still passes.
    if (depth > max_nesting()) {
        script_error("list nests too deeply to convert to text (does it contain itself?)");
    }
}

// "[1, "a", [3]]": strings quoted, nested lists in this same form.
void append_bracketed(std::string& out, const std::vector<ValueRef>& items, int depth);

// Nested lists go straight to append_bracketed with the depth carried on; through text_form the
// count would restart at 0 and a list holding itself would never reach the limit.
void append_element_text(std::string& out, const Value& e, int depth) {
    if (e.type == Type::List) {
        append_bracketed(out, e.items(), depth + 1);
    } else {
        out += text_form(e);
    }
}

void append_bracketed(std::string& out, const std::vector<ValueRef>& items, int depth) {
    check_nesting(depth);
    out += '[';
    for (const ValueRef& item : items) {
        if (item->type == Type::String) {
            out += '"';
            out += item->text();
            out += '"';
        } else {
            append_element_text(out, *item, depth);
        }
        out += ", ";
    }
    // Cuts the last separator, turning `[1, 2, ` into `[1, 2`. An empty list added none, so the
    // cut would take its opening bracket.
    if (!items.empty()) out.resize(out.size() - 2);
    out += ']';
}

// "[1 ,a ,[3]]": the "func" form of a list; elements unquoted, nested lists
// in the bracketed form.
std::string spaced_comma_form(const std::vector<ValueRef>& items) {
    std::string out = "[";
    for (const ValueRef& item : items) {
        append_element_text(out, *item, 0);
        out += " ,";
    }
    if (!items.empty()) out.resize(out.size() - 2);
    out += ']';
    return out;
}

int64_t float_to_int32(long double f) {
    // NaN has to be caught by itself, because both range comparisons below are false for it.
    if (std::isnan(f)) return INT32_MIN;
    long double t = std::trunc(f);
    // The range is tested after truncation, so 2147483647.9 still gives 2147483647, while
    // 2147483648.0 gives INT32_MIN.
    if (t < -2147483648.0L || t > 2147483647.0L) return INT32_MIN;
    return static_cast<int64_t>(t);
}

std::string integer_text(int64_t v) { return std::to_string(v); }

// Func text is kept and only the tag changes; a type with no case here, such as Bytes, becomes
// empty text.
Value to_string_value(Value v) {
    switch (v.type) {
        case Type::Func: break;
        case Type::Integer: v.set_text(integer_text(v.int_value())); break;
        case Type::Float: v.set_text(format_float(v.float_value())); break;
        case Type::List: {
            std::string out;
            append_bracketed(out, v.items(), 0);
            v.set_text(std::move(out));
            break;
        }
        default: v.set_text(std::string()); break;
    }
    v.type = Type::String;
    return v;
}

// Differs from to_string_value for floats, which get six fixed decimals (2.5 becomes `2.500000`),
// and for lists, which get the spaced form. The result is tagged String here too.
Value to_func_value(Value v) {
    switch (v.type) {
        case Type::String: break;
        case Type::Integer: v.set_text(integer_text(v.int_value())); break;
        case Type::Float: v.set_text(format_float_fixed(v.float_value())); break;
        case Type::List: v.set_text(spaced_comma_form(v.items())); break;
        default: v.set_text(std::string()); break;
    }
    v.type = Type::String;
    return v;
}

}  // namespace

// Numbers come from String text or from the other number type; Func, List and the remaining types
// give 0. Converting another type to Bytes carries nothing over and leaves them empty.
Value convert_value(Value v, Type target) {
    if (v.type == target) return v;
    switch (target) {
        case Type::String: return to_string_value(std::move(v));
        case Type::Func: return to_func_value(std::move(v));
        case Type::Integer:
            if (v.type == Type::String) {
                v.set_int(read_integer_text(v.text()));
            } else if (v.type == Type::Float) {
                v.set_int(float_to_int32(v.float_value()));
            } else {
                v.set_int(0);
            }
            v.type = Type::Integer;
            return v;
        case Type::Float:
            if (v.type == Type::String) {
                v.set_float(read_float_text(v.text()));
            } else if (v.type == Type::Integer) {
                v.set_float(static_cast<long double>(v.int_value()));
            } else {
                v.set_float(0);
            }
            v.type = Type::Float;
            return v;
        case Type::Bytes:
            v.bytes_mut().clear();
            v.type = Type::Bytes;
            return v;
        default:
            return v;
    }
}

Value convert_value(Value v, std::string_view target) {
    static const std::pair<std::string_view, Type> targets[] = {
        {"string", Type::String}, {"integer", Type::Integer}, {"float", Type::Float},
        {"bytes", Type::Bytes},   {"func", Type::Func},
    };
    for (const auto& [name, type] : targets) {
        if (name == target) return convert_value(std::move(v), type);
    }
    // A name outside the table, `list` included, gives the value back unchanged instead of
    // failing.
    return v;
}

// The caller's value itself becomes a String. The same holds for the integer and float versions,
// but there a reader may throw, and then the assignment does not happen.
std::string as_string(Value& v) {
    v = convert_value(v, Type::String);
    return v.text();
}
int64_t as_integer(Value& v) {
    v = convert_value(v, Type::Integer);
    return v.int_value();
}
long double as_float(Value& v) {
    v = convert_value(v, Type::Float);
    return v.float_value();
}
// Does no conversion, unlike its neighbours, so v keeps its type.
std::vector<ValueRef> as_list(Value& v) { return v.items(); }
std::vector<uint8_t> as_bytes(Value& v) {
    v = convert_value(v, Type::Bytes);
    return v.bytes();
}

std::string text_form(const Value& v) {
    switch (v.type) {
        case Type::String:
        case Type::Func: return v.text();
        case Type::Integer: return integer_text(v.int_value());
        case Type::Float: return format_float(v.float_value());
        case Type::List: {
            std::string out;
            append_bracketed(out, v.items(), 0);
            return out;
        }
        default: return std::string();
    }
}

// Follows the Integer conversion case by case: a String is parsed, but the same text held as Func
// gives 0.
int64_t integer_form(const Value& v) {
    switch (v.type) {
        case Type::Integer: return v.int_value();
        case Type::Float: return float_to_int32(v.float_value());
        case Type::String: return read_integer_text(v.text());
        default: return 0;
    }
}

long double float_form(const Value& v) {
    switch (v.type) {
        case Type::Float: return v.float_value();
        case Type::Integer: return static_cast<long double>(v.int_value());
        case Type::String: return read_float_text(v.text());
        default: return 0;
    }
}

// String and Func are measured without building a new text. The length is in bytes and keeps its
// low 32 bits, so 4294967301 bytes would give 5.
int32_t text_length(const Value& v) {
    if (v.type == Type::String || v.type == Type::Func) {
        return static_cast<int32_t>(static_cast<uint32_t>(v.text().size()));
    }
    return static_cast<int32_t>(static_cast<uint32_t>(text_form(v).size()));
}

// Skips leading whitespace, takes one optional sign and the digits after it, and ignores the rest:
// ` -12abc` gives -12, while `+` alone throws.
int32_t read_integer_text(std::string_view text) {
    size_t i = 0;
    auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    size_t first_digit = i;
    uint64_t magnitude = 0;
    bool too_big = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
        // Pinning the value just past the limit keeps the next multiplication by ten far from
        // overflowing 64 bits, however many digits follow.
        if (magnitude > 2147483648ULL) {
            too_big = true;
            magnitude = 2147483648ULL + 1;
        }
    }
    if (i == first_digit) throw DravError(kInvalidArgument, "stoi");
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (too_big || magnitude > (negative ? 2147483648ULL : 2147483647ULL)) {
        throw DravError(kOutOfRange, "stoi");
    }
    // Negated in 64 bits, because a magnitude of 2147483648 does not fit an int32_t.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

long double read_float_text(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    int saved = errno;
    // strtold sets errno on a range error but does not clear it on success, so an old ERANGE would
    // look like a new one. Each way out puts the caller's errno back.
    errno = 0;
    long double v = std::strtold(start, &end);
    if (end == start) {
        errno = saved;
        throw DravError(kInvalidArgument, "stold");
    }
    if (errno == ERANGE) {
        errno = saved;
        throw DravError(kOutOfRange, "stold");
    }
    errno = saved;
    return v;
}

std::string format_float(long double v) {
    char buffer[64];
    // Twenty significant digits with trailing zeros dropped: 2.5 gives `2.5` and 1e20 gives
    // `1e+20`. Sign, point and exponent included, this stays well below 64 bytes.
    int n = std::snprintf(buffer, sizeof buffer, "%.20Lg", v);
    return std::string(buffer, static_cast<size_t>(n));
}

std::string format_float_fixed(long double v) {
    // Fixed notation writes out every integer digit, thousands for the largest long doubles, so a
    // first call measures the length. The extra byte holds the terminator snprintf writes and is
    // cut off afterwards.
    int n = std::snprintf(nullptr, 0, "%Lf", v);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%Lf", v);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace drav
