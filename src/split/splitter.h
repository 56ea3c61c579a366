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

#include "split/source_text.h"
#include "value/value.h"

namespace drav {

// Splits `source`. A non-zero `debug` prints a trace line per byte (and,
// for 1, a banner first). Never returns for unbalanced markers.
StatementList split_statements(std::string_view source, int debug = 0);

// The same split with every token a view into `source`, which must outlive
// the result. With the `index` of a text that holds `source`, the blocks
// and groups inside it are stepped over in one step each (see
// split/source_text.h). Same end for unbalanced markers.
using ViewLines = std::vector<std::vector<std::string_view>>;
ViewLines split_views(std::string_view source, const TextIndex* index = nullptr);

// A split whose tokens view a text it keeps alive: a part of a SourceText,
// or (for statements split before) the strings of a StatementList.
struct SplitText {
    std::shared_ptr<const SourceText> source;
    std::shared_ptr<const StatementList> strings;
    std::string_view text;  // the text that was split, when it is a part of `source`
    ViewLines lines;
    bool part = false;  // split as a part of a text split before

    // The line breaks in `part`, a part of the tokens' texts.
    size_t line_breaks(std::string_view part) const;
};

// Splits a text that the interpreter runs or evaluates. A text that lies
// within a text split before (a block, a group or a call of it) is split
// as a part of that one: no copy, and each level of nesting scans only its
// own bytes. Any other text is copied into a SourceText of its own, and
// that split is remembered per text: the interpreter splits the same
// function bodies and typed texts over and over, and splitting is pure.
// The memory the remembered splits really hold is bounded (least recently
// used ones are dropped first); a large text is remembered only once it is
// split a second time, and one that alone would fill a good part of the
// cache not at all (src/split/split_cache.cpp).
std::shared_ptr<const SplitText> split_text(std::string_view source);

// The text that `split` was split from, when it is one the error report
// may show: a text split as a part of another, or one the cache still
// holds. Slow (it may look through the whole cache): for error reports only.
bool find_split_source(const SplitText& split, std::string_view& source);

}  // namespace drav
