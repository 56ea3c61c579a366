/*
 * Counts open markers byte by byte and uses that count to find the brace in a string that closed a
 * block early or left it open. The counters carry state, so a text's bytes must be fed in order
 * from its start. The search keeps a counter per level of open blocks, because a quote the outer
 * count ignores still opens a string in the block's own text.
 */
#include "split/markers.h"

#include <vector>

namespace drav {

void MarkerCount::step(char c, size_t position) {
    // Read before the counters change: a quote opens only if nothing was open, so in `{"` it
    // counts for nothing.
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

BraceInString find_brace_in_string(std::string_view text) {
    // levels[0] counts the text; levels[k] the text of the block open in
    // levels[k - 1], as that block's own split will count it. Deeper blocks
    // than kLevels are not looked into, so the walk stays linear.
    constexpr size_t kLevels = 64;
    struct Level {
        MarkerCount count;
        size_t block_at = 0;
    };
    std::vector<Level> levels(1);
    BraceInString opening;  // a "{" in a string of the outermost block
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        for (size_t k = 1; k < levels.size(); ++k) {
            if (!levels[k].count.quote_open()) continue;
            // Tested before stepping, which would drop this level. In `{ "}" }` the brace at 3
            // would take the outer count from 1 to 0 inside level 1's string.
            if (c == '}' && levels[k - 1].count.brace == 1) return {true, c, i, levels[k].block_at};
            if (c == '{' && k == 1 && !opening.found) opening = {true, c, i, levels[k].block_at};
        }
        for (size_t k = 0; k < levels.size(); ++k) {
            const bool in_block = levels[k].count.brace > 0;
            levels[k].count.step(c, i);
            if (!in_block && levels[k].count.brace > 0) {
                if (levels.size() < kLevels) levels.push_back(Level{MarkerCount(), i});
                // Without this break the loop would reach the new level and count its own "{".
                break;
            }
            if (in_block && levels[k].count.brace == 0) {
                levels.resize(k + 1);
                if (k == 0) opening = BraceInString();
                break;
            }
        }
    }
    // A second level remains only while the outermost block is open.
    return levels.size() > 1 ? opening : BraceInString();
}

namespace {
// An owned copy, so it outlives the caller's view.
std::string g_unbalanced;
}

void remember_unbalanced_text(std::string_view text) { g_unbalanced.assign(text); }

const std::string& unbalanced_text() { return g_unbalanced; }

}  // namespace drav
