// Marker counting on its own, for the places that need to know whether a
// text would split, and where an unclosed marker opened, without splitting
// it: the console asks whether a typed line is complete, and the report of
// the splitter's error names the line where the unclosed marker opened.
// The rules are the splitter's: only the outermost kind of open marker
// counts, quotes open only at a closed position.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drav {

struct MarkerCount {
    long brace = 0, paren = 0, dquote = 0, squote = 0;
    // Where the marker that is open now was opened (valid while open()).
    size_t opened_at = 0;
    char opener = 0;

    bool open() const { return brace + paren + dquote + squote > 0; }
    bool quote_open() const { return dquote + squote > 0; }
    void step(char c, size_t position);
};

// The counters after the whole text.
MarkerCount count_markers(std::string_view text);

// Inside a block only braces count, so a brace in a string there is a
// brace: a "}" ends the block early, a "{" opens one more. The first such
// brace that made the text fail, read as the block's own text reads it: a
// "}" whose string was open when it closed the outermost block, or a "{"
// in a string of the outermost block still open at the end. For the
// report of the splitter's error.
struct BraceInString {
    bool found = false;
    char brace = 0;
    size_t at = 0;        // the brace
    size_t block_at = 0;  // the "{" of the block it is in
};
BraceInString find_brace_in_string(std::string_view text);

// The splitter keeps the text it refused here, for the report at exit.
void remember_unbalanced_text(std::string_view text);
const std::string& unbalanced_text();

}  // namespace drav
