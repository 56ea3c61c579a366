// The statement splitter: the language's only parser of program structure.
//
// It cuts a program text into statements (TokenLines) of tokens by counting
// four kinds of markers: braces, parentheses, double and single quotes.
// Only the outermost kind of open marker counts, so a whole brace block, a
// parenthesised expression or a quoted string is one token, line breaks
// and all, and can be split again later by whoever runs or evaluates it.
// A line break at a closed position ends a statement; a blank or tab at a
// closed position ends a token. Empty tokens are kept.
//
// A text that ends with a marker still open is the one error: the splitter
// prints its message and the process ends with status 51.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace drav {

// Splits `source`. A non-zero `debug` prints a trace line per byte (and,
// for 1, a banner first). Never returns for unbalanced markers.
StatementList split_statements(std::string_view source, int debug = 0);

// The same split with every token a view into `source`, which must outlive
// the result. Nothing is copied, so a text nested thousands of levels deep,
// split again at every level, costs memory in proportion to its length
// rather than to its square. Same end for unbalanced markers.
using ViewLines = std::vector<std::vector<std::string_view>>;
ViewLines split_views(std::string_view source);

// The same split, remembered per text: the interpreter splits the same
// bodies and expressions over and over, and splitting is pure. The cache is
// bounded by the memory its entries really hold (least recently used ones
// are dropped first); a large text is remembered only once it is split a
// second time, and one that alone would fill a good part of the cache not
// at all (src/split/split_cache.cpp).
std::shared_ptr<const StatementList> split_cached(std::string_view source);

// The text that `lines` were split from, when split_cached still holds it.
// Slow (it looks through the whole cache): for error reports only.
bool find_split_source(const StatementList& lines, std::string& source);

}  // namespace drav
