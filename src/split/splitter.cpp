#include "split/splitter.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "value/error.h"

namespace drav {

namespace {

void trace(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Every level of nesting is split again, and run or evaluated, by a level
// of recursion holding its own copy of the inner text; a text nested
// deeper than any script needs is refused before that costs time and memory
// that grow with the square of its length.
constexpr int kMaxMarkerDepth = 1000;

[[noreturn]] void too_deep() {
    script_error("text nests braces or parentheses more than " + std::to_string(kMaxMarkerDepth) +
                 " levels deep");
}

}  // namespace

StatementList split_statements(std::string_view source, int debug) {
    StatementList result;
    TokenLine line;
    std::string token;
    int brace = 0, paren = 0, dquote = 0, squote = 0;
    bool skip_blanks = false;

    if (debug == 1) trace("debugging mode is activated, printing debug information while parsing.\n");

    for (size_t i = 0; i < source.size(); ++i) {
        // Inside a quoted stretch nothing but its closing quote counts: the
        // bytes before that quote join the token in one step.
        if (debug == 0 && dquote + squote > 0) {
            const size_t close = source.find(dquote > 0 ? '"' : '\'', i);
            const size_t end = close == std::string_view::npos ? source.size() : close;
            if (end > i) {
                token.append(source.substr(i, end - i));
                i = end - 1;
                continue;
            }
        }
        const char c = source[i];
        const bool open = brace + paren + dquote + squote > 0;
        if (debug != 0) trace(std::to_string(i) + "/" + std::string(1, c) + "\n");

        if (c == '\n') {
            if (debug != 0) trace("detected newline, reset\n");
            if (!open) {
                line.push_back(std::move(token));
                result.push_back(std::move(line));
                token.clear();
                line.clear();
                skip_blanks = true;
                continue;
            }
        }

        const bool quoted = dquote > 0 || squote > 0;
        switch (c) {
            case '"':
                if (dquote > 0) --dquote;
                else if (!open) dquote = 1;
                break;
            case '\'':
                if (squote > 0) --squote;
                else if (!open) squote = 1;
                break;
            case '{':
                if (!quoted && paren == 0 && ++brace > kMaxMarkerDepth) too_deep();
                break;
            case '(':
                if (!quoted && brace == 0 && ++paren > kMaxMarkerDepth) too_deep();
                break;
            case '}':
                if (open && !quoted && paren == 0 && brace > 0) --brace;
                break;
            case ')':
                if (open && !quoted && brace == 0 && paren > 0) --paren;
                break;
            default: break;
        }

        if (is_blank(c) && skip_blanks) continue;
        token += c;
        if (brace + paren + dquote + squote > 0) {
            skip_blanks = false;
            continue;
        }
        if (is_blank(c)) {
            token.pop_back();
            line.push_back(std::move(token));
            token.clear();
        }
        skip_blanks = false;
    }

    line.push_back(std::move(token));
    result.push_back(std::move(line));
    if (brace + paren + dquote + squote > 0) {
        std::string message = "parser error, markers over 1, grammatically not valid.";
        for (int counter : {brace, paren, dquote, squote, 0}) message += std::to_string(counter) + "/";
        trace(message);
        std::fflush(stdout);
        throw ProcessExit{51};
    }
    return result;
}

std::shared_ptr<const StatementList> split_cached(std::string_view source) {
    // Texts generated at run time (exec, eval) may each be new; the cache is
    // emptied when it grows past a bound so memory stays flat.
    constexpr size_t kMaxCachedBytes = 64u << 20;
    constexpr size_t kMaxCachedText = 1u << 20;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    static std::unordered_map<std::string, std::shared_ptr<const StatementList>, Hash, std::equal_to<>> cache;
    static size_t cached_bytes = 0;

    if (source.size() > kMaxCachedText) {
        return std::make_shared<const StatementList>(split_statements(source));
    }
    auto it = cache.find(source);
    if (it != cache.end()) return it->second;
    std::string key(source);
    auto lines = std::make_shared<const StatementList>(split_statements(source));
    // Roughly what an entry costs: the text twice (key and tokens) and the
    // bookkeeping of the map and the statement list.
    const size_t cost = 2 * key.size() + 256;
    if (cached_bytes + cost > kMaxCachedBytes) {
        cache.clear();
        cached_bytes = 0;
    }
    cached_bytes += cost;
    cache.emplace(std::move(key), lines);
    return lines;
}

}  // namespace drav
