/*
 * Works out the Tab candidates from the text on both sides of the cursor and a scope.
 * complete_typed scans back over name characters to find the word, checks what stands before it to
 * tell a callee, a line start and other positions apart, then filters by prefix. When line editing
 * is on, OfferingNames registers that function as the editor's callback.
 */
#include "interp/completion.h"

#include <algorithm>

#include "interp/compiled.h"

namespace drav {

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_name(std::string_view s) {
    return !s.empty() && !(s[0] >= '0' && s[0] <= '9') && std::all_of(s.begin(), s.end(), is_name_char);
}

bool callable(const Value& value) {
    return value.type == Type::Func || value.type == Type::CFunc || value.type == Type::Scaffold;
}

}  // namespace

Completions complete_typed(std::string_view before, std::string_view after, const Scope& visible) {
    size_t start = before.size();
    while (start > 0 && is_name_char(before[start - 1])) --start;
    const std::string_view word = before.substr(start);
    const bool call = start > 0 && before[start - 1] == '$';
    // Only blanks and tabs may precede the word here: in `  pri` it is first, in `x = pri` it is
    // not.
    const bool first = !call && before.substr(0, start).find_first_not_of(" \t") == std::string_view::npos;
    Completions found;
    found.typed = word.size();
    if (word.empty() && !call) return found;
    if (!word.empty() && word[0] >= '0' && word[0] <= '9') return found;
    if (first) {
        for (std::string_view keyword : keyword_names()) {
            if (keyword.starts_with(word)) found.words.emplace_back(keyword);
        }
    }
    for (const Scope::Entry& entry : visible) {
        if (!entry.name.starts_with(word) || !is_name(entry.name)) continue;
        if (call && !callable(*entry.value)) continue;
        found.words.push_back(entry.name);
    }
    // unique drops only adjacent duplicates, so the sort must come first; a keyword that is also a
    // visible name then counts as one candidate below.
    std::sort(found.words.begin(), found.words.end());
    found.words.erase(std::unique(found.words.begin(), found.words.end()), found.words.end());
    if (found.words.size() == 1) {
        const std::vector<std::string_view> keywords = keyword_names();
        const bool keyword = first && std::find(keywords.begin(), keywords.end(), found.words[0]) != keywords.end();
        if (call && !after.starts_with('$')) found.suffix = "$";
        else if (keyword && !after.starts_with(' ')) found.suffix = " ";
    }
    return found;
}

OfferingNames::OfferingNames(const Scope& visible) {
    if (!line_editing()) return;
    // The callback holds the scope by reference, so `visible` must outlive this object.
    offering_.emplace(
        [&visible](std::string_view before, std::string_view after) { return complete_typed(before, after, visible); });
}

}  // namespace drav
