// "Did you mean": the visible name closest to a word that is neither a
// bound name nor a number, for the hint of an error report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "value/value.h"

namespace drav {

// Edits (insert, delete, replace, swap of two neighbours) that turn `a`
// into `b`; any count above `limit` is given as limit + 1.
size_t edit_distance(std::string_view a, std::string_view b, size_t limit);

// The name in `visible` fewest edits away from `word`: at most two, and
// fewer than the word has characters (so `y` suggests nothing). Ties go to
// the first in byte order. Empty when there is none.
std::string closest_name(std::string_view word, const Scope& visible);

}  // namespace drav
