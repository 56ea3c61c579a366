/*
 * Follows which quote, brace or parenthesis is open as a text is fed through byte by byte, and
 * keeps its own process-wide copy of one text for a later error report.
 */
#include "split/markers.h"

namespace drav {

void MarkerCount::step(char c, size_t position) {
    const bool was_open = open();
    const bool quoted = quote_open();
    switch (c) {
        case '"':
            if (dquote > 0) --dquote;
            else if (!was_open) dquote = 1;
            break;
        case '\'':
            if (squote > 0) --squote;
            else if (!was_open) squote = 1;
            break;
        case '{':
            // Inside quotes or parentheses a brace is plain text, so in `(a{)` the parenthesis
            // still closes and nothing stays open.
            if (!quoted && paren == 0) ++brace;
            break;
        case '(':
            if (!quoted && brace == 0) ++paren;
            break;
        case '}':
            if (was_open && !quoted && paren == 0 && brace > 0) --brace;
            break;
        case ')':
            if (was_open && !quoted && brace == 0 && paren > 0) --paren;
            break;
        default: return;
    }
    // Runs only on the step from closed to open, so `{a{` keeps position 0.
    if (!was_open && open()) {
        opened_at = position;
        opener = c;
    }
}

MarkerCount count_markers(std::string_view text) {
    MarkerCount count;
    for (size_t i = 0; i < text.size(); ++i) count.step(text[i], i);
    return count;
}

namespace {
std::string g_unbalanced;
}

void remember_unbalanced_text(std::string_view text) { g_unbalanced.assign(text); }

const std::string& unbalanced_text() { return g_unbalanced; }

}  // namespace drav
