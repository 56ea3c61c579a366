/*
 * Turns two string lists into one text and back, and checks entry names before they are used as
 * paths. The writer escapes nothing, so a quote inside a string would end that string early when
 * the text is read. The reader moves one shared position through the text and stores views, so the
 * text must outlive them. The reader and the name check report problems as a message, and an empty
 * one means success.
 */
#include "codec/snapshot_text.h"

namespace drav {

namespace {

void append_list(std::string& out, const std::vector<std::string>& items) {
    out += '(';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += '"';
        out += items[i];
        out += '"';
    }
    out += ')';
}

}  // namespace

std::string write_snapshot_text(const std::vector<std::string>& names, const std::vector<std::string>& contents) {
    std::string text = "(";
    append_list(text, names);
    text += ' ';
    append_list(text, contents);
    text += ')';
    return text;
}

// "(", a list, one blank, a list, ")"; each list "()" or quoted strings
// between parentheses, one blank between them. A string ends at the next
// quote, so each byte is looked at once.
std::string read_snapshot_text(std::string_view t, SnapshotEntries& s) {
    size_t at = 0;
    // The position moves only on a match, so after a failure it still marks the byte named in the
    // message.
    auto expect = [&](char c) -> std::string {
        if (at < t.size() && t[at] == c) {
            ++at;
            return "";
        }
        const std::string found = at < t.size() ? "\"" + std::string(1, t[at]) + "\"" : "the end of the text";
        return "expected \"" + std::string(1, c) + "\" at byte " + std::to_string(at) + ", found " + found;
    };
    auto read_list = [&](std::vector<std::string_view>& items) -> std::string {
        if (std::string e = expect('('); !e.empty()) return e;
        // The loop below demands a string first, so the empty list has to be settled here.
        if (at < t.size() && t[at] == ')') {
            ++at;
            return "";
        }
        while (true) {
            if (std::string e = expect('"'); !e.empty()) return e;
            const size_t close = t.find('"', at);
            if (close == std::string_view::npos) {
                // The position is already past the opening quote: in (("a it is 3, and the message
                // names byte 2.
                return "the quote at byte " + std::to_string(at - 1) + " is never closed";
            }
            // Items are appended without clearing, so the caller passes empty lists; after an
            // error they may hold a partial result.
            items.push_back(t.substr(at, close - at));
            at = close + 1;
            if (at < t.size() && t[at] == ')') {
                ++at;
                return "";
            }
            if (std::string e = expect(' '); !e.empty()) return e;
        }
    };
    if (std::string e = expect('('); !e.empty()) return e;
    if (std::string e = read_list(s.names); !e.empty()) return e;
    if (std::string e = expect(' '); !e.empty()) return e;
    if (std::string e = read_list(s.contents); !e.empty()) return e;
    if (std::string e = expect(')'); !e.empty()) return e;
    if (at != t.size()) return "text follows the snapshot at byte " + std::to_string(at);
    if (s.names.size() != s.contents.size()) {
        return std::to_string(s.names.size()) + " names but " + std::to_string(s.contents.size()) +
               " contents";
    }
    return "";
}

std::string unsafe_entry_name(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name.find('\0') != std::string_view::npos) return "the name holds a zero byte";
    if (name.front() == '/') return "the path is absolute";
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Catches "a//b" and also a trailing slash: for "a/" the next part starts at 2, the end of
        // the name, and is empty.
        if (part.empty()) return "the path has an empty part";
        // Whole parts are compared, so "..a" passes.
        if (part == "." || part == "..") return "the path has a \"" + std::string(part) + "\" part";
        if (slash == std::string_view::npos) return "";
        start = slash + 1;
    }
}

}  // namespace drav
