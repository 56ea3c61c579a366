// List text: a list, nested lists included, stored as one string:
// "(" element texts separated by blanks ")", strings in double quotes
// without escapes. The reader has no grammar of its own: it splits the
// inside of the parentheses like a statement and evaluates every token as
// an expression in an empty scope, reading nested lists itself. Texts it
// cannot read end the script exactly as those expressions would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace drav {

std::string encode_list_text(const std::vector<ValueRef>& elements);
std::vector<ValueRef> decode_list_text(std::string_view text);

}  // namespace drav
