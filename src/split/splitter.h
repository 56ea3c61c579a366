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

#include "value/value.h"

namespace drav {

// Splits `source`. A non-zero `debug` prints a trace line per byte (and,
// for 1, a banner first). Never returns for unbalanced markers.
StatementList split_statements(std::string_view source, int debug = 0);

// The same split, remembered per text: the interpreter splits the same
// bodies and expressions over and over, and splitting is pure.
std::shared_ptr<const StatementList> split_cached(std::string_view source);

// The text that `lines` were split from, when split_cached still holds it.
// Slow (it looks through the whole cache): for error reports only.
bool find_split_source(const StatementList& lines, std::string& source);

}  // namespace drav
