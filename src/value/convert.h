// Conversions between Value types: the one place that says how a Value
// reads as text, as an integer, as a float and as bytes.
//
// `convert_value` works on its own copy and sets only the type and the
// payload of the target; the other fields travel along unchanged until
// `normalise`. The accessors convert a Value in place and return the
// payload; callers that must keep their Value pass a copy.
//
// The number readers follow the C library exactly: integers as std::stoi
// reads them (32-bit range, "stoi" errors), floats as strtold reads them
// ("stold" errors), and floats print as "%.20Lg".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace drav {

Value convert_value(Value v, Type target);
// The same with the target given as a type name; a name that is not a
// conversion target leaves the Value unchanged.
Value convert_value(Value v, std::string_view target);

std::string as_string(Value& v);
int64_t as_integer(Value& v);
long double as_float(Value& v);
std::vector<ValueRef> as_list(Value& v);
std::vector<uint8_t> as_bytes(Value& v);

// The forms of a Value, computed on a copy; the Value is not changed.
std::string text_form(const Value& v);
int64_t integer_form(const Value& v);
long double float_form(const Value& v);

// Length of the text form, as a signed 32-bit count.
int32_t text_length(const Value& v);

// Reads a base-10 integer as std::stoi does: leading white space, optional
// sign, digits up to the first non-digit; throws "stoi" errors when no digit
// is read or the number is outside the signed 32-bit range.
int32_t read_integer_text(std::string_view text);

// Reads the longest prefix strtold accepts; throws "stold" errors when
// nothing is read or the number overflows or underflows.
long double read_float_text(const std::string& text);

// "%.20Lg" and "%Lf" forms of an extended-precision number.
std::string format_float(long double v);
std::string format_float_fixed(long double v);

}  // namespace drav
