// List text: a list, nested lists included, stored as one string:
// "(" element texts separated by blanks ")", strings in double quotes
// without escapes. The reader has no grammar of its own: it splits the
// inside of the parentheses like a statement and reads every token as an
// operand in an empty scope, reading nested lists itself. Reading never runs
// code: a brace block becomes a "func" holding its text, and no call is
// made. Texts it cannot read end the script as those operands would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace drav {

std::string encode_list_text(const std::vector<ValueRef>& elements);
std::vector<ValueRef> decode_list_text(std::string_view text);

}  // namespace drav
