#include "split/splitter.h"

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
// markers.
template <typename OnToken, typename OnLine>
void scan(std::string_view source, int debug, OnToken token, OnLine line) {
    MarkerCount markers;
    bool skip_blanks = false;
    size_t begin = 0;  // where the current token starts
    size_t end = 0;    // one past its last byte

    if (debug == 1) trace("debugging mode is activated, printing debug information while parsing.\n");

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

ViewLines split_views(std::string_view source) {
    ViewLines result;
    std::vector<std::string_view> current;
    scan(
        source, 0, [&](size_t begin, size_t end) { current.push_back(source.substr(begin, end - begin)); },
        [&] { result.push_back(std::move(current)); current.clear(); });
    return result;
}

}  // namespace drav
