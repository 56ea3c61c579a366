// Base64 with the standard alphabet: a one-pass, table-driven codec over
// byte strings. The encoder writes no line breaks; the decoder accepts only
// the alphabet and one or two trailing "=" and throws a runtime error with
// one of three fixed messages otherwise.
#pragma once

#include <string>
#include <string_view>

namespace drav {

std::string base64_encode(std::string_view bytes);

// Throws DravError (kind "runtime error") with the message
// "Invalid base64 encoded data - Size not divisible by 4",
// "Invalid base64 encoded data - Found more than 2 padding signs" or
// "Invalid base64 encoded data - Invalid character", tested in that order.
std::string base64_decode(std::string_view text);

}  // namespace drav
