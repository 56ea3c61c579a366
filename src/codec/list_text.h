// List text: a list, nested lists included, stored as one string:
// "(" element texts separated by blanks ")", strings in double quotes
// without escapes. The inside of the parentheses is split like a statement
// and every token is read by its form, as the operand it would be in an
// empty scope: a quoted string, a number, a brace block (the "func" holding
// its text: reading never runs code), a nested list, or "()" for an empty
// one. Texts it cannot read end the script with the error that operand
// would raise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace drav {

std::string encode_list_text(const std::vector<ValueRef>& elements);
std::vector<ValueRef> decode_list_text(std::string_view text);

}  // namespace drav
