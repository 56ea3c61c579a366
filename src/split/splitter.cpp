#include "split/splitter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "split/markers.h"
#include "value/error.h"

namespace drav {

namespace {

void trace(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The one scan behind every split. Every token is a stretch of the source
// (blanks are skipped only before a token's first byte, and the blank that
// ends a token is not part of it), so the scan reports tokens as offsets:
// `token(begin, end)` for each token in order and `line()` after the last
// token of each statement. Ends the process (status 51) for unbalanced
// markers. With an `index` of a text that holds `source`, a brace block or
// group that closes within `source` joins its token in one step.
template <typename OnToken, typename OnLine>
void scan(std::string_view source, int debug, OnToken token, OnLine line, const TextIndex* index = nullptr) {
    MarkerCount markers;
    bool skip_blanks = false;
    size_t begin = 0;  // where the current token starts
    size_t end = 0;    // one past its last byte

    if (debug == 1) trace("debugging mode is activated, printing debug information while parsing.\n");
    if (debug != 0) index = nullptr;
    const size_t base = index ? static_cast<size_t>(source.data() - index->text().data()) : 0;

    for (size_t i = 0; i < source.size(); ++i) {
        // Inside a quoted stretch nothing but its closing quote counts: the
        // bytes before that quote join the token in one step.
        if (debug == 0 && markers.quote_open()) {
            const size_t close = source.find(markers.dquote > 0 ? '"' : '\'', i);
            const size_t stop = close == std::string_view::npos ? source.size() : close;
            if (stop > i) {
                end = stop;
                i = stop - 1;
                continue;
            }
        }
        const char c = source[i];
        const bool open = markers.open();
        if (debug != 0) trace(std::to_string(i) + "/" + std::string(1, c) + "\n");

        if (c == '\n') {
            if (debug != 0) trace("detected newline, reset\n");
            if (!open) {
                token(begin, end);
                line();
                begin = end = i + 1;
                skip_blanks = true;
                continue;
            }
        }

        // A block or group opened at a closed position: inside it only its
        // own kind of marker counts, so it ends where the index says.
        if (index && !open && (c == '{' || c == '(')) {
            const size_t close = index->closing(base + i);
            if (close != std::string_view::npos && close - base < source.size()) {
                skip_blanks = false;
                i = close - base;
                end = i + 1;
                continue;
            }
        }

        markers.step(c, i);

        if (is_blank(c) && skip_blanks) {
            begin = end = i + 1;
            continue;
        }
        end = i + 1;
        skip_blanks = false;
        if (markers.open()) continue;
        if (is_blank(c)) {
            token(begin, i);
            begin = end = i + 1;
        }
    }

    token(begin, end);
    line();
    if (markers.open()) {
        std::string message = "parser error, markers over 1, grammatically not valid.";
        for (long counter : {markers.brace, markers.paren, markers.dquote, markers.squote, 0L}) {
            message += std::to_string(counter) + "/";
        }
        trace(message);
        std::fflush(stdout);
        remember_unbalanced_text(source);
        throw ProcessExit{51};
    }
}

}  // namespace

StatementList split_statements(std::string_view source, int debug) {
    StatementList result;
    TokenLine current;
    scan(
        source, debug, [&](size_t begin, size_t end) { current.emplace_back(source.substr(begin, end - begin)); },
        [&] { result.push_back(std::move(current)); current.clear(); });
    return result;
}

ViewLines split_views(std::string_view source, const TextIndex* index) {
    ViewLines result;
    std::vector<std::string_view> current;
    scan(
        source, 0, [&](size_t begin, size_t end) { current.push_back(source.substr(begin, end - begin)); },
        [&] { result.push_back(std::move(current)); current.clear(); }, index);
    return result;
}

size_t SplitText::line_breaks(std::string_view part) const {
    if (source) return source->index().line_breaks(part);
    return static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
}

}  // namespace drav
