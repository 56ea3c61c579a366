// Places of compiled bodies: origins, the places of block tokens until
// their bodies are compiled, and the places of function and class texts.
//
// A placed body records, as it is compiled, where its blocks begin: the
// body token of each `compare`, `each` and `until` (found again by the
// token's address, so two blocks of the same text keep their own places),
// and the text of each brace block assigned to a name or given to `class`
// (found again by the text, since a function is called with a copy of
// it). Nothing of this runs while statements run: only when a body is
// compiled or dropped.

#include <algorithm>
#include <unordered_map>

#include "interp/compiled.h"
#include "interp/error_context.h"
#include "interp/warnings.h"
#include "split/splitter.h"
#include "value/error.h"

namespace drav {

namespace {

// Function and class texts remembered at most; beyond it, a new text gets
// the run-time origin.
constexpr size_t kMaxTextPlaces = size_t{1} << 18;

uint64_t g_next_serial = 1;

std::shared_ptr<const Origin> make_origin(std::string name) {
    auto origin = std::make_shared<Origin>();
    origin->name = std::move(name);
    origin->serial = g_next_serial++;
    return origin;
}

// Never destroyed: bodies held by static caches are dropped after it at exit.
std::unordered_map<const Token*, SourcePlace>& block_places() {
    static auto& places = *new std::unordered_map<const Token*, SourcePlace>;
    return places;
}

std::unordered_map<size_t, SourcePlace>& text_places() {
    static auto& places = *new std::unordered_map<size_t, SourcePlace>;
    return places;
}

size_t text_key(std::string_view text) { return std::hash<std::string_view>()(text); }

bool is_block(const Token& token) { return !token.text.empty() && token.text[0] == '{'; }

std::string_view inside(std::string_view token) {
    return token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
}

// The token of a statement that a body runs: the block of compare, each
// and until.
const Token* run_block_of(const CompiledStatement& s) {
    switch (s.keyword) {
        case Keyword::Compare:
        case Keyword::Each:
        case Keyword::Until:
            return s.tokens.size() >= 2 && is_block(s.tokens[1]) ? &s.tokens[1] : nullptr;
        default: return nullptr;
    }
}

// The token whose text becomes a function or a class: the block assigned
// to a name, or the body of `class`.
const Token* defined_block_of(const CompiledStatement& s) {
    if (s.keyword == Keyword::None && s.tokens.size() >= 3 && s.tokens[0].text[0] != '$' && is_block(s.tokens[2])) {
        return &s.tokens[2];
    }
    if (s.keyword == Keyword::Class && s.tokens.size() >= 2 && is_block(s.tokens[1])) return &s.tokens[1];
    return nullptr;
}

const std::shared_ptr<const Origin>& run_time_origin() {
    static const auto& origin = *new std::shared_ptr<const Origin>(make_origin("<run-time text>"));
    return origin;
}

}  // namespace

SourcePlace file_place(const std::string& path) {
    static auto& files = *new std::unordered_map<std::string, std::shared_ptr<const Origin>>;
    auto& origin = files[path];
    if (!origin) origin = make_origin(path);
    return SourcePlace{origin, 1};
}

SourcePlace typed_place() { return SourcePlace{make_origin("<typed>"), 1}; }

SourcePlace run_time_place() { return SourcePlace{run_time_origin(), 1}; }

std::shared_ptr<const CompiledBody> compile_placed(std::string_view text, SourcePlace place, bool block) {
    std::shared_ptr<const SplitText> lines;
    try {
        lines = split_text(text);
    } catch (const ProcessExit& exit) {
        if (exit.status == 51) note_refused_text_place(place);
        throw;
    }
    return compile_lines(std::move(lines), std::move(place), block);
}

std::shared_ptr<const CompiledBody> compile_block(const Token& token, std::string_view text) {
    auto& places = block_places();
    auto it = places.find(&token);
    if (it == places.end()) return compile_body(text);
    SourcePlace place = std::move(it->second);
    places.erase(it);
    return compile_placed(text, std::move(place), true);
}

SourcePlace place_of_text(std::string_view text) {
    const auto& places = text_places();
    auto it = places.find(text_key(text));
    return it != places.end() ? it->second : run_time_place();
}

void body_placed(const CompiledBody& body) {
    const bool remember_texts = body.place.origin != run_time_origin();
    uint32_t line = body.place.line;
    for (const CompiledStatement& s : body.statements) {
        const Token* run_block = run_block_of(s);
        const Token* defined = remember_texts ? defined_block_of(s) : nullptr;
        // The line of each token of the statement: the keyword and empty
        // tokens hold no line breaks.
        uint32_t at = line;
        for (const Token& token : s.tokens) {
            if (&token == run_block) block_places()[&token] = SourcePlace{body.place.origin, at};
            if (&token == defined && text_places().size() < kMaxTextPlaces) {
                text_places().try_emplace(text_key(inside(token.text)), SourcePlace{body.place.origin, at});
            }
            at += static_cast<uint32_t>(body.split->line_breaks(token.text));
        }
        line = at + 1;
    }
    check_body(body);
}

void body_released(const CompiledBody& body) {
    auto& places = block_places();
    if (places.empty()) return;
    for (const CompiledStatement& s : body.statements) {
        if (const Token* block = run_block_of(s)) places.erase(block);
    }
}

}  // namespace drav
