/*
 * Suggests a visible name for a mistyped word: a bounded edit distance is taken to the names in
 * turn, and a nearer name tightens the bound for the rest.
 */
#include "interp/suggest.h"

#include <algorithm>
#include <vector>

namespace drav {

size_t edit_distance(std::string_view a, std::string_view b, size_t limit) {
    const size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > limit) return limit + 1;
    // Three rows of the table: two rows back are needed for a swap.
    std::vector<size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        size_t row_best = current[0];
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // A swap of neighbours: "ab" to "ba" costs 1 here, not two replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, before[j - 2] + 1);
            current[j] = d;
            row_best = std::min(row_best, d);
        }
        // Later cells cannot fall below this row's best, even through a swap from two rows back.
        if (row_best > limit) return limit + 1;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return std::min(previous[m], limit + 1);
}

std::string closest_name(std::string_view word, const Scope& visible) {
    // One character gives limit 0, two give 1, longer words 2.
    const size_t limit = std::min<size_t>(2, word.empty() ? 0 : word.size() - 1);
    if (limit == 0) return std::string();
    const std::string* best = nullptr;
    size_t best_distance = limit + 1;
    for (const Scope::Entry& entry : visible) {
        if (entry.name == word) continue;
        // Only a strictly smaller distance counts, so ties keep the earlier name.
        const size_t d = edit_distance(word, entry.name, best_distance - 1 < limit ? best_distance - 1 : limit);
        if (d < best_distance) {
            best_distance = d;
            best = &entry.name;
            // Equal names were skipped, so 1 is the least possible.
            if (d == 1) break;
        }
    }
    return best ? *best : std::string();
}

}  // namespace drav
